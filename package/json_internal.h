// Shared by the files of the JSON reader (json_parse.cpp, json_fast_path.h,
// json_value.cpp); not an interface of the package layer: json.h is.
#pragma once

#include "json.h"

#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace heliodex::json_internal {

inline std::string_view name_of(const JsonValue& name) { return {name.GetString(), name.GetStringLength()}; }

// Reads a decimal number that fills `s` exactly: an optional sign, digits
// with an optional decimal point (at least one digit on either side), an
// optional exponent. The value is the nearest double whatever the length of
// the text; beyond the range it is an infinity, below it a zero. The sign of
// the exponent does not decide which: "0.000…01" is tiny, "1000…0e-10" huge.
std::optional<double> read_decimal(std::string_view s);

// Receives the parser's events and builds the document. Numbers arrive as
// their text and are converted here: RapidJSON's own conversion of long
// numbers is faulty in the release this program is built with.
class DocumentBuilder {
public:
    explicit DocumentBuilder(JsonDocument& doc) : doc_(doc) {}

    bool Null() { return doc_.Null(); }
    bool Bool(bool b) { return doc_.Bool(b); }
    bool Int(int i) { return doc_.Int(i); }
    bool Uint(unsigned i) { return doc_.Uint(i); }
    bool Int64(std::int64_t i) { return doc_.Int64(i); }
    bool Uint64(std::uint64_t i) { return doc_.Uint64(i); }
    bool Double(double d) { return doc_.Double(d); }
    // The document owns its texts, also those decoded in place in the text
    // being parsed: see parse_with.
    bool String(const char* s, rapidjson::SizeType len, bool) { return doc_.String(s, len, true); }
    bool Key(const char* s, rapidjson::SizeType len, bool) { return doc_.Key(s, len, true); }
    bool StartObject() { return doc_.StartObject(); }
    bool EndObject(rapidjson::SizeType n) { return doc_.EndObject(n); }
    bool StartArray() { return doc_.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return doc_.EndArray(n); }

    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        const std::string_view text(s, len);
        const char first = text.front() == '-' ? text[1] : text.front();
        if (first == 'N' || first == 'I') {
            // The parser also lets "Inf" and "-NaN" through; only the three
            // literals of the package format are numbers.
            if (text == "NaN") return doc_.Double(std::numeric_limits<double>::quiet_NaN());
            if (text == "Infinity") return doc_.Double(HUGE_VAL);
            if (text == "-Infinity") return doc_.Double(-HUGE_VAL);
            return false;
        }
        bool integer = true;
        for (char c : text) {
            if (c == '.' || c == 'e' || c == 'E') {
                integer = false;
                break;
            }
        }
        if (integer) {
            // An integer stays one as long as 64 bits hold it.
            std::int64_t i = 0;
            auto res = std::from_chars(text.data(), text.data() + text.size(), i);
            if (res.ec == std::errc()) return doc_.Int64(i);
            std::uint64_t u = 0;
            res = std::from_chars(text.data(), text.data() + text.size(), u);
            if (res.ec == std::errc()) return doc_.Uint64(u);
        }
        double d = 0.0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
        if (res.ec == std::errc() && res.ptr == text.data() + text.size()) return doc_.Double(d);
        const auto exact = read_decimal(text);  // out of range: decides between zero and infinity
        return exact ? doc_.Double(*exact) : false;
    }

private:
    JsonDocument& doc_;
};

}  // namespace heliodex::json_internal
