// A small JSON writer that keeps member order and writes numbers the same way
// whatever the process locale is.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace heliodex::tools::sample {

// Appends JSON text to the caller's string, which has to outlive the writer. A stack of open
// containers holds each one's closing bracket, its layout and whether it is still empty;
// before_value reads the top of it to put the comma and line break ahead of a key or value. Inside
// an object a key call comes before each value, and each begin call is matched by end.
class JsonWriter {
public:
    // `dense` leaves out the blanks after commas and colons.
    explicit JsonWriter(std::string& out, bool dense = false) : out_(out), dense_(dense) {}

    void begin_object(bool compact = false) { open('{', '}', compact); }
    void begin_array(bool compact = false) { open('[', ']', compact); }
    void end() {
        // A container must be open here. It is popped before the line break, so the bracket gets
        // the indent of the enclosing level.
        const Frame f = stack_.back();
        stack_.pop_back();
        if (!f.empty && !f.compact) newline();
        out_ += f.close;
    }
    JsonWriter& key(std::string_view k) {
        before_value();
        quote(k);
        out_ += dense_ ? ":" : ": ";
        after_key_ = true;
        return *this;
    }
    void str(std::string_view s) {
        before_value();
        quote(s);
    }
    void num(double v, int decimals) {
        before_value();
        // JSON has no notation for NaN or infinity.
        if (!std::isfinite(v)) {
            out_ += "null";
            return;
        }
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        std::string text(buf, res.ptr);
        // Trailing zeros go, but one digit stays after the point: with 3 decimals, 2.500 becomes
        // 2.5 and 3.000 becomes 3.0.
        if (text.find('.') != std::string::npos) {
            while (text.size() > 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
        }
        // Has to follow the trimming: -0.001 with 2 decimals is first -0.00, then -0.0, and loses
        // its sign here.
        if (text == "-0" || text == "-0.0") text.erase(0, 1);
        out_ += text;
    }
    void integer(long long v) {
        before_value();
        out_ += std::to_string(v);
    }
    void boolean(bool v) {
        before_value();
        out_ += v ? "true" : "false";
    }
    void null() {
        before_value();
        out_ += "null";
    }
    // Convenience: key and value in one call.
    void kv(std::string_view k, std::string_view v) { key(k).str(v); }
    // Without this overload a string literal would be ambiguous between string_view and
    // std::string.
    void kv(std::string_view k, const char* v) { key(k).str(v); }
    void kv(std::string_view k, const std::string& v) { key(k).str(v); }
    void kv_int(std::string_view k, long long v) { key(k).integer(v); }
    void kv_num(std::string_view k, double v, int decimals) { key(k).num(v, decimals); }

private:
    struct Frame {
        char close;
        bool compact;
        bool empty;
    };
    void open(char c, char close, bool compact) {
        before_value();
        out_ += c;
        // Compactness is inherited, as a nested line break would split the parent's single line.
        const bool parent_compact = !stack_.empty() && stack_.back().compact;
        stack_.push_back({close, compact || parent_compact, true});
    }
    void newline() {
        out_ += '\n';
        out_.append(stack_.size() * 2, ' ');
    }
    void before_value() {
        // key has already written the separator for this value.
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (stack_.empty()) return;
        Frame& f = stack_.back();
        if (!f.empty) out_ += f.compact && !dense_ ? ", " : ",";
        if (!f.compact) newline();
        f.empty = false;
    }
    void quote(std::string_view s) {
        out_ += '"';
        for (const char ch : s) {
            // Where char is signed, UTF-8 bytes from 0x80 up would be negative and wrongly pass
            // the control character test below.
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out_ += buf;
                } else {
                    out_ += ch;
                }
            }
        }
        out_ += '"';
    }

    std::string& out_;
    bool dense_ = false;
    std::vector<Frame> stack_;
    bool after_key_ = false;
};

}  // namespace heliodex::tools::sample
