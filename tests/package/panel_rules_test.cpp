/*
 * Exercises the rules that turn a panel record's JSON into temperatures, a defect verdict, a
 * priority colour and a list of records. Text goes through parse_json, and
 * normalize_project_temperature_fields rewrites the temperature members in place; readers such as
 * panel_tref are fed records that skipped that step, since they carry their own fallbacks. The
 * normaliser can also be steered by the ProjectFacts gathered during the parse, and both routes
 * must end in the same document. Values live inside the parsed document, so a reference to one is
 * good only while something still owns that document.
 */
#include "errors.h"
#include "panel_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace heliodex;

namespace {

// Wraps an array of records in a project object, because the normaliser looks for them under
// `panels`, and changes the parsed document in place before handing it back.
JsonDocPtr normalized(const std::string& panels_json) {
    auto doc = parse_json(R"({"panels": )" + panels_json + "}", "project.json");
    normalize_project_temperature_fields(*doc);
    return doc;
}

// The reference points into the document, so doc must stay alive while it is used. Index 3 works
// only after normalisation, which gives that empty record its `temperature` member.
const JsonValue& temp_of(const JsonDocPtr& doc, int i = 0) { return (*doc)["panels"][i]["temperature"]; }

}  // namespace

TEST(Normalize, OldAndNewTemperatureNames) {
    auto doc = normalized(R"([
        {"temperature": {"max_c": 60, "string_reference_c": 40, "delta_neighbor_c": 5}},
        {"temperature": {"max_c": 60, "string_reference_c": 40}},
        {"temperature": {"max_c": 60, "reference_c": 41, "delta_reference_c": 19}},
        {},
        {"temperature": {"max_c": 50, "reference_c": "40.5"}},
        {"temperature": {"max_c": "n/a", "reference_c": 40}},
        {"temperature": [1, 2]},
        "not a record"
    ])");
    // A copied value keeps its JSON type: 40 and 5 come over from string_reference_c and
    // delta_neighbor_c and still read as integers.
    EXPECT_EQ(temp_of(doc, 0)["reference_c"].GetInt(), 40);
    EXPECT_EQ(temp_of(doc, 0)["delta_reference_c"].GetInt(), 5);
    // With no delta under either name it is computed as 60 - 40, and the result is stored as a
    // double although both inputs are integers.
    EXPECT_EQ(temp_of(doc, 1)["delta_reference_c"].GetDouble(), 20.0);
    EXPECT_TRUE(temp_of(doc, 1)["delta_reference_c"].IsDouble());
    EXPECT_EQ(temp_of(doc, 2)["reference_c"].GetInt(), 41);
    EXPECT_EQ(temp_of(doc, 2)["delta_reference_c"].GetInt(), 19);
    // Still the three members it came with: a record already in the new form gains none.
    EXPECT_EQ(temp_of(doc, 2).MemberCount(), 3u);
    EXPECT_TRUE(temp_of(doc, 3).IsObject());
    EXPECT_TRUE(temp_of(doc, 3)["reference_c"].IsNull());
    EXPECT_TRUE(temp_of(doc, 3)["delta_reference_c"].IsNull());
    // The text "40.5" counts as a number: 50 - 40.5 = 9.5. In the next record "n/a" does not, so
    // its delta becomes null.
    EXPECT_EQ(temp_of(doc, 4)["delta_reference_c"].GetDouble(), 9.5);
    EXPECT_TRUE(temp_of(doc, 5)["delta_reference_c"].IsNull());
    // A `temperature` of the wrong type is replaced by an object, while a record that is itself a
    // string stays as it was.
    EXPECT_TRUE(temp_of(doc, 6).IsObject());
    EXPECT_TRUE((*doc)["panels"][7].IsString());
}

TEST(Normalize, NonObjectDocumentUnchanged) {
    auto doc = parse_json("[1, 2]", "t");
    normalize_project_temperature_fields(*doc);
    EXPECT_EQ(doc->Size(), 2u);
}

// What the parse finds out spares walking the records in the normal form:
// the document must end exactly as the walk over every record leaves it.
TEST(Normalize, ParseFactsGiveTheSameDocument) {
    const std::string long_number = "1" + std::string(400, '0');
    struct Case {
        std::string json;
        std::vector<std::uint32_t> listed;  // records the facts must name
        // False when the facts cannot be relied on; the list is then not compared, but the final
        // document still has to match.
        bool complete = true;
    };
    // In the first case a record is listed when its temperature is missing, is no object, lacks a
    // new name or has null under one, or when a name is repeated (11 and 12). Record 0 is already
    // in the new form, and 8 and 9 are not objects. Record 10 is left out because its nulls sit
    // deeper than the two members, and 13 because the stray `temperature` belongs to `other`.
    const Case cases[] = {
        {R"({"panels": [
            {"temperature": {"max_c": 60, "reference_c": 41, "delta_reference_c": 19}},
            {"temperature": {"max_c": 60, "string_reference_c": 40, "delta_neighbor_c": 5}},
            {"temperature": {"max_c": 60, "reference_c": 41, "delta_reference_c": null}},
            {"temperature": {"max_c": 60, "reference_c": null, "delta_reference_c": 3}},
            {},
            {"temperature": null},
            {"temperature": [1, 2]},
            {"temperature": 7},
            "not a record",
            [{"temperature": {}}],
            {"temperature": {"reference_c": {"x": null}, "delta_reference_c": [null]}},
            {"temperature": {"reference_c": 1, "delta_reference_c": 2}, "temperature": {"max_c": 9}},
            {"temperature": {"reference_c": null, "delta_reference_c": 2, "reference_c": 5}},
            {"other": {"temperature": 1}, "temperature": {"reference_c": 1, "delta_reference_c": 2}}
         ]})",
         {1, 2, 3, 4, 5, 6, 7, 11, 12}},
        // A repeated `panels`: the last one counts, and the facts say nothing.
        {R"({"panels": [{"temperature": {"reference_c": 1, "delta_reference_c": 2}}],
             "panels": [{"temperature": {"string_reference_c": 1}}]})",
         {}, false},
        // `panels` after other members, and a number too long to parse at once.
        {R"({"site": {"panels": [{}]}, "n": )" + long_number + R"(, "panels": [
            {"temperature": {"reference_c": 1, "delta_reference_c": 2}},
            {"temperature": {"max_c": 9, "string_reference_c": 4}}]})",
         {1}},
        {R"({"panels": {"0": {}}})", {}},
        {R"([{"temperature": null}])", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto walked = parse_json(c.json, "project.json");
        normalize_project_temperature_fields(*walked);
        ProjectFacts facts;
        // A second parse of the same text: the normaliser works in place, so the two routes cannot
        // share a document.
        auto spared = parse_json(c.json, "project.json", &facts);
        EXPECT_EQ(facts.complete, c.complete);
        if (c.complete) { EXPECT_EQ(facts.records_to_normalize, c.listed); }
        normalize_project_temperature_fields(*spared, facts);
        EXPECT_EQ(to_compact_json(*spared), to_compact_json(*walked));
    }
}

TEST(TrefAndDelta, FallbacksWithoutNormalisation) {
    auto doc = parse_json(R"([
        {"temperature": {"max_c": 60, "string_reference_c": 40, "delta_neighbor_c": 5}},
        {"temperature": {"max_c": 60, "string_reference_c": 40}},
        {"temperature": {"max_c": "61.5", "reference_c": null, "string_reference_c": "40"}},
        {"temperature": {"max_c": "n/a", "reference_c": 40}},
        {"temperature": {}},
        {}
    ])", "t");
    const auto& p = *doc;
    // A null or missing reference_c falls through to string_reference_c, and a missing delta to
    // Tmax - Tref. For p[2] both numbers are texts: 61.5 - 40 = 21.5.
    EXPECT_EQ(fmt_temp(panel_tref(p[0])), "40.0 °C");
    EXPECT_EQ(fmt_temp(panel_delta_reference(p[0])), "5.0 °C");
    EXPECT_EQ(fmt_temp(panel_delta_reference(p[1])), "20.0 °C");
    EXPECT_EQ(fmt_temp(panel_tref(p[2])), "40.0 °C");
    EXPECT_EQ(fmt_temp(panel_delta_reference(p[2])), "21.5 °C");
    EXPECT_EQ(fmt_temp(panel_delta_reference(p[3])), "-");
    for (int i : {4, 5}) {
        EXPECT_EQ(panel_tref(p[i]), nullptr);
        EXPECT_EQ(fmt_temp(panel_delta_reference(p[i])), "-");
    }
}

TEST(DefectTest, ExactComparison) {
    // Case and blanks count: "brak defektu" and " BRAK DEFEKTU" are defects. A missing, null or 0
    // defect means none. The status must then be absent or one of SPRAWNY, NAPRAWIONY and
    // WYMIENIONY, while a named defect stays one even with NAPRAWIONY.
    const std::pair<const char*, bool> cases[] = {
        {R"({"defect": "BRAK DEFEKTU", "service_status": "SPRAWNY"})", false},
        {R"({"defect": "brak defektu"})", true},
        {R"({"service_status": "NAPRAWIONY"})", false},
        {R"({})", false},
        {R"({"defect": 0})", false},
        {R"({"defect": "Hot-spot", "service_status": "NAPRAWIONY"})", true},
        {R"({"defect": "BRAK DEFEKTU", "service_status": "DO NAPRAWY"})", true},
        {R"({"defect": "BRAK DEFEKTU", "service_status": "naprawiony"})", true},
        {R"({"defect": " BRAK DEFEKTU"})", true},
        {R"({"defect": null, "service_status": "WYMIENIONY"})", false},
    };
    for (const auto& [json, expected] : cases) {
        auto doc = parse_json(json, "t");
        EXPECT_EQ(is_defect(*doc), expected) << json;
        EXPECT_EQ(panel_is_defect(*doc), expected) << json;
    }
}

TEST(PriorityColor, FirstClassFound) {
    // The class is searched for inside the text without regard to case, so "pilne p2" gets the
    // colour of P2 and "P34" that of P3. P0 has a colour of its own; texts without a known class
    // and values that are not texts share the default.
    const std::pair<const char*, const char*> cases[] = {
        {"\"P4\"", "#C84343"}, {"\"p1\"", "#4D9B62"}, {"\"P34\"", "#E77A22"}, {"\"\"", "#7B8794"},
        {"null", "#7B8794"},   {"\"P0\"", "#6B7A88"}, {"\"pilne p2\"", "#D7A52A"}, {"3", "#7B8794"},
        {"\"P5\"", "#7B8794"},
    };
    for (const auto& [json, colour] : cases) {
        auto doc = parse_json("[" + std::string(json) + "]", "t");
        EXPECT_EQ(priority_color(&(*doc)[0]), colour) << json;
    }
    EXPECT_EQ(priority_color(nullptr), "#7B8794");
}

TEST(FmtTemp, OneDecimalAsPrintfRounds) {
    // Rounding follows the binary value. 45.25 and -12.75 are exact ties and go to the even digit,
    // 45.2 and -12.8; 0.05 is stored slightly above and gives 0.1, 0.35 slightly below and gives
    // 0.3. A negative value that rounds to zero keeps its sign.
    const std::pair<std::string, const char*> cases[] = {
        {"20", "20.0 °C"},   {"45.25", "45.2 °C"},  {"\"31.46\"", "31.5 °C"}, {"-0.04", "-0.0 °C"},
        {"\"n/a\"", "-"},    {"null", "-"},         {"0.05", "0.1 °C"},       {"0.25", "0.2 °C"},
        {"0.35", "0.3 °C"},  {"-12.75", "-12.8 °C"}, {"[1]", "-"},            {"1e20", "100000000000000000000.0 °C"},
        // Long numbers, as numbers and as texts, read exactly; NaN and the
        // infinities are written as everywhere else.
        {"0.00000000000000000000000", "0.0 °C"},
        {"\"0." + std::string(400, '0') + "1\"", "0.0 °C"},
        {"\"-0." + std::string(5000, '0') + "1\"", "-0.0 °C"},
        {"\"45." + std::string(5000, '0') + "1\"", "45.0 °C"},
        {"\"1" + std::string(400, '0') + "e-399\"", "10.0 °C"},
        {"NaN", "NaN °C"}, {"-Infinity", "-Infinity °C"},
    };
    for (const auto& [json, text] : cases) {
        auto doc = parse_json("[" + json + "]", "t");
        EXPECT_EQ(fmt_temp(&(*doc)[0]), text) << json;
    }
    EXPECT_EQ(fmt_temp(static_cast<const JsonValue*>(nullptr)), "-");
}

TEST(ProjectPanels, KindsOfPanelsValue) {
    // A count of -1 stands for a FormatError. Missing and empty values give no panels, but an
    // explicit null is refused, and one element that is not an object spoils the whole array.
    const std::pair<const char*, int> cases[] = {
        {R"({})", 0}, {R"({"panels": []})", 0}, {R"({"panels": ""})", 0}, {R"({"panels": {}})", 0},
        {R"({"panels": [{}, {"panel_id": 1}]})", 2}, {R"({"panels": null})", -1}, {R"({"panels": 3})", -1},
        {R"({"panels": "abc"})", -1}, {R"({"panels": {"a": 1}})", -1}, {R"({"panels": [{}, 1]})", -1},
        {R"({"panels": true})", -1},
    };
    for (const auto& [json, count] : cases) {
        JsonPtr doc = parse_json(json, "t");
        if (count < 0) {
            EXPECT_THROW(project_panels(doc), FormatError) << json;
        } else {
            EXPECT_EQ(static_cast<int>(project_panels(doc).size()), count) << json;
        }
    }
}

TEST(ProjectPanels, RecordKeepsItsDocumentAlive) {
    JsonDocPtr doc = parse_json(R"({"panels": [{"panel_id": "A-1"}]})", "t");
    // The weak pointer sees whether the document still exists without keeping it alive itself.
    std::weak_ptr<JsonDocument> watch = doc;
    JsonPtr panel = project_panels(doc).front();
    doc.reset();
    // An assertion that ends the test, because the next line would otherwise read freed memory.
    // After the reset the record is the only owner left.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(panel_id_text(*panel), "A-1");
    panel.reset();
    EXPECT_TRUE(watch.expired());
}
