#include "json.h"

#include "document_budget.h"
#include "errors.h"
#include "paths.h"

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <type_traits>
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
    case kParseErrorTermination: return "nieprawidłowa liczba";  // only the number check stops the parser
    case kParseErrorUnspecificSyntaxError: return "błąd składni";
    default: return "błąd składni";
    }
}

std::string_view name_of(const JsonValue& name) { return {name.GetString(), name.GetStringLength()}; }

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

// Reads a decimal number that fills `s` exactly: an optional sign, digits
// with an optional decimal point (at least one digit on either side), an
// optional exponent. The value is the nearest double whatever the length of
// the text; beyond the range it is an infinity, below it a zero. The sign of
// the exponent does not decide which: "0.000…01" is tiny, "1000…0e-10" huge.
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
        for (; is_digit(i); ++i) {
            // Saturates far beyond any exponent a double can reach.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (exp_negative) exponent = -exponent;
    }
    if (i != n) return std::nullopt;
    double value = 0.0;
    const auto res = std::from_chars(s.data() + body, s.data() + n, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Place of the first significant digit: the number is about 10^magnitude.
        std::int64_t magnitude = 0;
        size_t k = body;
        while (k < body + int_len && s[k] == '0') ++k;
        if (k < body + int_len) {
            magnitude = static_cast<std::int64_t>(body + int_len - k) - 1;
        } else {
            k = frac_begin;
            while (k < frac_begin + frac_len && s[k] == '0') ++k;
            if (k == frac_begin + frac_len) return negative ? -0.0 : 0.0;
            magnitude = -static_cast<std::int64_t>(k - frac_begin) - 1;
        }
        // Clamp the digit count so that the sum cannot overflow.
        magnitude = std::clamp<std::int64_t>(magnitude, -4'000'000'000, 4'000'000'000) + exponent;
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    } else if (res.ec != std::errc() || res.ptr != s.data() + n) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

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

// The document builder that also finds out, on the way, which panel records
// of a project document do not have their temperatures in the normal form
// (see ProjectFacts). Only the first levels are followed: the root object,
// its `panels` array, the records and their `temperature` objects.
// It also tells `progress` now and then how much of `stream` has been read.
template <class Stream>
class ProjectFactsBuilder : public DocumentBuilder {
public:
    ProjectFactsBuilder(JsonDocument& doc, ProjectFacts& facts, const Stream& stream,
                        const ParseProgressFn& progress)
        : DocumentBuilder(doc), facts_(facts), stream_(stream), progress_(progress) {
        facts_ = ProjectFacts{};
        facts_.complete = true;
    }

    bool Null() {
        if (dropped()) return true;
        scalar(true);
        return DocumentBuilder::Null();
    }
    bool Bool(bool b) {
        if (dropped()) return true;
        scalar(false);
        return DocumentBuilder::Bool(b);
    }
    bool String(const char* s, rapidjson::SizeType len, bool copy) {
        if (dropped()) return true;
        scalar(false);
        return DocumentBuilder::String(s, len, copy);
    }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool copy) {
        if (dropped()) return true;
        scalar(false);
        return DocumentBuilder::RawNumber(s, len, copy);
    }
    bool Key(const char* s, rapidjson::SizeType len, bool copy) {
        tick();
        if (skip_depth_ > 0) return true;
        const std::string_view key(s, len);
        pending_ = Pending::None;
        switch (levels_.empty() ? Level::Other : levels_.back()) {
        case Level::Root:
            if (key == "panels") {
                // A repeated `panels` is merged later, which is not followed here.
                if (++root_panels_ > 1) facts_.complete = false;
                pending_ = Pending::Panels;
            }
            break;
        case Level::Record:
            if (key == "temperature") count(record_temperatures_, Pending::Temperature);
            else if (key == "polygon_2d" || key == "polygon_3d") pending_ = Pending::Outline;
            break;
        case Level::Temperature:
            if (key == "reference_c") count(reference_, Pending::Reference);
            else if (key == "delta_reference_c") count(delta_, Pending::Delta);
            break;
        default: break;
        }
        return DocumentBuilder::Key(s, len, copy);
    }
    bool StartObject() {
        if (dropped(true)) return true;
        Level level = Level::Other;
        if (levels_.empty()) {
            level = Level::Root;
        } else if (levels_.back() == Level::Panels) {
            level = Level::Record;
            record_ = records_++;
            record_temperatures_ = 0;
            needs_ = false;
        } else if (levels_.back() == Level::Record && pending_ == Pending::Temperature) {
            level = Level::Temperature;
            reference_ = delta_ = 0;
        }
        levels_.push_back(level);
        pending_ = Pending::None;
        return DocumentBuilder::StartObject();
    }
    bool EndObject(rapidjson::SizeType n) {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        const Level level = levels_.back();
        levels_.pop_back();
        // A temperature object without both members is given them.
        if (level == Level::Temperature && (reference_ != 1 || delta_ != 1)) needs_ = true;
        // So is a record without one temperature object.
        if (level == Level::Record && (needs_ || record_temperatures_ != 1)) {
            facts_.records_to_normalize.push_back(record_);
        }
        pending_ = Pending::None;
        return DocumentBuilder::EndObject(n);
    }
    bool StartArray() {
        if (dropped(true)) return true;
        Level level = Level::Other;
        if (!levels_.empty() && levels_.back() == Level::Root && pending_ == Pending::Panels) level = Level::Panels;
        if (!levels_.empty() && levels_.back() == Level::Panels) ++records_;  // an element, though no record
        // A temperature that is not an object is made one.
        if (!levels_.empty() && levels_.back() == Level::Record && pending_ == Pending::Temperature) needs_ = true;
        if (!levels_.empty() && levels_.back() == Level::Record && pending_ == Pending::Outline) {
            level = Level::Outline;
            outline_entries_ = 0;
        }
        levels_.push_back(level);
        pending_ = Pending::None;
        return DocumentBuilder::StartArray();
    }
    bool EndArray(rapidjson::SizeType n) {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        if (levels_.back() == Level::Outline) n = outline_entries_;
        levels_.pop_back();
        pending_ = Pending::None;
        return DocumentBuilder::EndArray(n);
    }

private:
    enum class Level : std::uint8_t { Other, Root, Panels, Record, Temperature, Outline };
    enum class Pending : std::uint8_t { None, Panels, Temperature, Reference, Delta, Outline };

    // True when the value starting with this event is left out of the
    // document: it lies inside a value being left out, or it is an entry of
    // an outline past the first MAX_OUTLINE_POINTS + 1 (see json.h). Counts
    // the entries of an outline that are kept. `opens` tells that the event
    // starts an object or an array, whose end events are then left out too.
    bool dropped(bool opens = false) {
        if (skip_depth_ > 0) {
            if (opens) ++skip_depth_;
            tick();
            return true;
        }
        if (levels_.empty() || levels_.back() != Level::Outline) return false;
        if (outline_entries_ > MAX_OUTLINE_POINTS) {
            if (opens) skip_depth_ = 1;
            tick();
            return true;
        }
        ++outline_entries_;
        return false;
    }

    // A member followed here. A name repeated in one object is merged later,
    // which is not followed here: the record is normalised as a whole.
    void count(int& seen, Pending next) {
        if (++seen > 1) needs_ = true;
        pending_ = next;
    }
    // Every so many events, the share of the text read so far.
    void tick() {
        if (--until_report_ > 0) return;
        until_report_ = kEventsPerReport;
        if (progress_ && stream_.size_ > 0) progress_(double(stream_.Tell()) / double(stream_.size_));
    }
    static constexpr int kEventsPerReport = 1 << 16;

    // A value that is no object or array, for the member named last.
    void scalar(bool null) {
        tick();
        if (!levels_.empty() && levels_.back() == Level::Panels) ++records_;  // an element, though no record
        if (pending_ == Pending::Temperature) needs_ = true;
        if (null && (pending_ == Pending::Reference || pending_ == Pending::Delta)) needs_ = true;
        pending_ = Pending::None;
    }

    ProjectFacts& facts_;
    const Stream& stream_;
    const ParseProgressFn& progress_;
    int until_report_ = kEventsPerReport;
    std::vector<Level> levels_;
    Pending pending_ = Pending::None;
    int root_panels_ = 0;
    std::uint32_t records_ = 0;  // elements of `panels` so far
    std::uint32_t record_ = 0;   // the element being read
    bool needs_ = false;         // the record being read needs the normalisation
    int record_temperatures_ = 0;
    int reference_ = 0;
    int delta_ = 0;
    rapidjson::SizeType outline_entries_ = 0;  // entries kept of the outline being read
    int skip_depth_ = 0;                       // open objects and arrays of a value left out
};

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
                                    const ParseProgressFn& progress) {
    if (facts) {
        return parse_with<Flags>(doc, stream, [&](JsonDocument& h, const Stream& s) {
            return ProjectFactsBuilder<Stream>(h, *facts, s, progress);
        });
    }
    return parse_with<Flags>(doc, stream, [](JsonDocument& h, const Stream&) { return DocumentBuilder(h); });
}

// `text` read as it is. A plain byte stream: the encoded stream RapidJSON
// uses by default skips a (even partial) byte-order mark, which a document
// may not have.
rapidjson::ParseResult parse_into(JsonDocument& doc, std::string_view text, ProjectFacts* facts,
                                  const ParseProgressFn& progress) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    return parse_stream<kParseFlags>(doc, stream, facts, progress);
}

// `text` read in place: its bytes are overwritten.
rapidjson::ParseResult parse_into(JsonDocument& doc, std::string& text, ProjectFacts* facts,
                                  const ParseProgressFn& progress) {
    InsituStream stream(text.data(), text.size());
    return parse_stream<kParseFlags | rapidjson::kParseInsituFlag>(doc, stream, facts, progress);
}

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
    static constexpr std::string_view kWide[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80",
    };
    auto ascii = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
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
            if (s.size() >= w.size() && s.substr(s.size() - w.size()) == w) {
                s.remove_suffix(w.size());
                again = true;
                break;
            }
        }
    }
    return s;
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
        out += format_real(v.GetDouble());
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
                         const std::function<std::string()>& again) {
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
    rapidjson::ParseResult result = parse_into(*doc, text, facts, progress);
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
        result = parse_into(*doc, shorter.text, facts, progress);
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
                               const ParseProgressFn& progress, const std::function<std::string()>& again) {
    return parse_checked(text, what, facts, progress, again);
}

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
        const char* key = nullptr;
        std::size_t size = 0;
        rapidjson::SizeType index = 0;
    };
    thread_local std::array<Hint, 64> hints;
    Hint& hint = hints[((reinterpret_cast<std::uintptr_t>(key.data()) >> 3) ^ key.size()) % hints.size()];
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
    return read_decimal(trim_blanks({v->GetString(), v->GetStringLength()}));
}

std::optional<std::int64_t> integer_value(const JsonValue* v) {
    constexpr double kTwo63 = 9223372036854775808.0;
    if (is_empty(v)) return 0;
    if (v->IsTrue()) return 1;
    if (v->IsInt64()) return v->GetInt64();
    if (v->IsNumber()) {
        const double d = std::trunc(v->GetDouble());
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
        std::uint64_t magnitude = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude, 10);
        if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
        constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;
        if (negative) {
            if (magnitude > kMaxMagnitude) return std::nullopt;
            return magnitude == kMaxMagnitude ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(magnitude);
        }
        if (magnitude >= kMaxMagnitude) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    return std::nullopt;
}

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
