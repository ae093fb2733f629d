// Writing documents as JSON text, indented or compact.
#include "json.h"

#include "json_internal.h"

#include <string>

namespace heliodex {

using json_internal::name_of;

namespace {

void write_string(std::string& out, std::string_view s) {
    out += '"';
    // Bytes are taken as unsigned, so UTF-8 bytes from 0x80 up go to the output as they are; a
    // signed char would be negative there and fall into the escape branch below.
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
    // Integers are written from their integer form, as a double would lose digits above 2^53. The
    // unsigned branch gets only what does not fit int64.
    if (v.IsInt64()) {
        out += std::to_string(v.GetInt64());
    } else if (v.IsUint64()) {
        out += std::to_string(v.GetUint64());
    } else {
        out += format_real(v.GetDouble());
    }
}

void write_value(std::string& out, const JsonValue& v, int indent, int level, std::string_view eol) {
    auto newline = [&](int lvl) {
        // A negative indent means compact output: no line break and no spaces, whatever the level.
        // With indent 2, an element at level 2 starts after `eol` and four spaces.
        if (indent < 0) return;
        out += eol;
        out.append(static_cast<size_t>(lvl) * static_cast<size_t>(indent), ' ');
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
            // Compact output keeps a space after the comma, as in [1, 2]; indented output omits
            // it, since it would trail at the end of the line.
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

std::string to_pretty_json(const JsonValue& v, std::string_view eol) {
    std::string out;
    write_value(out, v, 2, 0, eol);
    return out;
}

std::string to_compact_json(const JsonValue& v) {
    std::string out;
    // The end-of-line text is not used here, because the negative indent returns before it is
    // appended.
    write_value(out, v, -1, 0, "");
    return out;
}

}  // namespace heliodex
