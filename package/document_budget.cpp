#include "document_budget.h"

#include <cstring>

namespace heliodex {

namespace {

// Megabytes (kilobytes below one), rounded up: a document just over the
// bound never reads as equal to it.
std::string size_text(std::uint64_t bytes) {
    if (bytes < (1u << 20)) return std::to_string((bytes + 1023) >> 10) + " kB";
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// 40000000 as 40 000 000.
std::string grouped(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

// What a byte of JSON text starts, outside texts: 1 a number or literal
// (and continues one), 2 an array or object, 3 a text.
struct ByteKinds {
    unsigned char kind[256] = {};
    constexpr ByteKinds() {
        for (int c = '0'; c <= '9'; ++c) kind[c] = 1;
        for (int c = 'a'; c <= 'z'; ++c) kind[c] = 1;
        for (int c = 'A'; c <= 'Z'; ++c) kind[c] = 1;
        kind[int('-')] = kind[int('+')] = kind[int('.')] = 1;
        kind[int('{')] = kind[int('[')] = 2;
        kind[int('"')] = 3;
    }
};
constexpr ByteKinds kKinds;

}  // namespace

std::string document_too_large_text(const std::string& what, std::uint64_t bytes, std::uint64_t limit) {
    return "Pakiet odrzucony: plik " + what + " ma " + size_text(bytes) + ", a dokument może mieć najwyżej " +
           size_text(limit) + ".";
}

std::string document_too_many_values_text(const std::string& what, std::uint64_t limit) {
    return "Pakiet odrzucony: plik " + what + " zawiera ponad " + grouped(limit) +
           " wartości JSON, a dokument może ich mieć najwyżej " + grouped(limit) + ".";
}

bool json_values_within(std::string_view text, std::uint64_t limit) {
    // Every value takes at least one byte and a separator.
    if (text.size() / 2 < limit) return true;
    const char* p = text.data();
    const char* const end = p + text.size();
    std::uint64_t values = 0;
    while (p < end) {
        const unsigned char kind = kKinds.kind[static_cast<unsigned char>(*p)];
        if (kind == 0) {
            ++p;
            continue;
        }
        if (kind == 3) {
            // A text (or a member name, which costs as much): to its closing
            // quote, one not escaped by an odd run of backslashes.
            const char* q = p + 1;
            for (;;) {
                q = static_cast<const char*>(std::memchr(q, '"', std::size_t(end - q)));
                if (!q) return ++values <= limit;
                const char* b = q;
                while (b > p + 1 && b[-1] == '\\') --b;
                if ((q - b) % 2 == 0) break;
                ++q;
            }
            p = q + 1;
        } else if (kind == 2) {
            ++p;
        } else {
            // A number or a literal, to its end.
            ++p;
            while (p < end && kKinds.kind[static_cast<unsigned char>(*p)] == 1) ++p;
        }
        if (++values > limit) return false;
    }
    return true;
}

}  // namespace heliodex
