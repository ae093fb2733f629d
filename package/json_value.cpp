// Reading values of a parsed document: members, emptiness, display texts,
// numbers and counts.
#include "json.h"

#include "json_internal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace heliodex {

namespace {

// Answers questions about values of a parsed document without changing it: finding a member,
// testing for emptiness, and turning a value into text, a real or an integer. A missing member
// travels as a null pointer, which the readers here accept, so the result of member can be passed
// straight on. Texts holding decimal numbers go through read_decimal, which the parser also uses
// for numbers its own conversion cannot settle. The lookup hints in member are the one state kept
// between calls, separately for each thread.
std::string_view trim_blanks(std::string_view s) {
    const char* ws = " \t\n\r\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Drops white space around a text: the ASCII blanks and the other Unicode
// white-space characters (no-break space, ideographic space and the rest).
std::string_view trim_white_space(std::string_view s) {
    // Entries are whole UTF-8 sequences starting with a lead byte, so in valid text a match at the
    // end cannot be the tail of some other character.
    static constexpr std::string_view kWide[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80",
    };
    auto ascii = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // Each pass removes one character, so mixed runs of ASCII and wide blanks go too; the first
    // pass that removes nothing ends the loop.
    for (bool again = true; again && !s.empty();) {
        again = false;
        if (ascii(s.front())) {
            s.remove_prefix(1);
            again = true;
            continue;
        }
        for (std::string_view w : kWide) {
            if (s.substr(0, w.size()) == w) {
                s.remove_prefix(w.size());
                again = true;
                break;
            }
        }
    }
    for (bool again = true; again && !s.empty();) {
        again = false;
        if (ascii(s.back())) {
            s.remove_suffix(1);
            again = true;
            continue;
        }
        for (std::string_view w : kWide) {
            // The size test comes first because the unsigned subtraction would wrap for a shorter
            // text.
            if (s.size() >= w.size() && s.substr(s.size() - w.size()) == w) {
                s.remove_suffix(w.size());
                again = true;
                break;
            }
        }
    }
    return s;
}

}  // namespace

namespace json_internal {

// Checks the whole grammar by hand, then lets std::from_chars convert from `body`, past the sign,
// since it accepts no leading plus. The scan also keeps out words such as "inf", which from_chars
// would take.
std::optional<double> read_decimal(std::string_view s) {
    const size_t n = s.size();
    size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const size_t body = i;
    auto is_digit = [&](size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
    while (is_digit(i)) ++i;
    const size_t int_len = i - body;
    size_t frac_begin = i, frac_len = 0;
    if (i < n && s[i] == '.') {
        frac_begin = ++i;
        while (is_digit(i)) ++i;
        frac_len = i - frac_begin;
    }
    // "5." and ".5" pass; an empty text, a lone sign or a lone point stops here.
    if (int_len + frac_len == 0) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            exp_negative = s[i] == '-';
            ++i;
        }
        if (!is_digit(i)) return std::nullopt;
        // Digits past the limit are still consumed, so the end-of-text check below holds. The
        // stored value never exceeds 9,999,999,999.
        for (; is_digit(i); ++i) {
            // Saturates far beyond any exponent a double can reach.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (exp_negative) exponent = -exponent;
    }
    if (i != n) return std::nullopt;
    double value = 0.0;
    const auto res = std::from_chars(s.data() + body, s.data() + n, value, std::chars_format::general);
    // The same error code covers too large and too small, so the order of magnitude has to tell
    // them apart.
    if (res.ec == std::errc::result_out_of_range) {
        // Place of the first significant digit: the number is about 10^magnitude.
        std::int64_t magnitude = 0;
        size_t k = body;
        while (k < body + int_len && s[k] == '0') ++k;
        if (k < body + int_len) {
            // "1000e400" has four significant integer digits: 3 + 400 = 403, an infinity.
            magnitude = static_cast<std::int64_t>(body + int_len - k) - 1;
        } else {
            k = frac_begin;
            while (k < frac_begin + frac_len && s[k] == '0') ++k;
            if (k == frac_begin + frac_len) return negative ? -0.0 : 0.0;
            // "0.001e-400" has two zeros after the point: -3 - 400 = -403, a zero.
            magnitude = -static_cast<std::int64_t>(k - frac_begin) - 1;
        }
        // Clamp the digit count so that the sum cannot overflow.
        magnitude = std::clamp<std::int64_t>(magnitude, -4'000'000'000, 4'000'000'000) + exponent;
        // Doubles span roughly 1e-324 to 1e308, so a magnitude that failed to fit lies far from 0
        // and its sign is enough.
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    } else if (res.ec != std::errc() || res.ptr != s.data() + n) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace json_internal

using json_internal::read_decimal;

// A new RapidJSON document holds null, so it must be made an object before members can be looked
// up or added.
JsonDocPtr make_empty_object() {
    auto doc = std::make_shared<JsonDocument>();
    doc->SetObject();
    return doc;
}

// Requests the contiguous slots of the direct children, one address per 64 bytes: 200 bytes under
// a larger limit give offsets 0, 64, 128 and 192. Scalars and empty containers request nothing.
void prefetch_children(const JsonValue& v, std::size_t max_bytes) {
    const char* first = nullptr;
    std::size_t bytes = 0;
    if (v.IsObject() && v.MemberCount() > 0) {
        first = reinterpret_cast<const char*>(&*v.MemberBegin());
        bytes = v.MemberCount() * sizeof(*v.MemberBegin());
    } else if (v.IsArray() && !v.Empty()) {
        first = reinterpret_cast<const char*>(v.Begin());
        bytes = v.Size() * sizeof(JsonValue);
    }
    constexpr std::size_t kLine = 64;
    for (std::size_t at = 0; first && at < std::min(bytes, max_bytes); at += kLine) prefetch_for_read(first + at);
}

// The result points into the object itself, so it lasts only while the object is neither changed
// nor destroyed.
const JsonValue* member(const JsonValue* obj, std::string_view key) {
    if (!obj || !obj->IsObject()) return nullptr;
    const auto members = obj->MemberBegin();
    const rapidjson::SizeType count = obj->MemberCount();
    auto name_is = [&key](const JsonValue& name) {
        return std::string_view(name.GetString(), name.GetStringLength()) == key;
    };
    // Objects of one kind (the panels of a project) hold their members in one
    // order, so where a key was found the last time is tried first. A name
    // occurs once in an object (the parser merges repeated names, and members
    // are only added where their name is absent): a match there is the match.
    struct Hint {
        // Compared as an address and never read through, so a hint may outlive the key text it
        // came from.
        const char* key = nullptr;
        std::size_t size = 0;
        rapidjson::SizeType index = 0;
    };
    thread_local std::array<Hint, 64> hints;
    // Keys that share a slot overwrite each other's hint, which costs a scan but cannot give a
    // wrong member.
    Hint& hint = hints[((reinterpret_cast<std::uintptr_t>(key.data()) >> 3) ^ key.size()) % hints.size()];
    // The index check guards objects with fewer members than the last one, and the name comparison
    // confirms the guess even if other text now occupies the key's address.
    if (hint.key == key.data() && hint.size == key.size() && hint.index < count && name_is(members[hint.index].name)) {
        return &members[hint.index].value;
    }
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        if (name_is(members[i].name)) {
            hint = {key.data(), key.size(), i};
            return &members[i].value;
        }
    }
    return nullptr;
}

// Zero and false count as empty, but the text "0" does not.
bool is_empty(const JsonValue* v) {
    if (!v) return true;
    switch (v->GetType()) {
    case rapidjson::kNullType:
    case rapidjson::kFalseType: return true;
    case rapidjson::kTrueType: return false;
    case rapidjson::kStringType: return v->GetStringLength() == 0;
    case rapidjson::kArrayType: return v->Empty();
    case rapidjson::kObjectType: return v->ObjectEmpty();
    case rapidjson::kNumberType:
        if (v->IsInt64()) return v->GetInt64() == 0;
        if (v->IsUint64()) return v->GetUint64() == 0;
        return v->GetDouble() == 0.0;  // NaN is not equal to 0: non-empty
    }
    return false;
}

// Writes the shortest digits that read back as the same double. The scientific form comes first
// because its exponent selects the layout: 0.0001 stays fixed, 1e16 becomes "1e+16".
std::string format_real(double d) {
    // The literals a document writes them with, here as inside an array.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string s(buf, sci.ptr);
    const auto epos = s.find('e');
    const int exponent = std::stoi(s.substr(epos + 1));
    if (exponent < -4 || exponent >= 16) return s;  // "1e-05", "1.2345678901234568e+17"
    auto fix = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string f(buf, fix.ptr);
    // Keeps a whole real distinguishable from an integer: 100 becomes "100.0".
    if (f.find('.') == std::string::npos) f += ".0";
    return f;
}

// Strings come back without quotes or escapes; null and absent values give an empty text.
std::string display_text(const JsonValue* v) {
    if (!v || v->IsNull()) return {};
    switch (v->GetType()) {
    case rapidjson::kStringType: return {v->GetString(), v->GetStringLength()};
    case rapidjson::kNumberType: {
        if (v->IsInt64()) return std::to_string(v->GetInt64());
        if (v->IsUint64()) return std::to_string(v->GetUint64());
        return format_real(v->GetDouble());
    }
    default: return to_compact_json(*v);
    }
}

// The fallback also replaces 0 and false, since is_empty decides.
std::string text_or(const JsonValue* v, std::string_view fallback) {
    return is_empty(v) ? std::string(fallback) : display_text(v);
}

// " 2.5 " reads as 2.5, while booleans and the text "NaN" give nothing. The result can still be
// infinite or, from a number value, NaN.
std::optional<double> numeric_reading(const JsonValue* v) {
    if (!v) return std::nullopt;
    if (v->IsNumber()) return v->GetDouble();
    if (!v->IsString()) return std::nullopt;
    return read_decimal(trim_blanks({v->GetString(), v->GetStringLength()}));
}

// Numbers lose their fraction toward zero (-2.9 gives -2), but the text "2.9" is refused. An empty
// text is 0, whereas one of blanks alone is not empty and gives nothing.
std::optional<std::int64_t> integer_value(const JsonValue* v) {
    constexpr double kTwo63 = 9223372036854775808.0;
    if (is_empty(v)) return 0;
    if (v->IsTrue()) return 1;
    if (v->IsInt64()) return v->GetInt64();
    if (v->IsNumber()) {
        const double d = std::trunc(v->GetDouble());
        // Converting a double outside the int64 range is undefined, so the range is tested first.
        // 2^63 is exact as a double and already too large; -2^63 still fits.
        if (!std::isfinite(d) || d >= kTwo63 || d < -kTwo63) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (v->IsString()) {
        std::string_view s = trim_white_space({v->GetString(), v->GetStringLength()});
        bool negative = false;
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
            negative = s.front() == '-';
            s.remove_prefix(1);
        }
        // One sign at most: the digits must follow it directly.
        if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
        // Read unsigned because the magnitude of the smallest int64, 2^63, does not fit a signed
        // one.
        std::uint64_t magnitude = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude, 10);
        if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
        constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
        if (negative) {
            if (magnitude > kMaxMagnitude) return std::nullopt;
            // Negating 2^63 as a signed value would overflow, so the minimum is returned directly.
            return magnitude == kMaxMagnitude ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(magnitude);
        }
        if (magnitude >= kMaxMagnitude) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    // Non-empty arrays and objects end here.
    return std::nullopt;
}

}  // namespace heliodex
