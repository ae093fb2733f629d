/*
 * Checks how JSON text becomes a document and how single values are then read as display text,
 * numbers, counts or emptiness. The value tests run tables of small inputs through one(), which
 * wraps each in an array and hands out its element. The parser tests cover repeated names, exact
 * doubles, failure messages, progress and project records. The last ones compare two ways of
 * parsing: from a view of the text, and in place, where the buffer is overwritten and a callback
 * supplies the original again if needed. Both must agree on documents, failures and facts.
 */
#include "errors.h"
#include "json.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace heliodex;

namespace {

// The single element of a one-element JSON array.
struct Parsed {
    // Keeps the document alive for as long as the pointer from value() is used. In
    // one(json).value() the temporary lasts to the end of the full expression, so the pointer must
    // not be stored beyond it.
    JsonDocPtr doc;
    const JsonValue* value() const { return &(*doc)[0]; }
};
// The brackets shift byte positions by one, so tests that check positions in failure messages call
// parse_json directly.
Parsed one(const std::string& json) { return {parse_json("[" + json + "]", "test")}; }

}  // namespace

// The text keeps the kind of the number: 20 stays "20" and 20.0 stays "20.0". Doubles turn to
// exponent form at 1e16 and at 1e-05, while 1e15 and 0.0001 are written out. Integers stay exact
// up to 18446744073709551615; one more no longer fits 64 bits and shows as a rounded double.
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
        {"NaN", "NaN"},
        {"-Infinity", "-Infinity"},
        {"[NaN, 1.5]", "[NaN, 1.5]"},
        // Long numbers read as their nearest double.
        {"0.00000000000000000000000", "0.0"},
        {"0.184467440737095516159", "0.1844674407370955"},
        {"1.79769313486234862348623157e+308", "Infinity"},
        {"1.0e-324", "0.0"},
        {"272.5953615235562e-327", "0.0"},
        {"-1e400", "-Infinity"},
        {"9223372036854775808", "9223372036854775808"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551616", "1.8446744073709552e+19"},
    };
    for (const auto& [json, expected] : cases) {
        EXPECT_EQ(display_text(one(json).value()), expected) << json;
    }
    // A null pointer, standing for no value at all, shows the same empty text as a JSON null.
    EXPECT_EQ(display_text(static_cast<const JsonValue*>(nullptr)), "");
}

// Emptiness goes by kind and is not looked for deeper: zero, false and containers without members
// are empty, but [0] is not. A text is empty only at length zero, so "0" and blanks count as
// content, and so does NaN.
TEST(EmptyValue, ByKind) {
    const std::pair<const char*, bool> cases[] = {
        {"null", true},   {"false", true},  {"0", true},     {"0.0", true},   {"-0.0", true},
        {"\"\"", true},   {"[]", true},     {"{}", true},    {"\"0\"", false}, {"\"  \"", false},
        {"true", false},  {"NaN", false},   {"[0]", false},  {"{\"a\":0}", false}, {"-1", false},
    };
    for (const auto& [json, empty] : cases) EXPECT_EQ(is_empty(one(json).value()), empty) << json;
    EXPECT_TRUE(is_empty(static_cast<const JsonValue*>(nullptr)));
}

// An empty optional means "not a number" and must stay distinct from 0.0. Texts may have blanks
// around them, a plus sign or a bare point, but the words inf and nan and hexadecimal are refused.
// Too large a number becomes infinity and too small a one zero, without failing.
TEST(NumericReading, NumbersAndTexts) {
    struct Case {
        // A std::string, as some inputs are put together from hundreds of zeros. Their digits and
        // exponent must be weighed together: a 1 with 400 zeros and e-395 is 1e5, although the
        // digits alone would overflow.
        std::string json;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"45.25", 45.25},     {"\"31.46\"", 31.46}, {"\" 40.5 \"", 40.5}, {"\"+2\"", 2.0},
        {"\"-1e3\"", -1000.0}, {"\".5\"", 0.5},     {"\"5.\"", 5.0},      {"\"n/a\"", std::nullopt},
        {"\"45,5\"", std::nullopt}, {"\"\"", std::nullopt}, {"\"-\"", std::nullopt}, {"\"inf\"", std::nullopt},
        {"null", std::nullopt}, {"[1]", std::nullopt}, {"true", std::nullopt}, {"7", 7.0},
        {"\"1e999\"", HUGE_VAL},
        {"\"1e-999\"", 0.0}, {"\"1.\"", 1.0}, {"\"1e\"", std::nullopt}, {"\"1.5.2\"", std::nullopt},
        {"\"--1\"", std::nullopt}, {"\"nan\"", std::nullopt}, {"\"0x10\"", std::nullopt},
        // Decided by the value, not by the sign of the exponent.
        {"\"0." + std::string(400, '0') + "1\"", 0.0},
        {"\"1" + std::string(400, '0') + "e-10\"", HUGE_VAL},
        {"\"-1" + std::string(400, '0') + "e-10\"", -HUGE_VAL},
        {"\"1" + std::string(400, '0') + "e-395\"", 1e5},
        {"\" 0." + std::string(5000, '0') + "25e5001 \"", 2.5},
        // The same numbers as JSON numbers.
        {"0." + std::string(350, '0') + "1", 0.0},
        {"0." + std::string(350, '0') + "1e360", 1e9},
        {"1" + std::string(400, '0') + "e-10", HUGE_VAL},
        {"1" + std::string(400, '0') + "e-395", 1e5},
        {"128.74836467836484838364836483643636483648e-336", 0.0},
        {"128.74836467836484838364836483643636483648e-306", 1.2874836467836485e-304},
        {"-1" + std::string(400, '0'), -HUGE_VAL},
        {"1e309", HUGE_VAL},
        {"1e-99999999999999999999", 0.0},
        {"1e99999999999999999999", HUGE_VAL},
    };
    for (const Case& c : cases) {
        // Compares the optionals whole, so a missing reading differs from a reading of zero.
        EXPECT_EQ(numeric_reading(one(c.json).value()), c.expected) << c.json;
    }
    // NaN does not equal itself, so it cannot stand in the table and is tested apart.
    EXPECT_TRUE(std::isnan(*numeric_reading(one("NaN").value())));
}

// JSON numbers lose their fraction towards zero, so -12.9 gives -12, but a text with a fraction
// such as "120.5" is refused. Empty values count as 0, unlike in numeric_reading, where null and
// "" give nothing. Values outside the signed 64-bit range are refused and not clamped:
// -9223372036854775808 is accepted, 9223372036854775808 is not.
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
        // One sign at most, and the whole range of 64 bits.
        {"\"--7\"", std::nullopt}, {"\"+-7\"", std::nullopt}, {"\"-+7\"", std::nullopt}, {"\"+7\"", 7},
        {"\"- 7\"", std::nullopt},
        {"\"-9223372036854775808\"", INT64_MIN}, {"\"9223372036854775807\"", INT64_MAX},
        {"\"9223372036854775808\"", std::nullopt}, {"\"-9223372036854775809\"", std::nullopt},
        {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt},
        {"-9223372036854775808.0", INT64_MIN}, {"9223372036854775808.0", std::nullopt},
        // White space in the Unicode sense around the digits.
        {"\"\\u00a07\"", 7}, {"\"7\\u3000\"", 7}, {"\"\\u2003-7\\u00a0 \"", -7}, {"\"\\t7\\n\"", 7},
        {"\"7\\u00a08\"", std::nullopt}, {"\"\\ufeff7\"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(integer_value(one(c.json).value()), c.expected) << c.json;
}

// The second "a" replaces the value 1 but stays ahead of "b", and "b" ends as 9 ahead of "c". Five
// members written leave three.
TEST(ParseJson, RepeatedNameKeepsFirstPositionAndLastValue) {
    auto doc = parse_json(R"({"a": 1, "b": 2, "a": {"x": 1, "x": 5}, "c": 3, "b": 9})", "t");
    ASSERT_EQ(doc->MemberCount(), 3u);
    auto it = doc->MemberBegin();
    EXPECT_STREQ(it->name.GetString(), "a");
    ASSERT_TRUE(it->value.IsObject());
    // The object that replaced the first "a" repeats a name itself, so the rule must hold at inner
    // levels too.
    EXPECT_EQ(it->value.MemberCount(), 1u);
    EXPECT_EQ(it->value["x"].GetInt(), 5);
    ++it;
    EXPECT_STREQ(it->name.GetString(), "b");
    EXPECT_EQ(it->value.GetInt(), 9);
    ++it;
    EXPECT_STREQ(it->name.GetString(), "c");
}

// Enough members to show that the rule for repeats does not depend on a small object: 62 are
// written and 60 remain.
TEST(ParseJson, ManyMembersWithRepeats) {
    std::string json = "{";
    for (int i = 0; i < 60; ++i) json += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
    json += "\"k3\": 300, \"k59\": 5900}";
    auto doc = parse_json(json, "t");
    EXPECT_EQ(doc->MemberCount(), 60u);
    EXPECT_EQ((*doc)["k3"].GetInt(), 300);
    EXPECT_EQ((*doc)["k59"].GetInt(), 5900);
    // The new value 300 must not have moved k3 to the end; it still stands fourth, at index 3.
    EXPECT_STREQ((doc->MemberBegin() + 3)->name.GetString(), "k3");

    // Many repeats between many distinct names: handled in linear time (one
    // removal at a time took minutes here).
    std::string big = "{\"same\": -1";
    // Writes 400,001 members in all, counting the first "same". The 200,000 distinct names and one
    // "same" remain, which keeps index 0 and takes the last value, 199999.
    for (int i = 0; i < 200000; ++i) big += ",\"u" + std::to_string(i) + "\": " + std::to_string(i) + ",\"same\": " + std::to_string(i);
    big += "}";
    auto many = parse_json(big, "t");
    ASSERT_EQ(many->MemberCount(), 200001u);
    EXPECT_STREQ(many->MemberBegin()->name.GetString(), "same");
    EXPECT_EQ(many->MemberBegin()->value.GetInt(), 199999);
    EXPECT_STREQ((many->MemberBegin() + 200000)->name.GetString(), "u199999");
}

// The fifth element shows that 20.0 is not stored as an integer, which display_text relies on to
// keep its ".0". The last number lies at the border between normal and subnormal doubles, where
// rounding to the nearest is hardest to get right.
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

TEST(ParseJson, RandomDoublesReadBackExactly) {
    // Random bit patterns cover every exponent; each is written with 17
    // significant digits and with its exact (up to 767 digit) expansion, with
    // and without padding zeros, and read back as a number and as a text.
    std::mt19937_64 random(20261215);
    int checked = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Patterns for infinity and NaN have no decimal digits to write, so they are passed over.
        if (!std::isfinite(d)) continue;
        // Room for the longest form: a sign, one digit, the point, 780 digits, an exponent of five
        // characters and the closing zero come to 789.
        char buf[1200];
        std::snprintf(buf, sizeof buf, "%.17g", d);
        const std::string short_form = buf;
        std::snprintf(buf, sizeof buf, "%.780e", d);
        const std::string exact = buf;
        // The third form puts ten zeros between the last digit and the exponent, which lengthens
        // the text without changing its value.
        const std::string forms[] = {short_form, exact, exact.substr(0, exact.find('e')) + "0000000000" +
                                                            exact.substr(exact.find('e'))};
        for (const std::string& form : forms) {
            const auto as_number = one(form).value()->GetDouble();
            const auto as_text = numeric_reading(one("\"" + form + "\"").value());
            // Comparing bits catches an error in the last place and also tells -0.0 from 0.0,
            // which == would not.
            EXPECT_EQ(std::memcmp(&as_number, &d, sizeof d), 0) << form;
            ASSERT_TRUE(as_text) << form;
            EXPECT_EQ(std::memcmp(&*as_text, &d, sizeof d), 0) << form;
            ++checked;
        }
    }
    // Guards against a loop that checks next to nothing. 2000 patterns with three forms each give
    // at most 6000, less three for each pattern passed over.
    EXPECT_GT(checked, 5000);
}

// Positions count from 0 in the text as given: in "[1e400, x]" the x is byte 8. Rewriting a long
// number before parsing must not shift them, as the 401-digit case shows, where the x is byte 404.
TEST(ParseJson, FailureNamesTheByteOfTheText) {
    const std::pair<std::string, std::string> cases[] = {
        {"[1, x]", "(bajt 4)"},
        {"[1e400, x]", "(bajt 8)"},  // after a number the parser could not scan itself
        {"[1" + std::string(400, '0') + ", x]", "(bajt 404)"},
        {std::string("{}\0{}", 5), "bajt zerowy (bajt 2)"},
    };
    for (const auto& [text, expected] : cases) {
        try {
            parse_json(text, "t");
            // Shows only the start of the text, as an input may be hundreds of characters long.
            ADD_FAILURE() << "accepted: " << text.substr(0, 20);
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

// Each text must end in a JsonError; another kind of exception would escape the handler and fail
// the test. That includes the 100,000 open brackets, where the depth must be reported and not use
// up the stack. The two strings built with a length keep their zero byte, which a plain literal
// would lose.
TEST(ParseJson, MalformedDocumentsFailWithTheirName) {
    const std::string cases[] = {
        "\xEF\xBB\xBF{}",          // byte-order mark
        "{\"a\": \"\xC3\x28\"}",   // invalid UTF-8
        "{\"a\": 1} x",            // trailing text
        std::string("{}\0x", 3),   // a zero byte and anything after the value
        std::string("123\0", 4),
        "[Inf]",                   // only the three literals of the format
        "[-NaN]",
        "[-Inf]",
        "[Infinit]",
        "\xEF\xBB{}",              // a partial byte-order mark
        "\xEF{}",
        "[1e400 x]",               // a failure after a long number
        "[1" + std::string(400, '0') + ", ]",
        "{\"a\": }",
        "",
        std::string(100000, '['),  // nesting deeper than any reader walks
    };
    for (const std::string& text : cases) {
        try {
            parse_json(text, "project.json");
            ADD_FAILURE() << "accepted: " << text.substr(0, 20);
        } catch (const JsonError& e) {
            // Looks for the name passed to the parser, so that the message tells the user which
            // document is at fault.
            EXPECT_NE(std::string(e.what()).find("project.json"), std::string::npos) << e.what();
        }
    }
}

TEST(PrettyJson, SettingsLayout) {
    auto doc = parse_json(R"({"reports_folder": "C:\\Raporty\\Łódź", "recent_reports": [], "last_report": "",
                              "inne": {"lista": [1, 2.5, "a\"b\n", null, true], "pusty": {}}})",
                          "t");
    // Fixes the layout byte for byte: two spaces a level, empty containers closed on the same
    // line, members in their order, letters outside ASCII left unescaped and no line break at the
    // end.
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
    // Position 0 means the output begins with this text, so the given line ending is used from the
    // first break on.
    EXPECT_EQ(to_pretty_json(*doc, "\r\n").find("{\r\n  \"reports_folder\""), 0u);
}

// A long parse tells how far it has come: now and then, rising, never past the end.
TEST(ParseJson, ProjectParseReportsItsProgress) {
    std::string text = R"({"panels": [)";
    // The comma goes before each record but the first, which keeps the array valid. The 40,000
    // records make the text long enough for more than one report.
    for (int i = 0; i < 40000; ++i) text += std::string(i ? "," : "") + R"({"panel_id": "P)" + std::to_string(i) + R"(", "row": 1})";
    text += "]}";
    std::vector<double> told;
    ProjectFacts facts;
    const auto doc = parse_json(text, "project.json", &facts, [&told](double f) { told.push_back(f); });
    EXPECT_EQ((*doc)["panels"].Size(), 40000u);
    // Must come before front() and back(), which need a vector that is not empty.
    ASSERT_GE(told.size(), 2u);
    EXPECT_GT(told.front(), 0.0);
    EXPECT_LE(told.back(), 1.0);
    // Sorted order alone would allow repeats; with no two equal neighbours either, the reports
    // rise strictly. The check of the last one against 1.0 then covers the earlier ones too.
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_TRUE(std::adjacent_find(told.begin(), told.end()) == told.end()) << "each report is further on";
}

// Reading in place (the text's own bytes overwritten) gives the document or
// the failure that reading a view of the same text gives; the text is read
// again only where numbers must be rewritten first.
TEST(ParseJson, InPlaceReadsAsTheViewReads) {
    const std::string cases[] = {
        R"({"a": "x\"y\\z\n\u0105\ud83d\ude00", "b": [1, 2.5, -0.0, NaN, Infinity], "c\t": {"d": null}})",
        R"(["\u0000", "tail after an escape \" that shortened the text", 1e400, 1)" + std::string(400, '0') + "]",
        R"({"escaped\"key": "\\\\", "k": 1e999, "after": "a\nb"})",
        R"({"a": "x\"y", "b": 1e400 x})",  // failure after the rewrite: the byte of the original
        "[1, x]",
        "\xEF\xBB\xBF{}",
        std::string("{}\0{}", 5),
        R"({"a": "\ud800"})",
    };
    for (const std::string& text : cases) {
        // Holds either the compact document or the failure message behind "error: ", so both
        // outcomes can be compared as one string.
        std::string expected;
        try {
            expected = to_compact_json(*parse_json(text, "t"));
        } catch (const JsonError& e) {
            expected = std::string("error: ") + e.what();
        }
        // The in-place parse overwrites this copy, while text stays whole for the callback to
        // return.
        std::string bytes = text;
        int read_again = 0;
        std::string got;
        try {
            got = to_compact_json(*parse_json_in_place(bytes, "t", nullptr, {}, [&] {
                ++read_again;
                return text;
            }));
        } catch (const JsonError& e) {
            got = std::string("error: ") + e.what();
        }
        EXPECT_EQ(got, expected) << text.substr(0, 40);
        // One reading again is expected where a number is out of range or hundreds of digits long,
        // even if there are two such numbers or the parse fails later. NaN, Infinity, escapes and
        // plain failures must need none.
        EXPECT_EQ(read_again, text.find("e400") != std::string::npos || text.find("e999") != std::string::npos ||
                                      text.find(std::string(400, '0')) != std::string::npos
                                  ? 1 : 0)
            << text.substr(0, 40);
    }
}

// A project's outline longer than any reader takes keeps one entry over the
// limit (every reader still refuses it) and nothing past it; shorter
// outlines, members of the same name elsewhere and the records after it are
// read whole, and the facts of the records stay right.
TEST(ParseJson, ProjectOutlinesPastTheLimitAreNotBuilt) {
    // Builds an array of n copies of the same point; a count of 0 gives "[]".
    const auto points = [](std::uint32_t n, const char* point) {
        std::string out = "[";
        for (std::uint32_t i = 0; i < n; ++i) {
            if (i) out += ',';
            out += point;
        }
        return out + "]";
    };
    // Five over the limit, so that an outline cut to one over it differs in size from one read
    // whole.
    const std::uint32_t over = MAX_OUTLINE_POINTS + 5;
    // Record A has one outline over the limit and one exactly at it, and B goes on with more
    // members after its long outline. C holds the name one level deeper, D repeats it with a short
    // outline last, and the root has it outside the records.
    const std::string text = R"({"panels": [)"
                             R"({"panel_id": "A", "polygon_2d": )" + points(over, R"([1, {"x": [2, 3]}])") +
                             R"(, "polygon_3d": )" + points(MAX_OUTLINE_POINTS, "[1, 2, 3]") + R"(},)"
                             R"({"panel_id": "B", "polygon_3d": )" + points(over, R"({"a": [1]})") +
                             R"(, "temperature": {"reference_c": 1, "delta_reference_c": 2}},)"
                             R"({"panel_id": "C", "x": {"polygon_2d": )" + points(over, "1") + R"(}},)"
                             R"({"panel_id": "D", "polygon_2d": )" + points(over, "7") + R"(, "polygon_2d": [[1, 1]]})"
                             R"(], "polygon_2d": )" + points(over, "2") + "}";
    for (bool in_place : {false, true}) {
        ProjectFacts facts;
        std::string bytes = text;
        const JsonDocPtr doc = in_place ? parse_json_in_place(bytes, "p", &facts, {}, [&] { return text; })
                                        : parse_json(text, "p", &facts);
        const JsonValue& panels = (*doc)["panels"];
        ASSERT_EQ(panels.Size(), 4u);
        EXPECT_EQ(panels[0]["polygon_2d"].Size(), MAX_OUTLINE_POINTS + 1);
        // The last point kept must be complete with its nested values, so the cut falls between
        // points and not inside one.
        EXPECT_EQ(panels[0]["polygon_2d"][MAX_OUTLINE_POINTS][1]["x"][1].GetInt(), 3);
        EXPECT_EQ(panels[0]["polygon_3d"].Size(), MAX_OUTLINE_POINTS);
        EXPECT_EQ(panels[1]["polygon_3d"].Size(), MAX_OUTLINE_POINTS + 1);
        // Read after a shortened outline, which shows that the skipped points did not swallow the
        // members behind them.
        EXPECT_EQ(panels[1]["temperature"]["delta_reference_c"].GetInt(), 2);
        EXPECT_EQ(panels[2]["x"]["polygon_2d"].Size(), over);  // not a record's outline
        EXPECT_EQ(panels[3]["polygon_2d"].Size(), 1u);         // the last of a repeated name
        EXPECT_EQ((*doc)["polygon_2d"].Size(), over);
        EXPECT_TRUE(facts.complete);
        // Only record 1 is missing from the list, the one whose temperature has both reference_c
        // and delta_reference_c. Shortened outlines must not shift the indexes of the records.
        EXPECT_EQ(facts.records_to_normalize, (std::vector<std::uint32_t>{0, 2, 3}));
    }
}

// A parse that leaves the panels' places out empties exactly the places of
// the records, and leaves every other value and the facts as a full parse has them.
TEST(ParseJson, ProjectPlacesLeftOutAreEmptyAndTheRestIsWhole) {
    const std::string text =
        R"({"panels": [)"
        R"({"panel_id": "A", "polygon_2d": [[1, 2], [3, 4]], "polygon_3d": [[1, 2, 3]], "coordinate_3d": [5, 6, 7],)"
        R"( "temperature": {"max_c": 50.5, "reference_c": 40}, "defect": "HOTSPOT"},)"
        R"({"panel_id": "B", "coordinate_3d": {"x": 1}, "x": {"polygon_2d": [1, 2]}, "polygon_3d": 3,)"
        R"( "temperature": {"reference_c": 1, "delta_reference_c": 2}})"
        R"(], "coordinate_3d": [1, 2, 3]})";
    // Derives the expected document from the full parse, on a deep copy with its own allocator so
    // that the full one stays as it was.
    const auto places_emptied = [](const JsonValue& full) {
        auto copy = std::make_shared<JsonDocument>();
        copy->CopyFrom(full, copy->GetAllocator());
        for (auto& record : (*copy)["panels"].GetArray()) {
            // Walks just the direct members of a record, so the polygon_2d inside "x" of record B
            // keeps its points.
            for (auto& m : record.GetObject()) {
                const std::string_view name(m.name.GetString(), m.name.GetStringLength());
                // Only arrays are emptied: the object in coordinate_3d and the number 3 in
                // polygon_3d of record B stay as they are.
                if (m.value.IsArray() && (name == "polygon_2d" || name == "polygon_3d" || name == "coordinate_3d"))
                    m.value.SetArray();
            }
        }
        return to_compact_json(*copy);
    };
    ProjectFacts full_facts, facts;
    const JsonDocPtr full = parse_json(text, "p", &full_facts);
    // Declared before the document that is read from it, and so destroyed after it.
    std::string bytes = text;
    const JsonDocPtr left = parse_json_in_place(bytes, "p", &facts, {}, [&] { return text; }, PanelPlaces::Left);
    EXPECT_EQ(to_compact_json(*left), places_emptied(*full));
    // Checked directly as well, so the test does not rest on places_emptied alone.
    EXPECT_EQ((*left)["panels"][0]["polygon_2d"].Size(), 0u);
    EXPECT_EQ((*left)["coordinate_3d"].Size(), 3u);  // not a record's place
    // The facts must come out the same although the points were not kept, so they may not depend
    // on the built places.
    EXPECT_EQ(facts.complete, full_facts.complete);
    EXPECT_EQ(facts.records_to_normalize, full_facts.records_to_normalize);
}
