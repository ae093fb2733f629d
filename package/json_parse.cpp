// Parsing JSON text into documents: the checks before a parse, the parse in
// place or over a view, numbers too long for the parser, repeated member
// names and the nesting limit.
#include "json.h"

#include "document_budget.h"
#include "errors.h"
#include "json_fast_path.h"
#include "json_internal.h"

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace heliodex {

using json_internal::DocumentBuilder;
using json_internal::name_of;
using json_internal::ProjectFactsBuilder;
using json_internal::read_decimal;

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
    case kParseErrorTermination: return "nieprawidłowa liczba";  // only the number check stops the parser
    default: return "błąd składni";  // kParseErrorUnspecificSyntaxError and any later code
    }
}

// Resolves repeated member names in one object: the first position is kept
// and the last value wins. Small objects (the usual panel record) are
// scanned directly; larger ones use a hash map.
// `first_index` is scratch space reused from one object to the next.
void merge_duplicate_members(JsonValue& obj, std::vector<rapidjson::SizeType>& first_index) {
    const rapidjson::SizeType n = obj.MemberCount();
    if (n < 2) return;
    auto* members = &*obj.MemberBegin();
    first_index.resize(n);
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
    // Close the gaps of the later occurrences in one pass and drop the tail at
    // once: erasing them one by one shifts the rest each time, which made an
    // object with many repeated names take quadratic time.
    rapidjson::SizeType kept = 0;
    for (rapidjson::SizeType i = 0; i < n; ++i) {
        if (first_index[i] != i) continue;
        if (kept != i) {
            members[kept].name = members[i].name;  // moves
            members[kept].value = members[i].value;
        }
        ++kept;
    }
    obj.EraseMember(obj.MemberBegin() + kept, obj.MemberEnd());
}

// Walks the document without recursion (hostile input may nest deeply).
void post_process(JsonValue& root, std::string_view what) {
    struct Item {
        JsonValue* v;
        int depth;
    };
    std::vector<Item> stack{{&root, 0}};
    std::vector<rapidjson::SizeType> scratch;
    while (!stack.empty()) {
        Item it = stack.back();
        stack.pop_back();
        if (it.depth > kMaxDepth) {
            throw JsonError("Nieprawidłowy JSON (" + std::string(what) + "): zbyt głębokie zagnieżdżenie danych.");
        }
        if (it.v->IsObject()) {
            merge_duplicate_members(*it.v, scratch);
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

// A byte stream over text that the parser may overwrite: texts are decoded
// in place (their escapes undone over their own bytes) instead of being
// gathered on the parser's stack first, which for a text of hundreds of
// megabytes held a third copy of it. Bounded by the text's size, not by a
// zero byte: the text holds none (see parse_json).
struct InsituStream {
    using Ch = char;
    InsituStream(char* text, std::size_t size) : src_(text), dst_(nullptr), begin_(text), end_(text + size), size_(size) {}
    Ch Peek() const { return src_ == end_ ? '\0' : *src_; }
    Ch Take() { return src_ == end_ ? '\0' : *src_++; }
    std::size_t Tell() const { return static_cast<std::size_t>(src_ - begin_); }
    Ch* PutBegin() { return dst_ = src_; }
    void Put(Ch c) { *dst_++ = c; }
    std::size_t PutEnd(Ch* begin) { return static_cast<std::size_t>(dst_ - begin); }
    void Flush() {}
    Ch* Push(std::size_t count) {
        Ch* begin = dst_;
        dst_ += count;
        return begin;
    }
    void Pop(std::size_t count) { dst_ -= count; }

    Ch* src_;
    Ch* dst_;
    Ch* begin_;
    Ch* end_;
    std::size_t size_;
};

}  // namespace
}  // namespace heliodex

// The parser works on a copy of the stream and hands its place back at the
// end of each value, as for its own streams; it reads numbers read in place
// from the place the stream it was given still has.
template <>
struct rapidjson::StreamTraits<heliodex::InsituStream> {
    enum { copyOptimization = 1 };
};

namespace heliodex {
namespace {

constexpr unsigned kParseFlags = rapidjson::kParseNanAndInfFlag | rapidjson::kParseValidateEncodingFlag |
                                 rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;

// RapidJSON refuses as "too big" numbers whose digits or exponent it cannot
// hold while it scans, although they are valid JSON. Such number tokens are
// replaced by a short text of the same value (the value is read here
// exactly), and `shifts` records where the text moved so that a later
// failure can still name its byte in the original text.
struct Rewritten {
    std::string text;
    std::vector<std::pair<size_t, std::ptrdiff_t>> shifts;  // (offset in text, original - rewritten) from there on
    size_t original_offset(size_t offset) const {
        std::ptrdiff_t shift = 0;
        for (const auto& [at, s] : shifts) {
            if (at > offset) break;
            shift = s;
        }
        return static_cast<size_t>(static_cast<std::ptrdiff_t>(offset) + shift);
    }
};

Rewritten shorten_long_numbers(std::string_view in) {
    Rewritten out;
    out.text.reserve(in.size());
    const size_t n = in.size();
    auto is_digit = [&](size_t k) { return k < n && in[k] >= '0' && in[k] <= '9'; };
    size_t i = 0;
    while (i < n) {
        const char c = in[i];
        if (c == '"') {
            size_t j = i + 1;
            while (j < n && in[j] != '"') j += in[j] == '\\' ? 2 : 1;
            j = std::min(n, j + 1);
            out.text.append(in.substr(i, j - i));
            i = j;
            continue;
        }
        if (c != '-' && !is_digit(i)) {
            out.text += c;
            ++i;
            continue;
        }
        // A number token: -?digits(.digits)?([eE][+-]?digits)?
        size_t j = i + (c == '-' ? 1 : 0);
        const size_t int_begin = j;
        while (is_digit(j)) ++j;
        const size_t int_len = j - int_begin;
        if (int_len == 0) {
            out.text += c;
            ++i;
            continue;
        }
        if (j < n && in[j] == '.' && is_digit(j + 1)) {
            ++j;
            while (is_digit(j)) ++j;
        }
        size_t exp_digits = 0;
        bool exp_negative = false;
        if (j < n && (in[j] == 'e' || in[j] == 'E')) {
            size_t k = j + 1;
            if (k < n && (in[k] == '+' || in[k] == '-')) exp_negative = in[k++] == '-';
            const size_t d0 = k;
            while (is_digit(k)) ++k;
            if (k > d0) {
                exp_digits = k - d0;
                j = k;
            }
        }
        const std::string_view token = in.substr(i, j - i);
        const bool risky = int_len > 300 || (exp_digits >= 3 && !exp_negative);
        const auto value = risky ? read_decimal(token) : std::nullopt;
        if (!value) {
            out.text.append(token);
        } else {
            std::string replacement;
            if (std::isinf(*value)) {
                replacement = *value > 0 ? "Infinity" : "-Infinity";
            } else {
                char buf[64];
                auto res = std::to_chars(buf, buf + sizeof buf, *value, std::chars_format::scientific);
                replacement.assign(buf, res.ptr);
            }
            out.text += replacement;
            const std::ptrdiff_t before = out.shifts.empty() ? 0 : out.shifts.back().second;
            out.shifts.emplace_back(out.text.size(), before + static_cast<std::ptrdiff_t>(token.size()) -
                                                         static_cast<std::ptrdiff_t>(replacement.size()));
        }
        i = j;
    }
    return out;
}

// One parse of `text` into `doc`; the result names the failure, if any.
// Texts are copied into the document even when they were decoded in place:
// a value copied into another document keeps referring to texts it does not
// own, which would then live only as long as the text parsed.
template <unsigned Flags, class Stream, class Builder>
rapidjson::ParseResult parse_with(JsonDocument& doc, Stream& stream, Builder&& make_builder) {
    rapidjson::ParseResult result;
    auto generate = [&](JsonDocument& handler) {
        auto builder = make_builder(handler, stream);
        rapidjson::Reader reader;
        result = reader.Parse<Flags>(stream, builder);
        return !result.IsError();
    };
    doc.Populate(generate);
    return result;
}

template <unsigned Flags, class Stream>
rapidjson::ParseResult parse_stream(JsonDocument& doc, Stream& stream, ProjectFacts* facts,
                                    const ParseProgressFn& progress, PanelPlaces places) {
    if (facts) {
        return parse_with<Flags>(doc, stream, [&](JsonDocument& h, const Stream& s) {
            return ProjectFactsBuilder<Stream>(h, *facts, s, progress, places);
        });
    }
    return parse_with<Flags>(doc, stream, [](JsonDocument& h, const Stream&) { return DocumentBuilder(h); });
}

// `text` read as it is. A plain byte stream: the encoded stream RapidJSON
// uses by default skips a (even partial) byte-order mark, which a document
// may not have.
rapidjson::ParseResult parse_into(JsonDocument& doc, std::string_view text, ProjectFacts* facts,
                                  const ParseProgressFn& progress, PanelPlaces places) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    return parse_stream<kParseFlags>(doc, stream, facts, progress, places);
}

// `text` read in place: its bytes are overwritten.
rapidjson::ParseResult parse_into(JsonDocument& doc, std::string& text, ProjectFacts* facts,
                                  const ParseProgressFn& progress, PanelPlaces places) {
    InsituStream stream(text.data(), text.size());
    return parse_stream<kParseFlags | rapidjson::kParseInsituFlag>(doc, stream, facts, progress, places);
}

}  // namespace

bool begins_with_byte_order_mark(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF"; }

std::string_view without_byte_order_mark(std::string_view text) {
    return begins_with_byte_order_mark(text) ? text.substr(3) : text;
}

namespace {

// The checks before a parse and the parse itself. `text` is a view (read as
// it is) or a string of the caller's (read in place, its bytes overwritten);
// `again` gives the text anew when a parse in place must be repeated.
template <class Text>
JsonDocPtr parse_checked(Text& text, std::string_view what, ProjectFacts* facts, const ParseProgressFn& progress,
                         const std::function<std::string()>& again, PanelPlaces places = PanelPlaces::Kept) {
    auto fail = [&](std::string_view reason, size_t offset) {
        throw JsonError("Nieprawidłowy JSON (" + std::string(what) + "): " + std::string(reason) + " (bajt " +
                        std::to_string(offset) + ").");
    };
    {
        const std::string_view view(text);
        if (begins_with_byte_order_mark(view)) {
            throw JsonError("Nieprawidłowy JSON (" + std::string(what) +
                            "): dokument zaczyna się znacznikiem kolejności bajtów (BOM).");
        }
        // No valid document holds a zero byte (texts must escape it), and the
        // parser would take one for the end of the document.
        if (const auto nul = view.find('\0'); nul != std::string_view::npos) {
            fail("niedozwolony bajt zerowy", nul);
        }
    }
    // A document is held whole as parsed values: one too large for that is
    // refused before the parse builds any of them.
    if (text.size() > MAX_DOCUMENT_BYTES) {
        throw FormatError(document_too_large_text(std::string(what), text.size(), MAX_DOCUMENT_BYTES));
    }
    if (!json_values_within(text, MAX_DOCUMENT_VALUES)) {
        throw FormatError(document_too_many_values_text(std::string(what), MAX_DOCUMENT_VALUES));
    }
    auto doc = std::make_shared<JsonDocument>();
    rapidjson::ParseResult result = parse_into(*doc, text, facts, progress, places);
    if (result.Code() == rapidjson::kParseErrorNumberTooBig) {
        // A text read in place has been overwritten by the texts decoded in
        // it up to the failure: the rewrite reads it anew.
        std::string fresh;
        std::string_view original(text);
        if constexpr (std::is_same_v<Text, std::string>) {
            fresh = again();
            original = fresh;
        }
        Rewritten shorter = shorten_long_numbers(original);
        fresh.clear();
        fresh.shrink_to_fit();
        doc = std::make_shared<JsonDocument>();
        result = parse_into(*doc, shorter.text, facts, progress, places);
        if (result.IsError()) result.Set(result.Code(), shorter.original_offset(result.Offset()));
    }
    if (result.IsError()) {
        fail(parse_error_text(result.Code()), result.Offset());
    }
    post_process(*doc, what);
    return doc;
}

}  // namespace

JsonDocPtr parse_json(std::string_view text, std::string_view what) { return parse_json(text, what, nullptr); }

JsonDocPtr parse_json(std::string_view text, std::string_view what, ProjectFacts* facts,
                      const ParseProgressFn& progress) {
    return parse_checked(text, what, facts, progress, {});
}

JsonDocPtr parse_json_in_place(std::string& text, std::string_view what, ProjectFacts* facts,
                               const ParseProgressFn& progress, const std::function<std::string()>& again,
                               PanelPlaces places) {
    return parse_checked(text, what, facts, progress, again, places);
}

}  // namespace heliodex
