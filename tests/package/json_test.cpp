#include "errors.h"
#include "json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace heliodex;

namespace {

// The single element of a one-element JSON array.
struct Parsed {
    JsonDocPtr doc;
    const JsonValue* value() const { return &(*doc)[0]; }
};
Parsed one(const std::string& json) { return {parse_json("[" + json + "]", "test")}; }

}  // namespace

TEST(DisplayText, NumbersTextsAndLiterals) {
    const std::pair<const char*, const char*> cases[] = {
        {"20.0", "20.0"},
        {"0.5", "0.5"},
        {"12.25", "12.25"},
        {"1e-05", "1e-05"},
        {"0.0001", "0.0001"},
        {"1e16", "1e+16"},
        {"1e15", "1000000000000000.0"},
        {"123456789012345678.0", "1.2345678901234568e+17"},
        {"-0.0", "-0.0"},
        {"20", "20"},
        {"-3", "-3"},
        {"123456789012345678", "123456789012345678"},
        {"18446744073709551615", "18446744073709551615"},
        {"0.1", "0.1"},
        {"\"  tekst \"", "  tekst "},
        {"null", ""},
        {"true", "true"},
        {"NaN", "nan"},
        {"-Infinity", "-inf"},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(display_text(one(json).value()), expected) << json;
    }
    EXPECT_EQ(display_text(static_cast<const JsonValue*>(nullptr)), "");
}

TEST(EmptyValue, ByKind) {
    const std::pair<const char*, bool> cases[] = {
        {"null", true},   {"false", true},  {"0", true},     {"0.0", true},   {"-0.0", true},
        {"\"\"", true},   {"[]", true},     {"{}", true},    {"\"0\"", false}, {"\"  \"", false},
        {"true", false},  {"NaN", false},   {"[0]", false},  {"{\"a\":0}", false}, {"-1", false},
    };
    for (const auto& [json, empty] : cases) EXPECT_EQ(is_empty(one(json).value()), empty) << json;
    EXPECT_TRUE(is_empty(static_cast<const JsonValue*>(nullptr)));
}

TEST(NumericReading, NumbersAndTexts) {
    struct Case {
        const char* json;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"45.25", 45.25},     {"\"31.46\"", 31.46}, {"\" 40.5 \"", 40.5}, {"\"+2\"", 2.0},
        {"\"-1e3\"", -1000.0}, {"\".5\"", 0.5},     {"\"5.\"", 5.0},      {"\"n/a\"", std::nullopt},
        {"\"45,5\"", std::nullopt}, {"\"\"", std::nullopt}, {"\"-\"", std::nullopt}, {"\"inf\"", std::nullopt},
        {"null", std::nullopt}, {"[1]", std::nullopt}, {"true", std::nullopt}, {"7", 7.0},
        {"\"1e999\"", HUGE_VAL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numeric_reading(one(c.json).value()), c.expected) << c.json;
    }
    EXPECT_TRUE(std::isnan(*numeric_reading(one("NaN").value())));
}

TEST(IntegerValue, Counts) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"120", 120},           {"\"120\"", 120},       {"\" -7 \"", -7},          {"12.9", 12},
        {"-12.9", -12},         {"true", 1},            {"false", 0},              {"null", 0},
        {"\"\"", 0},            {"[]", 0},              {"{}", 0},                 {"0.0", 0},
        {"\"120.5\"", std::nullopt}, {"\"12 szt.\"", std::nullopt}, {"NaN", std::nullopt},
        {"Infinity", std::nullopt}, {"[1]", std::nullopt}, {"{\"a\":1}", std::nullopt}, {"\"+\"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(integer_value(one(c.json).value()), c.expected) << c.json;
}

TEST(ParseJson, RepeatedNameKeepsFirstPositionAndLastValue) {
    auto doc = parse_json(R"({"a": 1, "b": 2, "a": {"x": 1, "x": 5}, "c": 3, "b": 9})", "t");
    ASSERT_EQ(doc->MemberCount(), 3u);
    auto it = doc->MemberBegin();
    EXPECT_STREQ(it->name.GetString(), "a");
    ASSERT_TRUE(it->value.IsObject());
    EXPECT_EQ(it->value.MemberCount(), 1u);
    EXPECT_EQ(it->value["x"].GetInt(), 5);
    ++it;
    EXPECT_STREQ(it->name.GetString(), "b");
    EXPECT_EQ(it->value.GetInt(), 9);
    ++it;
    EXPECT_STREQ(it->name.GetString(), "c");
}

TEST(ParseJson, ManyMembersWithRepeats) {
    std::string json = "{";
    for (int i = 0; i < 60; ++i) json += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    json += "\"k3\": 300, \"k59\": 5900}";
    auto doc = parse_json(json, "t");
    EXPECT_EQ(doc->MemberCount(), 60u);
    EXPECT_EQ((*doc)["k3"].GetInt(), 300);
    EXPECT_EQ((*doc)["k59"].GetInt(), 5900);
    EXPECT_STREQ((doc->MemberBegin() + 3)->name.GetString(), "k3");
}

TEST(ParseJson, LiteralsPrecisionAndKinds) {
    auto doc = parse_json("[NaN, Infinity, -Infinity, 20, 20.0, 0.1, 2.2250738585072011e-308]", "t");
    const auto& a = *doc;
    EXPECT_TRUE(std::isnan(a[0].GetDouble()));
    EXPECT_EQ(a[1].GetDouble(), HUGE_VAL);
    EXPECT_EQ(a[2].GetDouble(), -HUGE_VAL);
    EXPECT_TRUE(a[3].IsInt64());
    EXPECT_FALSE(a[4].IsInt64());
    EXPECT_EQ(a[5].GetDouble(), 0.1);
    EXPECT_EQ(a[6].GetDouble(), 2.2250738585072011e-308);
}

TEST(ParseJson, MalformedDocumentsFailWithTheirName) {
    const std::string cases[] = {
        "\xEF\xBB\xBF{}",          // byte-order mark
        "{\"a\": \"\xC3\x28\"}",   // invalid UTF-8
        "{\"a\": 1} x",            // trailing text
        "{\"a\": }",
        "",
        std::string(100000, '['),  // nesting deeper than any reader walks
    };
    for (const std::string& text : cases) {
        try {
            parse_json(text, "project.json");
            ADD_FAILURE() << "accepted: " << text.substr(0, 20);
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find("project.json"), std::string::npos) << e.what();
        }
    }
}

TEST(PrettyJson, SettingsLayout) {
    auto doc = parse_json(R"({"reports_folder": "C:\\Raporty\\Łódź", "recent_reports": [], "last_report": "",
                              "inne": {"lista": [1, 2.5, "a\"b\n", null, true], "pusty": {}}})",
                          "t");
    EXPECT_EQ(to_pretty_json(*doc),
              "{\n"
              "  \"reports_folder\": \"C:\\\\Raporty\\\\Łódź\",\n"
              "  \"recent_reports\": [],\n"
              "  \"last_report\": \"\",\n"
              "  \"inne\": {\n"
              "    \"lista\": [\n"
              "      1,\n"
              "      2.5,\n"
              "      \"a\\\"b\\n\",\n"
              "      null,\n"
              "      true\n"
              "    ],\n"
              "    \"pusty\": {}\n"
              "  }\n"
              "}");
    EXPECT_EQ(to_pretty_json(*doc, "\r\n").find("{\r\n  \"reports_folder\""), 0u);
}
