#include "json.h"

#include "errors.h"
#include "paths.h"

#include <rapidjson/error/error.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <regex>
#include <unordered_map>
#include <vector>

namespace heliodex {

namespace {

// Deeper nesting than this is refused: every reader of the viewer would walk
// such a document recursively, and no real package comes anywhere near it.
constexpr int kMaxDepth = 512;

std::string_view parse_error_text(rapidjson::ParseErrorCode code) {
    using namespace rapidjson;
    switch (code) {
    case kParseErrorDocumentEmpty: return "dokument jest pusty";
    case kParseErrorDocumentRootNotSingular: return "po wartości głównej występują dalsze znaki";
    case kParseErrorValueInvalid: return "nieprawidłowa wartość";
    case kParseErrorObjectMissName: return "brak nazwy pola obiektu";
    case kParseErrorObjectMissColon: return "brak dwukropka po nazwie pola";
    case kParseErrorObjectMissCommaOrCurlyBracket: return "brak przecinka lub nawiasu } w obiekcie";
    case kParseErrorArrayMissCommaOrSquareBracket: return "brak przecinka lub nawiasu ] w tablicy";
    case kParseErrorStringUnicodeEscapeInvalidHex: return "nieprawidłowa sekwencja \\u w tekście";
    case kParseErrorStringUnicodeSurrogateInvalid: return "nieprawidłowa para zastępcza w tekście";
    case kParseErrorStringEscapeInvalid: return "nieprawidłowa sekwencja ucieczki w tekście";
    case kParseErrorStringMissQuotationMark: return "brak cudzysłowu zamykającego tekst";
    case kParseErrorStringInvalidEncoding: return "tekst nie jest poprawnym UTF-8";
    case kParseErrorNumberTooBig: return "liczba jest zbyt duża";
    case kParseErrorNumberMissFraction: return "brak cyfr po kropce dziesiętnej";
    case kParseErrorNumberMissExponent: return "brak cyfr wykładnika";
    case kParseErrorTermination: return "przerwano analizę";
    case kParseErrorUnspecificSyntaxError: return "błąd składni";
    default: return "błąd składni";
    }
}

std::string_view name_of(const JsonValue& name) { return {name.GetString(), name.GetStringLength()}; }

// Resolves repeated member names in one object: the first position is kept
// and the last value wins. Small objects (the usual panel record) are
// scanned directly; larger ones use a hash map.
void merge_duplicate_members(JsonValue& obj) {
    const rapidjson::SizeType n = obj.MemberCount();
    if (n < 2) return;
    auto* members = &*obj.MemberBegin();
    std::vector<rapidjson::SizeType> first_index(n);
    bool any = false;
    if (n <= 24) {
        for (rapidjson::SizeType i = 0; i < n; ++i) {
            first_index[i] = i;
            for (rapidjson::SizeType j = 0; j < i; ++j) {
                if (first_index[j] == j && name_of(members[j].name) == name_of(members[i].name)) {
                    first_index[i] = j;
                    any = true;
                    break;
                }
            }
        }
    } else {
        std::unordered_map<std::string_view, rapidjson::SizeType> seen;
        seen.reserve(n);
        for (rapidjson::SizeType i = 0; i < n; ++i) {
            auto [it, inserted] = seen.emplace(name_of(members[i].name), i);
            first_index[i] = it->second;
            if (!inserted) any = true;
        }
    }
    if (!any) return;
    for (rapidjson::SizeType i = 0; i < n; ++i) {
        if (first_index[i] != i) members[first_index[i]].value = members[i].value;  // move
    }
    // Drop the later occurrences, from the back so that indices stay valid.
    for (rapidjson::SizeType i = n; i-- > 0;) {
        if (first_index[i] != i) obj.EraseMember(obj.MemberBegin() + i);
    }
}

// Walks the document without recursion (hostile input may nest deeply).
void post_process(JsonValue& root, std::string_view what) {
    struct Item {
        JsonValue* v;
        int depth;
    };
    std::vector<Item> stack{{&root, 0}};
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.depth > kMaxDepth) {
            throw JsonError("Nieprawidłowy JSON (" + std::string(what) + "): zbyt głębokie zagnieżdżenie danych.");
        }
        if (it.v->IsObject()) {
            merge_duplicate_members(*it.v);
            for (auto& m : it.v->GetObject()) {
                if (m.value.IsObject() || m.value.IsArray()) stack.push_back({&m.value, it.depth + 1});
            }
        } else if (it.v->IsArray()) {
            for (auto& e : it.v->GetArray()) {
                if (e.IsObject() || e.IsArray()) stack.push_back({&e, it.depth + 1});
            }
        }
    }
}

std::string_view trim_blanks(std::string_view s) {
    const char* ws = " \t\n\r\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

void write_string(std::string& out, std::string_view s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void write_number(std::string& out, const JsonValue& v) {
    if (v.IsInt64()) {
        out += std::to_string(v.GetInt64());
    } else if (v.IsUint64()) {
        out += std::to_string(v.GetUint64());
    } else {
        const double d = v.GetDouble();
        if (std::isnan(d)) out += "NaN";
        else if (std::isinf(d)) out += d > 0 ? "Infinity" : "-Infinity";
        else out += format_real(d);
    }
}

void write_value(std::string& out, const JsonValue& v, int indent, int level, std::string_view eol) {
    auto newline = [&](int lvl) {
        if (indent < 0) return;
        out += eol;
        out.append(static_cast<size_t>(lvl * indent), ' ');
    };
    switch (v.GetType()) {
    case rapidjson::kNullType: out += "null"; break;
    case rapidjson::kFalseType: out += "false"; break;
    case rapidjson::kTrueType: out += "true"; break;
    case rapidjson::kStringType: write_string(out, {v.GetString(), v.GetStringLength()}); break;
    case rapidjson::kNumberType: write_number(out, v); break;
    case rapidjson::kArrayType: {
        if (v.Empty()) { out += "[]"; break; }
        out += '[';
        bool first = true;
        for (const auto& e : v.GetArray()) {
            if (!first) out += indent < 0 ? ", " : ",";
            first = false;
            newline(level + 1);
            write_value(out, e, indent, level + 1, eol);
        }
        newline(level);
        out += ']';
        break;
    }
    case rapidjson::kObjectType: {
        if (v.ObjectEmpty()) { out += "{}"; break; }
        out += '{';
        bool first = true;
        for (const auto& m : v.GetObject()) {
            if (!first) out += indent < 0 ? ", " : ",";
            first = false;
            newline(level + 1);
            write_string(out, name_of(m.name));
            out += ": ";
            write_value(out, m.value, indent, level + 1, eol);
        }
        newline(level);
        out += '}';
        break;
    }
    }
}

}  // namespace

JsonDocPtr make_empty_object() {
    auto doc = std::make_shared<JsonDocument>();
    doc->SetObject();
    return doc;
}

JsonDocPtr parse_json(std::string_view text, std::string_view what) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        throw JsonError("Nieprawidłowy JSON (" + std::string(what) +
                        "): dokument zaczyna się znacznikiem kolejności bajtów (BOM).");
    }
    auto doc = std::make_shared<JsonDocument>();
    constexpr unsigned kFlags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag;
    doc->Parse<kFlags>(text.data(), text.size());
    if (doc->HasParseError()) {
        throw JsonError("Nieprawidłowy JSON (" + std::string(what) + "): " +
                        std::string(parse_error_text(doc->GetParseError())) + " (bajt " +
                        std::to_string(doc->GetErrorOffset()) + ").");
    }
    post_process(*doc, what);
    return doc;
}

const JsonValue* member(const JsonValue* obj, std::string_view key) {
    if (!obj || !obj->IsObject()) return nullptr;
    auto it = obj->FindMember(JsonValue(rapidjson::StringRef(key.data(), key.size())));
    if (it == obj->MemberEnd()) return nullptr;
    return &it->value;
}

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

std::string format_real(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string s(buf, sci.ptr);
    const auto epos = s.find('e');
    const int exponent = std::stoi(s.substr(epos + 1));
    if (exponent < -4 || exponent >= 16) return s;  // "1e-05", "1.2345678901234568e+17"
    auto fix = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    std::string f(buf, fix.ptr);
    if (f.find('.') == std::string::npos) f += ".0";
    return f;
}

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

std::string text_or(const JsonValue* v, std::string_view fallback) {
    return is_empty(v) ? std::string(fallback) : display_text(v);
}

std::optional<double> numeric_reading(const JsonValue* v) {
    if (!v) return std::nullopt;
    if (v->IsNumber()) return v->GetDouble();
    if (!v->IsString()) return std::nullopt;
    std::string_view s = trim_blanks({v->GetString(), v->GetStringLength()});
    static const std::regex number(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    if (s.empty() || !std::regex_match(s.begin(), s.end(), number)) return std::nullopt;
    bool negative = s.front() == '-';
    if (s.front() == '+' || s.front() == '-') s.remove_prefix(1);
    double value = 0.0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small gives zero, as a C reader would.
        const auto e = s.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && s.substr(e + 1).front() == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> integer_value(const JsonValue* v) {
    if (is_empty(v)) return 0;
    if (v->IsTrue()) return 1;
    if (v->IsInt64()) return v->GetInt64();
    if (v->IsNumber()) {
        const double d = v->GetDouble();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (v->IsString()) {
        std::string_view s = trim_blanks({v->GetString(), v->GetStringLength()});
        if (s.empty()) return std::nullopt;
        bool negative = false;
        if (s.front() == '+' || s.front() == '-') {
            negative = s.front() == '-';
            s.remove_prefix(1);
        }
        if (s.empty()) return std::nullopt;
        std::int64_t value = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), value, 10);
        if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
        return negative ? -value : value;
    }
    return std::nullopt;
}

bool array_at_least(const JsonValue* v, rapidjson::SizeType n) { return v && v->IsArray() && v->Size() >= n; }

std::string to_pretty_json(const JsonValue& v, std::string_view eol) {
    std::string out;
    write_value(out, v, 2, 0, eol);
    return out;
}

std::string to_compact_json(const JsonValue& v) {
    std::string out;
    write_value(out, v, -1, 0, "");
    return out;
}

std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("Nie można otworzyć pliku: " + path_to_utf8(path));
    std::string data;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size > 0) {
        data.resize(static_cast<size_t>(size));
        in.seekg(0);
        in.read(data.data(), size);
    }
    if (!in) throw FileError("Nie można odczytać pliku: " + path_to_utf8(path));
    return data;
}

}  // namespace heliodex
