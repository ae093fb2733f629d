// JSON conventions of the report package: how documents are parsed, shared
// and turned into decisions, texts and numbers.
//
// Documents are RapidJSON values held by shared ownership. A panel record (or
// any other value inside a document) travels as a JsonPtr that aliases into
// its document, so whoever holds a record keeps the whole document alive.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace heliodex {

using JsonValue = rapidjson::Value;
using JsonDocument = rapidjson::Document;
using JsonDocPtr = std::shared_ptr<JsonDocument>;
using JsonPtr = std::shared_ptr<const JsonValue>;

// A pointer to a value inside `owner`'s document that keeps the document alive.
template <class Owner>
JsonPtr json_alias(const std::shared_ptr<Owner>& owner, const JsonValue* inner) {
    if (!inner) return {};
    return JsonPtr(owner, inner);
}

// A new document holding an empty object.
JsonDocPtr make_empty_object();

// Parses UTF-8 JSON text, the whole of `text` (anything after the value, a
// zero byte included, is malformed). NaN, Infinity and -Infinity are numbers;
// every other number reads as the nearest double whatever its length (an
// integer that fits 64 bits stays an integer); a repeated member name keeps
// its first position and takes the last value; a byte-order mark, even a
// partial one, is malformed. Throws JsonError with a Polish description that
// names `what` (usually the file); a text over MAX_DOCUMENT_BYTES or holding
// more than MAX_DOCUMENT_VALUES values is refused (FormatError) before any
// of it is parsed.
JsonDocPtr parse_json(std::string_view text, std::string_view what);

// The most entries a panel outline (`polygon_2d`, `polygon_3d`) may have.
// Outlines are quadrilaterals in practice; a longer one is malformed and the
// panel has no outline from it, which keeps a damaged package from holding
// the map or the 3D view with millions of points. The parse of a project
// document keeps only the first MAX_OUTLINE_POINTS + 1 entries of a longer
// outline: enough for every reader to see that it is too long, without
// building millions of values no one reads.
inline constexpr rapidjson::SizeType MAX_OUTLINE_POINTS = 10000;

// What the parse of a project document keeps of where each panel record
// lies (the arrays `polygon_2d`, `polygon_3d` and `coordinate_3d`): all of
// it (within MAX_OUTLINE_POINTS), or nothing, each such array left empty.
// A reader of the records' other values alone need not build the places,
// which are most of a record's numbers.
enum class PanelPlaces { Kept, Left };

// Whether `text` begins with the UTF-8 byte-order mark (EF BB BF), which
// parse_json refuses; a reader of other files that allows one (the viewer's
// settings, which Windows editors write so) passes the text after it.
bool begins_with_byte_order_mark(std::string_view text);
std::string_view without_byte_order_mark(std::string_view text);

// What the parse of a project document finds out on the way, so that the
// open need not walk all the panel records again for it.
struct ProjectFacts {
    // The facts below hold (false: nothing is known).
    bool complete = false;
    // The positions in the root object's `panels` array of the records that
    // normalising the temperatures may change: every object record but
    // those with one `temperature` object holding `reference_c` and
    // `delta_reference_c` once each, neither null. In rising order.
    std::vector<std::uint32_t> records_to_normalize;
};
// Told now and then how far a parse has come: the share of the text read, 0 to 1.
using ParseProgressFn = std::function<void(double)>;
// parse_json that also fills `facts` (when given) and reports its progress
// to `progress` (when set).
JsonDocPtr parse_json(std::string_view text, std::string_view what, ProjectFacts* facts,
                      const ParseProgressFn& progress = {});

// parse_json reading `text` in place: texts are decoded over their own bytes,
// so that no further copy of a long text is held while the document takes
// its own; `text` is left overwritten. The rare document whose numbers the
// parser cannot hold while it scans is read again from the bytes `again`
// gives (the same text).
// With `facts` given, `places` tells what is kept of the panels' places.
JsonDocPtr parse_json_in_place(std::string& text, std::string_view what, ProjectFacts* facts,
                               const ParseProgressFn& progress, const std::function<std::string()>& again,
                               PanelPlaces places = PanelPlaces::Kept);

// Asks the processor to bring the memory at `p` into its cache ahead of use
// (a hint; nothing where the compiler offers no way to give it).
inline void prefetch_for_read(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}
// The same for the members of an object, or the elements of an array (the
// first `max_bytes` of them): a walk over many records asks for the next
// records while it reads the present one.
void prefetch_children(const JsonValue& v, std::size_t max_bytes = 512);

// Member `key` of `obj`, or nullptr when `obj` is not an object or has none.
const JsonValue* member(const JsonValue* obj, std::string_view key);
inline const JsonValue* member(const JsonValue& obj, std::string_view key) { return member(&obj, key); }
inline const JsonValue* member(const JsonPtr& obj, std::string_view key) { return member(obj.get(), key); }

// Empty value: absent (nullptr), null, false, the number 0, "", [] or {}.
bool is_empty(const JsonValue* v);
inline bool is_empty(const JsonPtr& v) { return is_empty(v.get()); }

// Display text: texts as they are, integers in decimal, reals in the shortest
// form that reads back (20.0, 1e-05, 1e+16), NaN, Infinity and -Infinity as
// a document writes them; absent and null give "".
// Booleans, arrays and objects are written as compact JSON.
std::string display_text(const JsonValue* v);
inline std::string display_text(const JsonPtr& v) { return display_text(v.get()); }
// Display text, or `fallback` when the value is an empty value.
std::string text_or(const JsonValue* v, std::string_view fallback);

// Display text of a real number alone (used by the writer too).
std::string format_real(double d);

// Numeric reading: numbers as themselves, texts holding a plain decimal number
// (blanks around allowed) as the nearest double, however many digits they
// have. Everything else has none.
std::optional<double> numeric_reading(const JsonValue* v);

// Integer value of a count; std::nullopt when the value has none. A text
// holds one sign at most, then decimal digits, with any Unicode white space
// around them.
std::optional<std::int64_t> integer_value(const JsonValue* v);

// Writes `v` as indented JSON: two blanks per level, ": " after names,
// non-ASCII characters as themselves, [] and {} for empty containers,
// `eol` between lines and none after the last.
std::string to_pretty_json(const JsonValue& v, std::string_view eol = "\n");
// Compact JSON text of `v` (same escaping as above).
std::string to_compact_json(const JsonValue& v);

// Reads a whole file as bytes. Throws FileError when it cannot be read.
std::string read_file_bytes(const std::filesystem::path& path);

}  // namespace heliodex
