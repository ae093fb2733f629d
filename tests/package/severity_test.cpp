/*
 * Follows the severity rating from the irradiance text of a report to the words on a panel's card.
 * parse_irradiance and irradiance_of yield a value G or nothing; normalized_delta scales a
 * temperature difference to 1000 W/m² as ΔT × 1000 / G, and severity_class compares the result
 * with two thresholds. SeverityRule holds G and the thresholds together and applies these steps to
 * a panel record. Input that cannot be read ends in an empty value or the class None, not in an
 * exception.
 */
#include "severity.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace heliodex;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The name becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores, and it must be unique in the suite. An empty g means that the text has to be
// refused.
struct IrradianceCase {
    const char* name;
    std::string text;
    std::optional<double> g;
};

// Instantiated below under the prefix Texts, so these cases run as the suite Texts/Irradiance and
// stay apart from the plain tests named Irradiance.
class Irradiance : public ::testing::TestWithParam<IrradianceCase> {};

}  // namespace

TEST_P(Irradiance, ReadsTheFirstNumberWithItsUnit) {
    const auto got = parse_irradiance(GetParam().text);
    // Ends the case on a mismatch, so the line below never dereferences an empty expected value.
    ASSERT_EQ(got.has_value(), GetParam().g.has_value()) << GetParam().text;
    if (got) { EXPECT_DOUBLE_EQ(*got, *GetParam().g); }
}

// The comma is read as a decimal mark, and the bounds 100 and 1500 are themselves accepted. A
// different second number makes the text ambiguous and is refused, as in "800-900 W/m²", while the
// same value repeated with its unit passes. A comma with no digit before it is skipped, so ",850"
// gives 850 and not 0.85.
INSTANTIATE_TEST_SUITE_P(
    Texts, Irradiance,
    ::testing::Values(
        IrradianceCase{"unit_superscript", "850 W/m²", 850}, IrradianceCase{"bare", "850", 850},
        IrradianceCase{"comma_m2", "850,5 W/m2", 850.5}, IrradianceCase{"point_caret", "850.5 W/m^2", 850.5},
        IrradianceCase{"about", "ok. 900 W/m²", 900}, IrradianceCase{"no_blank", "900W/m2", 900},
        IrradianceCase{"lower_case_unit", "900 w/M2", 900},
        IrradianceCase{"no_break_space", "900\xC2\xA0W/m²", 900},
        IrradianceCase{"blanks_around", "  \t 700 \n", 700},
        IrradianceCase{"same_number_twice", "850 W/m² (850 W/m2)", 850},
        IrradianceCase{"words_after", "850 W/m², bezchmurnie", 850},
        IrradianceCase{"lowest", "100", 100}, IrradianceCase{"highest", "1500 W/m²", 1500},
        IrradianceCase{"below_range", "99,9 W/m²", std::nullopt},
        IrradianceCase{"above_range", "1500.1", std::nullopt},
        IrradianceCase{"negative", "-850 W/m²", std::nullopt},
        IrradianceCase{"range_of_two", "800-900 W/m²", std::nullopt},
        IrradianceCase{"two_numbers", "850 W/m² o 12:30", std::nullopt},
        IrradianceCase{"m2_without_watts", "850 m2", std::nullopt},
        IrradianceCase{"thousands_comma", "1,200 W/m²", std::nullopt},  // 1.2: out of range
        IrradianceCase{"empty", "", std::nullopt}, IrradianceCase{"blank", "   ", std::nullopt},
        IrradianceCase{"words", "słonecznie", std::nullopt}, IrradianceCase{"nan", "NaN", std::nullopt},
        IrradianceCase{"infinity", "Infinity W/m²", std::nullopt},
        IrradianceCase{"unit_only", "W/m²", std::nullopt},
        IrradianceCase{"long_digits", std::string(200, '9'), std::nullopt},
        IrradianceCase{"leading_comma", ",850", 850}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Irradiance, ValuesOfTheInspectionData) {
    auto doc = parse_json(R"({"a": 850, "b": 50, "c": "ok. 900 W/m²", "d": null, "e": true, "f": [850], "g": NaN})",
                          "meta.json");
    EXPECT_EQ(irradiance_of(member(*doc, "a")), 850.0);
    // The range applies to JSON numbers as well as to texts: 50 lies below 100.
    EXPECT_EQ(irradiance_of(member(*doc, "b")), std::nullopt);
    EXPECT_EQ(irradiance_of(member(*doc, "c")), 900.0);
    for (const char* key : {"d", "e", "f", "g", "missing"}) EXPECT_EQ(irradiance_of(member(*doc, key)), std::nullopt) << key;
}

TEST(Irradiance, TwentyMegabytesAreReadInOnePassAndBounded) {
    // Words without a number, then the irradiance at the very end; and the
    // same text with a second number (the scan stops there).
    std::string text(20u << 20, 'x');
    text += " 870 W/m²";
    // The differing number 871 comes only after 20 MiB of words, so the answer depends on reading
    // that far.
    const std::string second = "870 W/m² 870 " + std::string(20u << 20, 'x') + " 871";
    const std::string digits(20u << 20, '8');  // one enormous number
    // Taken after the three strings are built, so that only the parsing counts towards the limit.
    const double before = test::process_cpu_seconds();
    EXPECT_EQ(parse_irradiance(text), 870.0);
    EXPECT_EQ(parse_irradiance(second), std::nullopt);
    EXPECT_EQ(parse_irradiance(digits), std::nullopt);
    EXPECT_LT(test::process_cpu_seconds() - before, 1.0);  // about 0.05 s normally
}

namespace {

// delta is the measured difference and g the irradiance it was measured at; cls is expected with
// the default thresholds.
struct ClassCase {
    const char* name;
    double delta;
    double g;
    SeverityClass cls;
};

class Classes : public ::testing::TestWithParam<ClassCase> {};

}  // namespace

TEST_P(Classes, FollowTheNormalisedDifference) {
    const ClassCase& c = GetParam();
    // An unusable delta or g is not caught between the two calls: what normalized_delta makes of
    // it must itself lead to the class None.
    EXPECT_EQ(severity_class(normalized_delta(c.delta, c.g), SeverityThresholds{}), c.cls);
}

// The default thresholds are 10 and 20, and each belongs to the class above it. At 1000 W/m² the
// difference stays as it is, so std::nextafter can probe the nearest doubles beside a threshold.
// Otherwise it is scaled: 12 × 1000 / 600 = 20 is Urgent, 21 × 1000 / 1200 = 17.5 only Plan, and
// 7.9 × 1000 / 800 = 9.875 still Monitor.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, Classes,
    ::testing::Values(ClassCase{"zero", 0, 1000, SeverityClass::Monitor},
                      ClassCase{"negative", -4, 1000, SeverityClass::Monitor},
                      ClassCase{"just_below_t1", std::nextafter(10.0, 0.0), 1000, SeverityClass::Monitor},
                      ClassCase{"at_t1", 10, 1000, SeverityClass::Plan},
                      ClassCase{"just_above_t1", std::nextafter(10.0, 20.0), 1000, SeverityClass::Plan},
                      ClassCase{"just_below_t2", std::nextafter(20.0, 0.0), 1000, SeverityClass::Plan},
                      ClassCase{"at_t2", 20, 1000, SeverityClass::Urgent},
                      ClassCase{"above_t2", 40, 1000, SeverityClass::Urgent},
                      // 8 K at 800 W/m² is 10 K at 1,000 W/m²; 9 K at 900 W/m² too.
                      ClassCase{"normalised_to_t1", 8, 800, SeverityClass::Plan},
                      ClassCase{"normalised_below_t1", 7.9, 800, SeverityClass::Monitor},
                      ClassCase{"normalised_to_t2", 12, 600, SeverityClass::Urgent},
                      ClassCase{"high_g_lowers", 21, 1200, SeverityClass::Plan},
                      ClassCase{"nan", kNaN, 1000, SeverityClass::None},
                      ClassCase{"plus_infinity", kInf, 1000, SeverityClass::None},
                      ClassCase{"minus_infinity", -kInf, 1000, SeverityClass::None},
                      ClassCase{"nan_g", 15, kNaN, SeverityClass::None},
                      ClassCase{"zero_g", 15, 0, SeverityClass::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeverityRule, PanelsWithAndWithoutIrradianceOrDelta) {
    auto doc = parse_json(R"({"panels": [
        {"temperature": {"delta_reference_c": 9}},
        {"temperature": {"max_c": 60, "reference_c": 45}},
        {"temperature": {"delta_reference_c": "n/a"}},
        {"temperature": {"delta_reference_c": Infinity}},
        {"temperature": {"delta_reference_c": NaN}},
        {}
    ]})", "project.json");
    const JsonValue& panels = (*doc)["panels"];
    // Empty braces leave the thresholds at their defaults.
    SeverityRule rule{900.0, {}};
    EXPECT_EQ(rule.of(panels[0]).cls, SeverityClass::Plan);  // 9 × 1000 / 900 = 10
    EXPECT_NEAR(*rule.of(panels[0]).dtn, 10.0, 1e-12);
    EXPECT_EQ(rule.of(panels[1]).cls, SeverityClass::Plan);  // Tmax − Tref = 15 → 16.7
    // Unreadable text, infinity, NaN and a missing temperature: dtn must be empty too, so that no
    // number is shown beside a missing class.
    for (int i : {2, 3, 4, 5}) {
        EXPECT_EQ(rule.of(panels[i]).cls, SeverityClass::None) << i;
        EXPECT_FALSE(rule.of(panels[i]).dtn) << i;
    }
    EXPECT_FALSE(rule.indicative());
    // Other thresholds move the class.
    EXPECT_EQ((SeverityRule{900.0, {5, 8}}).of(panels[0]).cls, SeverityClass::Urgent);
    // Without G nothing has a class.
    EXPECT_EQ(SeverityRule{}.of(panels[0]).cls, SeverityClass::None);
}

TEST(SeverityRule, CardLines) {
    auto doc = parse_json(R"({"temperature": {"delta_reference_c": 9}})", "panel.json");
    EXPECT_EQ(severity_card_text(SeverityRule{}, *doc), "Brak nasłonecznienia w raporcie — klasa nieokreślona.");
    EXPECT_EQ(severity_card_text(SeverityRule{900.0, {}}, *doc), "ΔTn: 10.0 °C    Klasa: naprawa planowa");
    // Half the irradiance doubles the result, 9 × 1000 / 450 = 20, and being below 600 W/m² it
    // also adds the second line, which marks the class as indicative.
    EXPECT_EQ(severity_card_text(SeverityRule{450.0, {}}, *doc),
              "ΔTn: 20.0 °C    Klasa: pilna naprawa\nKlasa orientacyjna: nasłonecznienie poniżej 600 W/m²");
    auto none = parse_json(R"({"temperature": {}})", "panel.json");
    // With G known but no delta the line keeps its form and shows a dash, unlike the sentence used
    // when G is missing.
    EXPECT_EQ(severity_card_text(SeverityRule{900.0, {}}, *none), "ΔTn: -    Klasa: brak klasy");
}

TEST(SeverityRule, LabelsAndThresholds) {
    const SeverityThresholds th{12.5, 25};
    // The labels are built from the thresholds passed in, and whole numbers appear without
    // decimals: 25, but 12.5.
    EXPECT_EQ(severity_class_label(SeverityClass::Urgent, th), "ΔTn ≥ 25 °C — pilna naprawa");
    EXPECT_EQ(severity_class_label(SeverityClass::Plan, th), "ΔTn 12.5–25 °C — naprawa planowa");
    EXPECT_EQ(severity_class_label(SeverityClass::Monitor, th), "ΔTn < 12.5 °C — obserwacja");
    EXPECT_EQ(severity_class_label(SeverityClass::None, th), "brak klasy");
    EXPECT_TRUE(SeverityThresholds{}.valid());
    // Valid thresholds are finite, with t1 above zero and strictly below t2. Each pair breaks one
    // of these: wrong order, equal values, a zero t1, NaN, infinity.
    for (const SeverityThresholds bad : {SeverityThresholds{20, 10}, SeverityThresholds{10, 10}, SeverityThresholds{0, 10},
                                         SeverityThresholds{kNaN, 20}, SeverityThresholds{10, kInf}}) {
        EXPECT_FALSE(bad.valid()) << bad.t1 << " " << bad.t2;
    }
}
