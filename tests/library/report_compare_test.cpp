// Comparing two project documents and ordering two library entries.
#include "errors.h"
#include "panel_rules.h"
#include "report_compare.h"

#include <QStringList>

#include <cmath>

#include "library_fixtures.h"

#include <gtest/gtest.h>

namespace heliodex {
namespace {

using test::project_of;

// The quotes make an empty id visible as "" and show where an id with invisible characters begins
// and ends.
QString ids(const std::vector<DefectItem>& items) {
    QStringList out;
    for (const auto& i : items) out << '"' + i.panel_id + '"';
    return out.join(',');
}

// Written as old>new with the display text of the values, so a missing value leaves its side
// empty: "1":>DO NAPRAWY is a status that was not there before.
QString fields(const std::vector<FieldChange>& items) {
    QStringList out;
    for (const auto& i : items) {
        out << '"' + i.panel_id + "\":" + QString::fromStdString(display_text(i.from)) + '>' +
                   QString::fromStdString(display_text(i.to));
    }
    return out.join(',');
}

// The whole result in one line, so that a table row states all of it.
QString summary(const ComparisonResult& r) {
    // Measures of one panel are joined with | and panels with a comma, as in "p":Tmax 61.2>55.0
    // (-6.2)|Tavg 40.0>40.8 (+0.8).
    QStringList temps;
    for (const auto& t : r.temperature_changes) {
        QStringList values;
        for (const auto& v : t.values) {
            values << v.label + ' ' + one_decimal(v.from) + '>' + one_decimal(v.to) + " (" + signed_one_decimal(v.delta) +
                          ')';
        }
        temps << '"' + t.panel_id + "\":" + values.join('|');
    }
    QStringList changed;
    for (const auto& id : r.changed_panels) changed << '"' + id + '"';
    // Empty lists are written too, so a case also states what must not have changed. The expected
    // texts below depend on this exact layout.
    return "new[" + ids(r.new_defects) + "] res[" + ids(r.resolved_defects) + "] per[" + ids(r.persistent_defects) +
           "] prio[" + fields(r.priority_changes) + "] stat[" + fields(r.status_changes) + "] temp[" + temps.join(',') +
           "] chg[" + changed.join(',') + "]";
}

// The name becomes part of the test's name, so it has to be unique in its table and made of
// letters, digits and underscores. The two reports are given as lists of panels, and the expected
// text has the form made by summary.
struct CompareCase {
    const char* name;
    const char* older;
    const char* newer;
    const char* expected;
};

// Found by GoogleTest through the argument type; without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

// A temperature change counts from 0.5 up: 45.0 to 45.5 is listed, 45.0 to 45.4 is not. A text is
// read as a number with a point and with spaces around it, but "45,5" with a comma gives no
// change. A value missing on either side gives none either. The priority 3 and the text "3" look
// the same when shown and so are equal. A neighbour difference going from 2.0 to 3.0 is listed
// under both ΔT labels, although a string reference is there. Of several records without an id,
// the last one stands for the empty id.
const CompareCase kCases[] = {
    {"new_defect_only_in_newer", "[]", R"([{"panel_id":"7","defect":"HOTSPOT","priority":"P4"}])",
     R"(new["7"] res[] per[] prio[] stat[] temp[] chg["7"])"},
    {"new_defect_by_status", R"([{"panel_id":"1","defect":"BRAK DEFEKTU"}])",
     R"([{"panel_id":"1","defect":"BRAK DEFEKTU","service_status":"DO NAPRAWY"}])",
     R"(new["1"] res[] per[] prio[] stat["1":>DO NAPRAWY] temp[] chg["1"])"},
    {"resolved_when_missing_in_newer",
     R"([{"panel_id":"2","defect":"X","priority":"P3","temperature":{"max_c":60}}])", "[]",
     R"(new[] res["2"] per[] prio[] stat[] temp[] chg["2"])"},
    {"resolved_by_repair", R"([{"panel_id":"2","defect":"X","service_status":"DO NAPRAWY"}])",
     R"([{"panel_id":"2","service_status":"NAPRAWIONY"}])",
     R"(new[] res["2"] per[] prio[] stat["2":DO NAPRAWY>NAPRAWIONY] temp[] chg["2"])"},
    {"persistent_without_other_change", R"([{"panel_id":"3","defect":"X","priority":"P2"}])",
     R"([{"panel_id":"3","defect":"X","priority":"P2"}])", R"(new[] res[] per["3"] prio[] stat[] temp[] chg[])"},
    {"priority_by_display_text",
     R"([{"panel_id":"4","priority":3},{"panel_id":"5"},{"panel_id":"6","priority":"P2"}])",
     R"([{"panel_id":"4","priority":"3"},{"panel_id":"5","priority":""},{"panel_id":"6","priority":"P3"}])",
     R"(new[] res[] per[] prio["6":P2>P3] stat[] temp[] chg["6"])"},
    {"temperature_bound_counts",
     R"([{"panel_id":"a","temperature":{"max_c":45.0}},{"panel_id":"b","temperature":{"max_c":45.0}}])",
     R"([{"panel_id":"a","temperature":{"max_c":45.5}},{"panel_id":"b","temperature":{"max_c":45.4}}])",
     R"(new[] res[] per[] prio[] stat[] temp["a":Tmax 45.0>45.5 (+0.5)] chg["a"])"},
    {"text_temperatures",
     R"([{"panel_id":"c","temperature":{"max_c":45.0,"avg_c":30}},{"panel_id":"d","temperature":{"max_c":45.0}}])",
     R"([{"panel_id":"c","temperature":{"max_c":"45,5","avg_c":" 31.5 "}},{"panel_id":"d","temperature":{"max_c":"45.5"}}])",
     R"(new[] res[] per[] prio[] stat[] temp["c":Tavg 30.0>31.5 (+1.5),"d":Tmax 45.0>45.5 (+0.5)] chg["c","d"])"},
    {"null_missing_and_odd_temperatures",
     R"([{"panel_id":"e","temperature":{"max_c":null,"avg_c":40}},{"panel_id":"f","temperature":[50]},{"panel_id":"g"}])",
     R"([{"panel_id":"e","temperature":{"max_c":70}},{"panel_id":"f","temperature":{"max_c":70}},{"panel_id":"g","temperature":{"max_c":1}}])",
     R"(new[] res[] per[] prio[] stat[] temp[] chg[])"},
    {"two_measures_with_signs",
     R"([{"panel_id":"p","temperature":{"max_c":61.2,"avg_c":40.0}}])",
     R"([{"panel_id":"p","temperature":{"max_c":55.0,"avg_c":40.8}}])",
     R"(new[] res[] per[] prio[] stat[] temp["p":Tmax 61.2>55.0 (-6.2)|Tavg 40.0>40.8 (+0.8)] chg["p"])"},
    {"neighbour_difference_counts_twice",
     R"([{"panel_id":"n","temperature":{"max_c":50,"string_reference_c":40,"delta_neighbor_c":2.0}}])",
     R"([{"panel_id":"n","temperature":{"max_c":50,"string_reference_c":40,"delta_neighbor_c":3.0}}])",
     R"(new[] res[] per[] prio[] stat[] temp["n":ΔT ref 2.0>3.0 (+1.0)|ΔT sąs 2.0>3.0 (+1.0)] chg["n"])"},
    // A value that is not finite is written as the card writes it; a change
    // that is not a number (NaN on either side, or infinity to infinity) is
    // no change of at least 0.5.
    {"nan_temperature", R"([{"panel_id":"q","temperature":{"max_c":40,"avg_c":NaN}}])",
     R"([{"panel_id":"q","temperature":{"max_c":NaN,"avg_c":40}}])", R"(new[] res[] per[] prio[] stat[] temp[] chg[])"},
    {"plus_infinity_temperature", R"([{"panel_id":"r","temperature":{"max_c":40,"avg_c":Infinity}}])",
     R"([{"panel_id":"r","temperature":{"max_c":Infinity,"avg_c":Infinity}}])",
     R"(new[] res[] per[] prio[] stat[] temp["r":Tmax 40.0>Infinity (+Infinity)] chg["r"])"},
    {"minus_infinity_temperature", R"([{"panel_id":"s","temperature":{"max_c":40,"avg_c":-Infinity}}])",
     R"([{"panel_id":"s","temperature":{"max_c":-Infinity,"avg_c":40}}])",
     R"(new[] res[] per[] prio[] stat[] temp["s":Tmax 40.0>-Infinity (-Infinity)|Tavg -Infinity>40.0 (+Infinity)] chg["s"])"},
    {"ids_in_code_point_order",
     R"([])",
     R"([{"panel_id":"😀","defect":"X"},{"panel_id":"Ａ","defect":"X"},{"panel_id":"9","defect":"X"},{"panel_id":10,"defect":"X"},{"panel_id":"ą","defect":"X"},{"panel_id":"b","defect":"X"}])",
     R"(new["10","9","b","ą","Ａ","😀"] res[] per[] prio[] stat[] temp[] chg["10","9","b","ą","Ａ","😀"])"},
    // Found by fuzzing: a leading U+FEFF was dropped from the panel id shown,
    // so two panels showed as one and the list lost its order.
    {"ids_keep_a_leading_feff",
     R"([])",
     R"([{"panel_id":"\ufeffA","defect":"X"},{"panel_id":"A","defect":"X"},{"panel_id":"\ufeff","defect":"X"}])",
     "new[\"A\",\"\xEF\xBB\xBF\",\"\xEF\xBB\xBF" "A\"] res[] per[] prio[] stat[] temp[] chg[\"A\",\"\xEF\xBB\xBF\",\"\xEF\xBB\xBF" "A\"]"},
    {"records_without_id_last_wins", R"([{"defect":"X"},{"defect":"BRAK DEFEKTU"}])",
     R"([{"defect":"BRAK DEFEKTU"},{"defect":"X","priority":"P1"}])",
     R"(new[""] res[] per[] prio["":>P1] stat[] temp[] chg[""])"},
};

// Has no members; it binds the parameter type to the suite name that the test and its table share.
class CompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTest, GivesTheExpectedLists) {
    const CompareCase& c = GetParam();
    const ComparisonResult r = compare_report_projects(project_of(c.older), project_of(c.newer));
    // The expected texts are stored as UTF-8 and hold letters outside ASCII, so they are converted
    // explicitly before comparing.
    EXPECT_EQ(summary(r), QString::fromUtf8(c.expected));
}

// Uses the case name in place of a running number, so one case can be picked by name and keeps it
// when the table grows.
INSTANTIATE_TEST_SUITE_P(Projects, CompareTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Compare, DocumentWithoutPanelsHasNoPanels) {
    // A project with no "panels" key counts as one with an empty list. A key that is there but
    // holds null or a text is refused, as the failure cases below show.
    JsonDocPtr none = parse_json("{}", "test");
    const ComparisonResult r = compare_report_projects(none, project_of(R"([{"panel_id":"1","defect":"X"}])"));
    ASSERT_EQ(r.new_defects.size(), 1u);
    // The side on which the panel does not exist is null, so code that reads a defect item must
    // check both pointers before use.
    EXPECT_FALSE(r.new_defects[0].old_panel);
    // Stops the test on null, because the next line reads through the pointer.
    ASSERT_TRUE(r.new_defects[0].new_panel);
    EXPECT_EQ(panel_id_text(*r.new_defects[0].new_panel), "1");
    // The same document on both sides must give no changes, even with no panels in it.
    EXPECT_TRUE(compare_report_projects(none, none).changed_panels.empty());
}

TEST(Compare, ChangesKeepTheStoredValuesAndTheirDocuments) {
    // Declared outside the block so that it outlives both document pointers. The values in it
    // point into those documents, which it must keep alive for the reads below.
    ComparisonResult r;
    {
        JsonPtr older = project_of(R"([{"panel_id":"1","priority":3},{"panel_id":"2","service_status":"X"}])");
        JsonPtr newer = project_of(R"([{"panel_id":"1","priority":"P4"},{"panel_id":"2"}])");
        r = compare_report_projects(older, newer);
    }  // the documents live on in the result
    ASSERT_EQ(r.priority_changes.size(), 1u);
    ASSERT_TRUE(r.priority_changes[0].from && r.priority_changes[0].to);
    // The priority is kept as the number 3 and not as the text used to compare it, so the caller
    // still sees the stored type.
    EXPECT_TRUE(r.priority_changes[0].from->IsInt());
    EXPECT_EQ(r.priority_changes[0].from->GetInt(), 3);
    EXPECT_STREQ(r.priority_changes[0].to->GetString(), "P4");
    // Panel 2 lost its status, which counts as a change from "X" to an empty text. Panel 1 has no
    // status in either report and is not listed.
    ASSERT_EQ(r.status_changes.size(), 1u);
    ASSERT_TRUE(r.status_changes[0].to);
    EXPECT_TRUE(r.status_changes[0].to->IsString());  // a missing field stands as ""
    EXPECT_EQ(r.status_changes[0].to->GetStringLength(), 0u);
    // Status "X" made panel 2 defective; without a status it is not.
    ASSERT_EQ(r.resolved_defects.size(), 1u);
    // Both pointers are set, because panel 2 is in both reports; a resolved defect does not mean
    // that the panel is gone.
    ASSERT_TRUE(r.resolved_defects[0].old_panel && r.resolved_defects[0].new_panel);
    // Reads straight from the older document after its own pointer has gone out of scope.
    EXPECT_STREQ((*r.resolved_defects[0].old_panel)["service_status"].GetString(), "X");
}

// Here the two texts are whole documents and not lists of panels, so that the outer object and the
// "panels" key can be wrong as well.
struct BadCase {
    const char* name;
    const char* older;
    const char* newer;
    const char* message_part;
};

// Needed again for this type, as the printer is chosen by the type of the parameter.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

// The first two cases expect different words because the message has to tell which of the two
// reports is at fault, the earlier or the current one. The next ones show that "panels" must be a
// list when it is there: an empty text, null and an object do not pass for an empty one. In the
// last case a good record comes first, so the check has to go through the list beyond its first
// element.
const BadCase kBad[] = {
    {"older_not_object", "[]", R"({"panels":[]})", "wcześniejszego"},
    {"newer_not_object", R"({"panels":[]})", "\"tekst\"", "bieżącego"},
    {"panels_text", R"({"panels":"x"})", R"({"panels":[]})", "panels"},
    {"panels_empty_text", R"({"panels":""})", R"({"panels":[]})", "panels"},
    {"panels_null", R"({"panels":[]})", R"({"panels":null})", "panels"},
    {"panels_object", R"({"panels":{}})", R"({"panels":[]})", "panels"},
    {"record_not_object", R"({"panels":[{"panel_id":"1"},5]})", R"({"panels":[]})", "obiektem"},
};

// A class of its own, because a parameterised suite takes its cases from one type and these are
// not CompareCase.
class CompareFailureTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(CompareFailureTest, IsAClearFailure) {
    const BadCase& c = GetParam();
    try {
        // The texts are valid JSON, so the failure has to come from the comparison; the expected
        // word in the message confirms it.
        compare_report_projects(parse_json(c.older, "a"), parse_json(c.newer, "b"));
        FAIL() << "no failure";
    } catch (const FormatError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(c.message_part))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, CompareFailureTest, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes the three texts that decide the order. The path is derived from the file name, so that the
// tests can tell by it which entry came back.
LibraryEntry entry(const char* date, const char* created, const char* file) {
    LibraryEntry e;
    e.inspection_date = QString::fromUtf8(date);
    e.created_at = QString::fromUtf8(created);
    e.file_name = QString::fromUtf8(file);
    e.path = "/r/" + e.file_name;
    return e;
}

// Says whether a is older than b. The test also asks the other way round and expects the opposite,
// so a pair with equal texts does not belong in this table.
struct OrderCase {
    const char* name;
    LibraryEntry a;
    LibraryEntry b;
    bool a_is_older;
};

TEST(Order, ByInspectionDateThenCreatedAtThenFileNameAsTexts) {
    // Dates are compared as texts and not as days: "02.06.2023" comes before "14.05.2022" because
    // 0 is less than 1, though its year is later. An empty date comes before "2020", and the
    // created_at of 2030 is not looked at, since the dates already differ. In the last case
    // U+1F600 is greater than U+FF21, but in UTF-16 it begins with the unit D83D, which is less
    // than FF21; comparing QString units directly would turn the answer round.
    const OrderCase cases[] = {
        {"day_first_dates_order_by_day", entry("02.06.2023", "", "x.solpak"), entry("14.05.2022", "", "y.solpak"), true},
        {"iso_dates", entry("2023-05-14", "", "b.solpak"), entry("2022-05-14", "", "a.solpak"), false},
        {"empty_dates_by_created_at", entry("", "2023-01-02", "a.solpak"), entry("", "2023-01-01", "b.solpak"), false},
        {"then_by_file_name", entry("", "", "farma_b.solpak"), entry("", "", "farma_a.solpak"), false},
        {"empty_date_is_smallest", entry("", "2030", "z.solpak"), entry("2020", "", "a.solpak"), true},
        {"code_points_not_utf16", entry("\xF0\x9F\x98\x80", "", "a"), entry("\xEF\xBC\xA1", "", "b"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(report_is_older(c.a, c.b), c.a_is_older);
        EXPECT_EQ(report_is_older(c.b, c.a), !c.a_is_older);
        // The pair holds the older entry first, and it has to agree with report_is_older for the
        // same arguments.
        const auto [older, newer] = order_reports(c.a, c.b);
        EXPECT_EQ(older.path, c.a_is_older ? c.a.path : c.b.path);
        EXPECT_EQ(newer.path, c.a_is_older ? c.b.path : c.a.path);
    }
}

TEST(Order, EqualTextsKeepTheGivenOrder) {
    const LibraryEntry a = entry("2023", "", "same.solpak");
    LibraryEntry b = a;
    // The path takes no part in the order, so the two entries still count as equal, and it tells
    // them apart in the checks below.
    b.path = "/other/same.solpak";
    EXPECT_FALSE(report_is_older(a, b));
    EXPECT_FALSE(report_is_older(b, a));
    // Neither entry is older, so the one given first stays first, and swapping the arguments swaps
    // the result.
    EXPECT_EQ(order_reports(a, b).first.path, a.path);
    EXPECT_EQ(order_reports(b, a).first.path, b.path);
}

TEST(Format, OneDecimalRoundsLikePrintfAndSignsDifferences) {
    EXPECT_EQ(one_decimal(61.2), "61.2");
    EXPECT_EQ(one_decimal(45.25), "45.2");   // the double lies below the tie
    EXPECT_EQ(one_decimal(0.25), "0.2");     // exact tie, to even
    EXPECT_EQ(one_decimal(0.35), "0.3");     // 0.34999...
    // The minus sign stays although the value rounds to zero, as printf does it.
    EXPECT_EQ(one_decimal(-0.04), "-0.0");
    // A positive difference gets a plus sign, while a negative one keeps the minus it already has,
    // so no second sign is added.
    EXPECT_EQ(signed_one_decimal(0.8), "+0.8");
    EXPECT_EQ(signed_one_decimal(-6.2), "-6.2");
    EXPECT_EQ(signed_one_decimal(0.5), "+0.5");
}

TEST(Format, NonFiniteValuesAreWrittenAsTheCardWritesThem) {
    // NaN has no direction and stays without a sign even in the signed form; positive infinity
    // gains a plus like other positive differences.
    const struct {
        double value;
        const char* plain;
        const char* sign;
    } cases[] = {
        {std::nan(""), "NaN", "NaN"},
        {HUGE_VAL, "Infinity", "+Infinity"},
        {-HUGE_VAL, "-Infinity", "-Infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(one_decimal(c.value), c.plain);
        EXPECT_EQ(signed_one_decimal(c.value), c.sign);
        // The card's text of the same value, unit aside.
        EXPECT_EQ(fmt_temp(TempValue{nullptr, c.value}), std::string(c.plain) + " °C");
    }
}

}  // namespace
}  // namespace heliodex
