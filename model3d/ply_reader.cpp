// Reader of the photogrammetric PLY models of a package.
//
// The file is read once from front to back through a small buffer: the
// header line by line, then (binary) the vertex block and the face block,
// each in one bulk read decoded column by column, or (ASCII) the vertex
// lines one at a time. Nothing is allocated for more records than the rest
// of the file can hold, so a lying header cannot exhaust memory.
#include "ply_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace heliodex {
namespace {

namespace fs = std::filesystem;

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "PLY values are IEEE 754");

// A real header is a few kilobytes (a handful of elements and texture
// lines). A file that has not ended its header after this many bytes is
// treated as a file without end_header: otherwise a large file of binary
// garbage would be scanned, and held, in full as header text.
constexpr std::uint64_t kMaxHeaderBytes = 16u << 20;
constexpr std::size_t kFaceRecordSize = 42;
constexpr std::size_t kBufferSize = 1u << 16;

const char* const kNoEndHeader = "Nieprawidłowy PLY — brak end_header.";
const char* const kUnsupportedVariant =
    "Nieobsługiwany wariant PLY. Obsługiwany jest ASCII lub binary little-endian.";
const char* const kNoVertexElement = "PLY nie zawiera sekcji vertex.";
const char* const kNoCoordinates = "PLY vertex nie zawiera współrzędnych x/y/z.";
const char* const kUnsupportedType = "Nieobsługiwany typ właściwości PLY: ";
const char* const kShortBinary = "Nie udało się odczytać wszystkich punktów PLY.";
const char* const kShortAscii = "Nie udało się odczytać wszystkich punktów ASCII PLY.";

// ---------------------------------------------------------------------------
// Characters

// ASCII white space: blank, tab, line feed, vertical tab, form feed, CR.
bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_word(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_space(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && is_space(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool equals_lower(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (to_lower(s[i]) != lower[i]) return false;
    return true;
}

std::string path_text(const fs::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// ---------------------------------------------------------------------------
// Little-endian values

template <class U>
U byte_swap(U v) {
    U r = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) {
        r = static_cast<U>((r << 8) | (v & 0xFF));
        v = static_cast<U>(v >> 8);
    }
    return r;
}

template <std::size_t N> struct UnsignedOf;
template <> struct UnsignedOf<1> { using type = std::uint8_t; };
template <> struct UnsignedOf<2> { using type = std::uint16_t; };
template <> struct UnsignedOf<4> { using type = std::uint32_t; };
template <> struct UnsignedOf<8> { using type = std::uint64_t; };

// A value stored in the given byte order (big-endian files are read only for
// the textured meshes of other tools).
template <class T, bool Big = false>
T load_value(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    if constexpr ((std::endian::native == std::endian::big) != Big && sizeof(T) > 1) {
        using U = typename UnsignedOf<sizeof(T)>::type;
        U u;
        std::memcpy(&u, &v, sizeof(U));
        u = byte_swap(u);
        std::memcpy(&v, &u, sizeof(U));
    }
    return v;
}

template <class T>
T load_le(const unsigned char* p) {
    return load_value<T, false>(p);
}

// After a raw copy of little-endian values into a column: nothing to do on
// a little-endian host, a swap of every element on a big-endian one.
template <class T>
void column_from_le(std::vector<T>& column) {
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        using U = typename UnsignedOf<sizeof(T)>::type;
        for (T& v : column) {
            U u;
            std::memcpy(&u, &v, sizeof(U));
            u = byte_swap(u);
            std::memcpy(&v, &u, sizeof(U));
        }
    } else {
        (void)column;
    }
}

// ---------------------------------------------------------------------------
// Scalar types of the vertex element

enum class ScalarType : std::uint8_t { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

struct TypeInfo {
    ScalarType type;
    std::size_t width;
    bool floating;
};

std::optional<TypeInfo> lookup_type(std::string_view word) {
    struct Entry {
        std::string_view name;
        TypeInfo info;
    };
    static const Entry table[] = {
        {"char", {ScalarType::Int8, 1, false}},     {"int8", {ScalarType::Int8, 1, false}},
        {"uchar", {ScalarType::UInt8, 1, false}},   {"uint8", {ScalarType::UInt8, 1, false}},
        {"short", {ScalarType::Int16, 2, false}},   {"int16", {ScalarType::Int16, 2, false}},
        {"ushort", {ScalarType::UInt16, 2, false}}, {"uint16", {ScalarType::UInt16, 2, false}},
        {"int", {ScalarType::Int32, 4, false}},     {"int32", {ScalarType::Int32, 4, false}},
        {"uint", {ScalarType::UInt32, 4, false}},   {"uint32", {ScalarType::UInt32, 4, false}},
        {"float", {ScalarType::Float32, 4, true}},  {"float32", {ScalarType::Float32, 4, true}},
        {"double", {ScalarType::Float64, 8, true}}, {"float64", {ScalarType::Float64, 8, true}},
    };
    for (const Entry& e : table)
        if (equals_lower(word, e.name)) return e.info;
    return std::nullopt;
}

template <class T, bool Big, class F>
void for_each_in_column(const unsigned char* first, std::size_t stride, std::size_t count, F& f) {
    for (std::size_t i = 0; i < count; ++i) f(i, load_value<T, Big>(first + i * stride));
}

template <bool Big, class F>
void visit_column_in(ScalarType type, const unsigned char* first, std::size_t stride, std::size_t count, F& f) {
    switch (type) {
    case ScalarType::Int8: for_each_in_column<std::int8_t, Big>(first, stride, count, f); break;
    case ScalarType::UInt8: for_each_in_column<std::uint8_t, Big>(first, stride, count, f); break;
    case ScalarType::Int16: for_each_in_column<std::int16_t, Big>(first, stride, count, f); break;
    case ScalarType::UInt16: for_each_in_column<std::uint16_t, Big>(first, stride, count, f); break;
    case ScalarType::Int32: for_each_in_column<std::int32_t, Big>(first, stride, count, f); break;
    case ScalarType::UInt32: for_each_in_column<std::uint32_t, Big>(first, stride, count, f); break;
    case ScalarType::Float32: for_each_in_column<float, Big>(first, stride, count, f); break;
    case ScalarType::Float64: for_each_in_column<double, Big>(first, stride, count, f); break;
    }
}

// Calls f(index, value) for every value of one column of a bulk buffer of
// records; the value has the column's own C++ type.
template <class F>
void visit_column(ScalarType type, const unsigned char* first, std::size_t stride, std::size_t count, F&& f,
                  bool big = false) {
    if (big)
        visit_column_in<true>(type, first, stride, count, f);
    else
        visit_column_in<false>(type, first, stride, count, f);
}

// One value of any scalar type as a double.
template <bool Big>
double load_as_double(ScalarType type, const unsigned char* p) {
    switch (type) {
    case ScalarType::Int8: return load_value<std::int8_t, Big>(p);
    case ScalarType::UInt8: return load_value<std::uint8_t, Big>(p);
    case ScalarType::Int16: return load_value<std::int16_t, Big>(p);
    case ScalarType::UInt16: return load_value<std::uint16_t, Big>(p);
    case ScalarType::Int32: return load_value<std::int32_t, Big>(p);
    case ScalarType::UInt32: return load_value<std::uint32_t, Big>(p);
    case ScalarType::Float32: return load_value<float, Big>(p);
    case ScalarType::Float64: return load_value<double, Big>(p);
    }
    return 0.0;
}

// A colour component: limited to 0..255 with the fraction dropped; a NaN
// (which has no place in the range) becomes 0.
std::uint8_t colour_byte(double v) {
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(v);
}

// ---------------------------------------------------------------------------
// Buffered reading

class ByteReader {
public:
    explicit ByteReader(const fs::path& path) : in_(path, std::ios::binary), buffer_(kBufferSize) {
        if (!in_) throw PlyError("Nie można otworzyć pliku PLY: " + path_text(path));
        in_.seekg(0, std::ios::end);
        const std::streamoff end = in_.tellg();
        in_.seekg(0, std::ios::beg);
        if (end < 0 || !in_) throw PlyError("Nie można odczytać pliku PLY: " + path_text(path));
        size_ = static_cast<std::uint64_t>(end);
    }

    std::uint64_t position() const { return consumed_; }
    std::uint64_t remaining() const { return size_ > consumed_ ? size_ - consumed_ : 0; }

    enum class LineStatus { Ok, End, TooLong };

    // One line with its line feed (the last line of the file may lack it).
    // End when the file has no more bytes; TooLong when the line would pass
    // limit bytes (the line is then left incomplete).
    LineStatus read_line(std::string& line, std::uint64_t limit) {
        line.clear();
        for (;;) {
            if (pos_ == end_ && !fill()) return line.empty() ? LineStatus::End : LineStatus::Ok;
            const char* begin = buffer_.data() + pos_;
            const std::size_t available = end_ - pos_;
            const void* lf = std::memchr(begin, '\n', available);
            const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) + 1 : available;
            if (line.size() + take > limit) return LineStatus::TooLong;
            line.append(begin, take);
            pos_ += take;
            consumed_ += take;
            if (lf) return LineStatus::Ok;
        }
    }

    // Reads up to count bytes into dest: what is buffered, then the rest in
    // one read straight from the file. Returns the number of bytes read.
    std::size_t read_bulk(unsigned char* dest, std::size_t count) {
        const std::size_t buffered = std::min(count, end_ - pos_);
        std::memcpy(dest, buffer_.data() + pos_, buffered);
        pos_ += buffered;
        std::size_t done = buffered;
        if (done < count && in_) {
            in_.read(reinterpret_cast<char*>(dest + done), static_cast<std::streamsize>(count - done));
            done += static_cast<std::size_t>(in_.gcount());
        }
        consumed_ += done;
        return done;
    }

private:
    bool fill() {
        if (!in_) return false;
        in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        pos_ = 0;
        end_ = static_cast<std::size_t>(in_.gcount());
        return end_ > 0;
    }

    std::ifstream in_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t consumed_ = 0;
    std::uint64_t size_ = 0;
};

// ---------------------------------------------------------------------------
// Header

std::string read_header(ByteReader& reader) {
    std::string header;
    std::string line;
    bool first = true;
    for (;;) {
        const std::uint64_t used = reader.position();
        if (used >= kMaxHeaderBytes) throw PlyError(kNoEndHeader);
        if (reader.read_line(line, kMaxHeaderBytes - used) != ByteReader::LineStatus::Ok)
            throw PlyError(kNoEndHeader);
        if (!first) header.push_back('\n');
        first = false;
        const std::size_t start = header.size();
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x80) header.push_back(c);
        while (header.size() > start && is_space(static_cast<unsigned char>(header.back()))) header.pop_back();
        if (trim(line) == "end_header") return header;
    }
}

// First match of  words\s+(\d+)  in text; the digits saturate at the
// largest 64-bit value (no file can hold that many records anyway).
std::optional<std::uint64_t> find_count(std::string_view text, std::string_view words) {
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(words, from)) != std::string_view::npos; from = at + 1) {
        const std::size_t after = at + words.size();
        std::size_t p = after;
        while (p < text.size() && is_space(static_cast<unsigned char>(text[p]))) ++p;
        if (p == after || p == text.size() || !is_digit(static_cast<unsigned char>(text[p]))) continue;
        std::uint64_t value = 0;
        constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
        for (; p < text.size() && is_digit(static_cast<unsigned char>(text[p])); ++p) {
            const unsigned digit = static_cast<unsigned>(text[p] - '0');
            value = (value > (kMax - digit) / 10) ? kMax : value * 10 + digit;
        }
        return value;
    }
    return std::nullopt;
}

// The part of the header that declares the vertex properties.
std::string_view vertex_block(std::string_view header) {
    const std::size_t at = header.find("element vertex");
    if (at == std::string_view::npos) return {};
    std::string_view block = header.substr(at + std::string_view("element vertex").size());
    const std::size_t face = block.find("element face");
    if (face != std::string_view::npos) return block.substr(0, face);
    if (block.find("element ") != std::string_view::npos) {
        const std::size_t next = block.find("\nelement ");
        if (next != std::string_view::npos) return block.substr(0, next);
    }
    return block;
}

struct Property {
    std::string type;
    std::string name;
};

// Every non-overlapping  property\s+(\w+)\s+(\w+)  of the block, in order.
std::vector<Property> parse_properties(std::string_view block) {
    std::vector<Property> props;
    const auto skip = [&](std::size_t p, bool (*cls)(unsigned char)) {
        while (p < block.size() && cls(static_cast<unsigned char>(block[p]))) ++p;
        return p;
    };
    std::size_t from = 0;
    for (std::size_t at; (at = block.find("property", from)) != std::string_view::npos;) {
        const std::size_t a0 = at + std::string_view("property").size();
        const std::size_t t0 = skip(a0, is_space);
        const std::size_t t1 = skip(t0, is_word);
        const std::size_t n0 = skip(t1, is_space);
        const std::size_t n1 = skip(n0, is_word);
        if (t0 == a0 || t1 == t0 || n0 == t1 || n1 == n0) {
            from = at + 1;
            continue;
        }
        props.push_back({std::string(block.substr(t0, t1 - t0)), std::string(block.substr(n0, n1 - n0))});
        from = n1;
    }
    return props;
}

// Every non-overlapping  comment\s+TextureFile\s+(.+)  of the header, the
// file name trimmed. White space runs over line breaks; '.' does not.
std::vector<std::string> parse_texture_files(std::string_view text) {
    std::vector<std::string> files;
    const std::string_view lead = "comment", word = "TextureFile";
    const std::size_t n = text.size();
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(lead, from)) != std::string_view::npos;) {
        from = at + 1;
        std::size_t p = at + lead.size(), q = p;
        while (q < n && is_space(static_cast<unsigned char>(text[q]))) ++q;
        if (q == p || text.substr(q, word.size()) != word) continue;
        p = q + word.size();
        q = p;
        while (q < n && is_space(static_cast<unsigned char>(text[q]))) ++q;
        if (q == p) continue;
        std::size_t start = q;
        if (q == n) {
            // The white space runs to the end: the name can only be its own
            // last non-line-break character, at least one blank past the word.
            start = std::string_view::npos;
            for (std::size_t k = n - 1; k > p; --k)
                if (text[k] != '\n') {
                    start = k;
                    break;
                }
            if (start == std::string_view::npos) continue;
        }
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = n;
        files.emplace_back(trim(text.substr(start, end - start)));
        from = end;
    }
    return files;
}

std::size_t column_of(const std::vector<Property>& props, std::string_view name) {
    for (std::size_t i = 0; i < props.size(); ++i)
        if (props[i].name == name) return i;
    return props.size();
}

// The first colour triple whose three names are all properties.
std::optional<std::array<std::size_t, 3>> colour_columns(const std::vector<Property>& props, bool with_diffuse) {
    static const std::string_view triples[3][3] = {
        {"red", "green", "blue"}, {"r", "g", "b"}, {"diffuse_red", "diffuse_green", "diffuse_blue"}};
    const int count = with_diffuse ? 3 : 2;
    for (int t = 0; t < count; ++t) {
        std::array<std::size_t, 3> cols{};
        bool all = true;
        for (int c = 0; c < 3; ++c) {
            cols[c] = column_of(props, triples[t][c]);
            all = all && cols[c] < props.size();
        }
        if (all) return cols;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Binary body

template <class T>
std::unique_ptr<T[]> uninitialised(std::size_t count) {
    return std::unique_ptr<T[]>(new T[count]);
}

// Per-vertex texture coordinates: the columns of u and v, read into uv.
struct VertexUv {
    std::array<std::size_t, 2> columns{};
    std::vector<float> uv;  // N × 2
    bool valid = true;      // every value was read (ASCII: is a number)
};

void read_binary_vertices(ByteReader& reader, const std::vector<Property>& props, std::uint64_t count,
                          PlyModel& model, bool big = false, VertexUv* vertex_uv = nullptr) {
    std::vector<TypeInfo> types;
    types.reserve(props.size());
    for (const Property& p : props) {
        const std::optional<TypeInfo> info = lookup_type(p.type);
        if (!info) throw PlyError(kUnsupportedType + p.type);
        types.push_back(*info);
    }
    std::unordered_set<std::string_view> names;
    for (const Property& p : props)
        if (!names.insert(p.name).second) throw PlyError("Powtórzona właściwość PLY: " + p.name);

    std::vector<std::size_t> offsets(props.size());
    std::size_t record = 0;
    for (std::size_t i = 0; i < props.size(); ++i) {
        offsets[i] = record;
        record += types[i].width;  // at most 8 per property of a bounded header
    }

    if (count > reader.remaining() / record) throw PlyError(kShortBinary);
    const std::size_t n = static_cast<std::size_t>(count);
    const std::size_t bytes = n * record;
    const auto buffer = uninitialised<unsigned char>(bytes);
    if (reader.read_bulk(buffer.get(), bytes) != bytes) throw PlyError(kShortBinary);

    model.vertices.resize(n * 3);
    float* vertices = model.vertices.data();
    const char* const axes[3] = {"x", "y", "z"};
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t col = column_of(props, axes[c]);
        visit_column(
            types[col].type, buffer.get() + offsets[col], record, n,
            [&](std::size_t i, auto v) { vertices[i * 3 + c] = static_cast<float>(v); }, big);
    }
    if (vertex_uv) {
        vertex_uv->uv.resize(n * 2);
        float* uv = vertex_uv->uv.data();
        for (std::size_t c = 0; c < 2; ++c) {
            const std::size_t col = vertex_uv->columns[c];
            visit_column(
                types[col].type, buffer.get() + offsets[col], record, n,
                [&](std::size_t i, auto v) { uv[i * 2 + c] = static_cast<float>(v); }, big);
        }
    }

    const auto colours = colour_columns(props, true);
    if (!colours) return;
    bool floating = false;
    for (std::size_t col : *colours) floating = floating || types[col].floating;
    bool scale = false;
    if (floating) {
        double largest = -std::numeric_limits<double>::infinity();
        for (std::size_t col : *colours)
            visit_column(
                types[col].type, buffer.get() + offsets[col], record, n,
                [&](std::size_t, auto v) {
                    const double d = static_cast<double>(v);
                    if (d > largest) largest = d;  // NaN never compares greater
                },
                big);
        if (n == 0) largest = 1.0;
        scale = largest <= 1.5;
    }
    std::vector<std::uint8_t> rgb(n * 3);
    std::uint8_t* out = rgb.data();
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t col = (*colours)[c];
        visit_column(
            types[col].type, buffer.get() + offsets[col], record, n,
            [&](std::size_t i, auto v) {
                double d = static_cast<double>(v);
                if (scale) d = std::clamp(d, 0.0, 1.0) * 255.0;  // NaN stays NaN and becomes 0
                out[i * 3 + c] = colour_byte(d);
            },
            big);
    }
    model.colors = std::move(rgb);
}

// The face block, or nothing when it is not a whole block of triangles with
// six texture coordinates each.
// n records of the 42-byte layout at data, or nothing when any record is not
// a triangle with six texture coordinates.
std::optional<PlyFaces> faces_from_42(const unsigned char* const data, const std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (data[i * kFaceRecordSize] != 3) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i)
        if (data[i * kFaceRecordSize + 13] != 6) return std::nullopt;

    PlyFaces faces;
    faces.vertex_count.assign(n, 3);
    faces.texcoord_count.assign(n, 6);

    faces.vertex_indices.resize(n * 3);
    std::uint32_t* indices = faces.vertex_indices.data();
    for (std::size_t i = 0; i < n; ++i) std::memcpy(indices + i * 3, data + i * kFaceRecordSize + 1, 12);
    column_from_le(faces.vertex_indices);

    faces.texcoord.resize(n * 6);
    float* uv = faces.texcoord.data();
    for (std::size_t i = 0; i < n; ++i) std::memcpy(uv + i * 6, data + i * kFaceRecordSize + 14, 24);
    column_from_le(faces.texcoord);

    faces.texnumber.resize(n);
    std::int32_t* tex = faces.texnumber.data();
    for (std::size_t i = 0; i < n; ++i) std::memcpy(tex + i, data + i * kFaceRecordSize + 38, 4);
    column_from_le(faces.texnumber);
    return faces;
}

std::optional<PlyFaces> read_binary_faces(ByteReader& reader, std::uint64_t count) {
    if (count > reader.remaining() / kFaceRecordSize) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(count);
    const std::size_t bytes = n * kFaceRecordSize;
    const auto buffer = uninitialised<unsigned char>(bytes);
    if (reader.read_bulk(buffer.get(), bytes) != bytes) return std::nullopt;
    return faces_from_42(buffer.get(), n);
}

// ---------------------------------------------------------------------------
// ASCII body

// Decimal exponent of the leading significant digit of a plain decimal
// number (only used to tell an overflow from an underflow).
long long magnitude_of(std::string_view s) {
    long long mag = 0;
    bool seen_point = false, found = false;
    long long int_digits = 0, frac_pos = 0;
    std::size_t i = 0;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            seen_point = true;
            continue;
        }
        if (!seen_point) {
            if (found || s[i] != '0') {
                found = true;
                ++int_digits;
            }
        } else {
            ++frac_pos;
            if (!found && s[i] != '0') {
                found = true;
                mag = -frac_pos;
            }
        }
    }
    if (int_digits > 0) mag = int_digits - 1;
    long long exponent = 0;
    if (i < s.size()) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        for (; i < s.size(); ++i) exponent = std::min<long long>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    return mag + exponent;
}

// A decimal real number: optional sign, digits with an optional decimal
// point, optional exponent; or nan, inf, infinity in any letter case.
std::optional<double> parse_real(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    double value = 0.0;
    if (equals_lower(s, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else if (equals_lower(s, "inf") || equals_lower(s, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else {
        std::size_t i = 0, mantissa_digits = 0;
        while (i < s.size() && is_digit(static_cast<unsigned char>(s[i]))) ++i, ++mantissa_digits;
        if (i < s.size() && s[i] == '.') {
            ++i;
            while (i < s.size() && is_digit(static_cast<unsigned char>(s[i]))) ++i, ++mantissa_digits;
        }
        if (mantissa_digits == 0) return std::nullopt;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            std::size_t exponent_digits = 0;
            while (i < s.size() && is_digit(static_cast<unsigned char>(s[i]))) ++i, ++exponent_digits;
            if (exponent_digits == 0) return std::nullopt;
        }
        if (i != s.size()) return std::nullopt;
        const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
        if (ec == std::errc::result_out_of_range)
            value = magnitude_of(s) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        else if (ec != std::errc() || ptr != s.data() + s.size())
            return std::nullopt;
    }
    return negative ? -value : value;
}

double parse_value(std::string_view token) {
    if (const std::optional<double> v = parse_real(token)) return *v;
    constexpr std::size_t kShown = 40;
    std::string shown(token.substr(0, kShown));
    if (token.size() > kShown) shown += "…";
    throw PlyError("Nieprawidłowa liczba w ASCII PLY: „" + shown + "”");
}

void read_ascii_vertices(ByteReader& reader, const std::vector<Property>& props, std::uint64_t count,
                         PlyModel& model, VertexUv* vertex_uv = nullptr) {
    const std::size_t needed = props.size();
    const std::size_t axes[3] = {column_of(props, "x"), column_of(props, "y"), column_of(props, "z")};
    const auto colours = colour_columns(props, false);

    // A usable line holds a value and a separator per property (the last
    // line may lack its line feed): never reserve more lines than the rest
    // of the file can hold.
    const std::uint64_t room = (reader.remaining() + 1) / (2 * needed);
    const std::size_t expected = static_cast<std::size_t>(std::min(count, room));
    std::vector<float> vertices;
    std::vector<double> rgb;
    vertices.reserve(expected * 3);
    if (colours) rgb.reserve(expected * 3);

    std::string line;
    std::vector<std::string_view> tokens;
    tokens.reserve(needed);
    std::uint64_t taken = 0;
    std::exception_ptr bad_value;
    for (std::uint64_t lines = 0; lines < count; ++lines) {
        if (reader.read_line(line, std::numeric_limits<std::uint64_t>::max()) != ByteReader::LineStatus::Ok) break;
        if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            std::erase_if(line, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        tokens.clear();
        const std::string_view text = line;
        for (std::size_t p = 0; p < text.size() && tokens.size() < needed;) {
            while (p < text.size() && is_space(static_cast<unsigned char>(text[p]))) ++p;
            const std::size_t start = p;
            while (p < text.size() && !is_space(static_cast<unsigned char>(text[p]))) ++p;
            if (p > start) tokens.push_back(text.substr(start, p - start));
        }
        if (tokens.size() < needed) continue;
        ++taken;
        // The count of usable lines is checked before their values: a short
        // file fails as short even when it also holds a value that is not a
        // number. After the first bad value the lines are only counted.
        if (bad_value) continue;
        try {
            for (std::size_t axis : axes) vertices.push_back(static_cast<float>(parse_value(tokens[axis])));
            if (colours)
                for (std::size_t col : *colours) rgb.push_back(parse_value(tokens[col]));
            // Texture coordinates that are not numbers cost the faces, never
            // the read.
            if (vertex_uv && vertex_uv->valid) {
                for (std::size_t col : vertex_uv->columns) {
                    const std::optional<double> v = parse_real(tokens[col]);
                    vertex_uv->valid = vertex_uv->valid && v.has_value();
                    vertex_uv->uv.push_back(v ? static_cast<float>(*v) : 0.0f);
                }
            }
        } catch (const PlyError&) {
            bad_value = std::current_exception();
        }
    }
    if (taken < count) throw PlyError(kShortAscii);
    if (bad_value) std::rethrow_exception(bad_value);

    model.vertices = std::move(vertices);
    if (colours) {
        double largest = -std::numeric_limits<double>::infinity();
        for (double v : rgb)
            if (v > largest) largest = v;  // NaN never compares greater
        const bool scale = count > 0 && largest <= 1.5;
        std::vector<std::uint8_t> bytes(rgb.size());
        for (std::size_t i = 0; i < rgb.size(); ++i) bytes[i] = colour_byte(scale ? rgb[i] * 255.0 : rgb[i]);
        model.colors = std::move(bytes);
    }
}


// ---------------------------------------------------------------------------
// Textured meshes written by other tools
//
// Photogrammetry and mesh tools write textured PLY files whose faces are not
// the 42-byte record: OpenMVS leaves out the texture number, MeshLab and
// trimesh put colours or a texture number after the texture coordinates, some
// put the texture coordinates on the vertices, some write big-endian or ASCII
// files. When the header describes triangles with texture coordinates in any
// such shape, the elements are read as the header declares them. The 42-byte
// record stays the way every other file is read.

struct LayoutProperty {
    std::string name;
    bool list = false;
    TypeInfo count_type{};  // lists only
    TypeInfo type{};        // the value, or each item of a list
};

struct LayoutElement {
    std::string name;
    std::uint64_t count = 0;
    std::vector<LayoutProperty> props;
};

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t p = 0; p < line.size();) {
        while (p < line.size() && is_space(static_cast<unsigned char>(line[p]))) ++p;
        const std::size_t start = p;
        while (p < line.size() && !is_space(static_cast<unsigned char>(line[p]))) ++p;
        if (p > start) words.push_back(line.substr(start, p - start));
    }
    return words;
}

std::optional<std::uint64_t> parse_count(std::string_view word) {
    if (word.empty() || word.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : word) {
        if (!is_digit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// The elements of the header line by line, or none when a line of an element
// cannot be understood (an unknown type, a missing word).
std::optional<std::vector<LayoutElement>> parse_layout(std::string_view header) {
    std::vector<LayoutElement> elements;
    std::size_t from = 0;
    while (from <= header.size()) {
        std::size_t end = header.find('\n', from);
        if (end == std::string_view::npos) end = header.size();
        const std::vector<std::string_view> w = split_words(header.substr(from, end - from));
        from = end + 1;
        if (w.empty()) continue;
        if (w[0] == "element") {
            if (w.size() != 3) return std::nullopt;
            const std::optional<std::uint64_t> count = parse_count(w[2]);
            if (!count) return std::nullopt;
            elements.push_back({std::string(w[1]), *count, {}});
        } else if (w[0] == "property") {
            if (elements.empty()) return std::nullopt;
            LayoutProperty prop;
            if (w.size() == 5 && equals_lower(w[1], "list")) {
                const auto count_type = lookup_type(w[2]);
                const auto item_type = lookup_type(w[3]);
                if (!count_type || !item_type || count_type->floating) return std::nullopt;
                prop = {std::string(w[4]), true, *count_type, *item_type};
            } else if (w.size() == 3) {
                const auto type = lookup_type(w[1]);
                if (!type) return std::nullopt;
                prop = {std::string(w[2]), false, {}, *type};
            } else {
                return std::nullopt;
            }
            elements.back().props.push_back(std::move(prop));
        }
    }
    return elements;
}

std::size_t prop_index(const std::vector<LayoutProperty>& props, std::string_view name) {
    for (std::size_t i = 0; i < props.size(); ++i)
        if (props[i].name == name) return i;
    return props.size();
}

// Where the textured mesh is in the header.
struct TexturedLayout {
    std::vector<LayoutElement> elements;
    std::size_t face_element = 0;
    std::size_t indices = 0;                          // property of the face element
    std::optional<std::size_t> texcoord;              // list property of the face element
    std::optional<std::size_t> texnumber;             // scalar property of the face element
    std::optional<std::array<std::size_t, 2>> vertex_uv;  // columns of the vertex properties
};

// The 42-byte record: exactly these three face properties, little-endian.
bool is_42_byte_layout(const LayoutElement& face) {
    const auto& p = face.props;
    const auto is = [](const TypeInfo& t, ScalarType a, ScalarType b) { return t.type == a || t.type == b; };
    return p.size() == 3 && p[0].list && p[0].count_type.type == ScalarType::UInt8 &&
           is(p[0].type, ScalarType::Int32, ScalarType::UInt32) && p[1].list &&
           p[1].count_type.type == ScalarType::UInt8 && p[1].type.type == ScalarType::Float32 && !p[2].list &&
           p[2].type.type == ScalarType::Int32;
}

// The textured mesh the header describes, when it is one the 42-byte record
// does not cover: the vertex element first (the same properties the vertex
// block gives), a face element after it with integer triangle indices, and
// texture coordinates on the faces or the vertices.
std::optional<TexturedLayout> textured_layout(std::string_view header, const std::vector<Property>& vertex_props,
                                              std::uint64_t vertex_count, std::uint64_t face_count,
                                              bool little_endian) {
    if (face_count == 0) return std::nullopt;
    TexturedLayout layout;
    if (auto parsed = parse_layout(header)) layout.elements = std::move(*parsed);
    const std::vector<LayoutElement>* const elements = &layout.elements;
    if (elements->empty()) return std::nullopt;
    const LayoutElement& vertex = elements->front();
    if (vertex.name != "vertex" || vertex.count != vertex_count || vertex.props.size() != vertex_props.size())
        return std::nullopt;
    for (std::size_t i = 0; i < vertex.props.size(); ++i)
        if (vertex.props[i].list || vertex.props[i].name != vertex_props[i].name) return std::nullopt;

    for (layout.face_element = 1; layout.face_element < elements->size(); ++layout.face_element)
        if ((*elements)[layout.face_element].name == "face") break;
    if (layout.face_element == elements->size()) return std::nullopt;
    const LayoutElement& face = (*elements)[layout.face_element];
    if (face.count != face_count) return std::nullopt;
    if (little_endian && is_42_byte_layout(face)) return std::nullopt;

    layout.indices = prop_index(face.props, "vertex_indices");
    if (layout.indices == face.props.size()) layout.indices = prop_index(face.props, "vertex_index");
    if (layout.indices == face.props.size()) return std::nullopt;
    const LayoutProperty& indices = face.props[layout.indices];
    if (!indices.list || indices.type.floating) return std::nullopt;

    if (const std::size_t t = prop_index(face.props, "texcoord"); t < face.props.size() && face.props[t].list)
        layout.texcoord = t;
    if (const std::size_t n = prop_index(face.props, "texnumber"); n < face.props.size() && !face.props[n].list)
        layout.texnumber = n;
    static const std::string_view uv_names[][2] = {{"texture_u", "texture_v"}, {"s", "t"}};
    for (const auto& names : uv_names) {
        const std::size_t u = column_of(vertex_props, names[0]), v = column_of(vertex_props, names[1]);
        if (u < vertex_props.size() && v < vertex_props.size()) {
            layout.vertex_uv = std::array<std::size_t, 2>{u, v};
            break;
        }
    }
    if (!layout.texcoord && !layout.vertex_uv) return std::nullopt;
    return layout;
}

// A texture number of any type: a whole number within 32 bits, or no texture.
std::int32_t texture_number(double v) {
    if (!(v >= double(std::numeric_limits<std::int32_t>::min()) &&
          v <= double(std::numeric_limits<std::int32_t>::max())) ||
        v != std::floor(v))
        return -1;
    return static_cast<std::int32_t>(v);
}

// A vertex index of an integer type: within 0 .. 2³² − 1.
std::optional<std::uint32_t> vertex_index(double v) {
    if (!(v >= 0.0 && v <= double(std::numeric_limits<std::uint32_t>::max())) || v != std::floor(v))
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// Collects the faces record by record: each value arrives through `value`
// with its property and (for list items) its position.
class FaceCollector {
public:
    FaceCollector(const TexturedLayout& layout, std::size_t expected) : layout_(layout) {
        faces_.vertex_indices.reserve(expected * 3);
        faces_.texcoord.reserve(expected * 6);
        faces_.texnumber.reserve(expected);
    }

    // The start of a list of `count` items; false ends the read (not a triangle
    // or not six texture coordinates).
    bool list(std::size_t prop, std::uint64_t count) const {
        if (prop == layout_.indices) return count == 3;
        if (layout_.texcoord && prop == *layout_.texcoord) return count == 6;
        return true;
    }
    bool value(std::size_t prop, double v) {
        if (prop == layout_.indices) {
            const auto index = vertex_index(v);
            if (!index) return false;
            faces_.vertex_indices.push_back(*index);
        } else if (layout_.texcoord && prop == *layout_.texcoord) {
            faces_.texcoord.push_back(static_cast<float>(v));
        } else if (layout_.texnumber && prop == *layout_.texnumber) {
            texnumber_ = texture_number(v);
        }
        return true;
    }
    void end_record() {
        faces_.texnumber.push_back(texnumber_);
        texnumber_ = 0;  // a face without a texture number uses texture 0
    }

    // The faces, once all are read; per-vertex coordinates become per-corner.
    std::optional<PlyFaces> finish(const VertexUv* vertex_uv) {
        const std::size_t n = faces_.texnumber.size();
        if (!layout_.texcoord) {
            if (!vertex_uv || !vertex_uv->valid) return std::nullopt;
            const std::size_t vertices = vertex_uv->uv.size() / 2;
            faces_.texcoord.resize(n * 6);
            for (std::size_t k = 0; k < n * 3; ++k) {
                const std::uint32_t v = faces_.vertex_indices[k];
                if (v >= vertices) return std::nullopt;
                faces_.texcoord[k * 2] = vertex_uv->uv[std::size_t(v) * 2];
                faces_.texcoord[k * 2 + 1] = vertex_uv->uv[std::size_t(v) * 2 + 1];
            }
        }
        if (faces_.vertex_indices.size() != n * 3 || faces_.texcoord.size() != n * 6) return std::nullopt;
        faces_.vertex_count.assign(n, 3);
        faces_.texcoord_count.assign(n, 6);
        return std::move(faces_);
    }

private:
    const TexturedLayout& layout_;
    PlyFaces faces_;
    std::int32_t texnumber_ = 0;
};

// The fewest items a list of the face element holds when the faces are
// accepted: three indices, six texture coordinates, anything for the others.
std::uint64_t least_items(const TexturedLayout* layout, std::size_t prop) {
    if (!layout) return 0;
    if (prop == layout->indices) return 3;
    if (layout->texcoord && prop == *layout->texcoord) return 6;
    return 0;
}

// The fewest bytes (binary) or values (ASCII) a record of the element takes.
std::size_t least_record(const LayoutElement& element, const TexturedLayout* layout, bool ascii) {
    std::size_t least = 0;
    for (std::size_t i = 0; i < element.props.size(); ++i) {
        const LayoutProperty& p = element.props[i];
        if (ascii)
            least += 1 + (p.list ? std::size_t(least_items(layout, i)) : 0);
        else
            least += p.list ? p.count_type.width + std::size_t(least_items(layout, i)) * p.type.width : p.type.width;
    }
    return least;
}

// Binary records of one element from data[pos..size): the fewest bytes a
// record can take bounds the count before anything is reserved.
template <bool Big>
bool read_binary_element(const unsigned char* data, std::size_t size, std::size_t& pos,
                         const LayoutElement& element, FaceCollector* faces) {
    std::size_t least = 0;
    for (const LayoutProperty& p : element.props) least += p.list ? p.count_type.width : p.type.width;
    if (least == 0) return element.count == 0;
    if (element.count > (size - pos) / least) return false;
    for (std::uint64_t r = 0; r < element.count; ++r) {
        for (std::size_t i = 0; i < element.props.size(); ++i) {
            const LayoutProperty& p = element.props[i];
            std::uint64_t items = 1;
            if (p.list) {
                if (size - pos < p.count_type.width) return false;
                const double count = load_as_double<Big>(p.count_type.type, data + pos);
                pos += p.count_type.width;
                if (count < 0) return false;
                items = static_cast<std::uint64_t>(count);
                if (faces && !faces->list(i, items)) return false;
            }
            if (items > (size - pos) / p.type.width) return false;
            if (faces) {
                for (std::uint64_t k = 0; k < items; ++k, pos += p.type.width)
                    if (!faces->value(i, load_as_double<Big>(p.type.type, data + pos))) return false;
            } else {
                pos += std::size_t(items) * p.type.width;
            }
        }
        if (faces) faces->end_record();
    }
    return true;
}

// The faces of a binary file from the bytes after the vertex block: the
// elements between the vertices and the faces are stepped over.
std::optional<PlyFaces> textured_binary_faces(const std::vector<LayoutElement>& elements,
                                              const TexturedLayout& layout, const unsigned char* data,
                                              std::size_t size, bool big, const VertexUv* vertex_uv) {
    const auto read = big ? read_binary_element<true> : read_binary_element<false>;
    std::size_t pos = 0;
    for (std::size_t e = 1; e < layout.face_element; ++e)
        if (!read(data, size, pos, elements[e], nullptr)) return std::nullopt;
    const LayoutElement& face = elements[layout.face_element];
    const std::size_t least = std::max<std::size_t>(1, least_record(face, &layout, false));
    FaceCollector faces(layout, static_cast<std::size_t>(std::min<std::uint64_t>(face.count, (size - pos) / least)));
    if (!read(data, size, pos, face, &faces)) return std::nullopt;
    return faces.finish(vertex_uv);
}

// The faces of an ASCII file from the lines after the vertex lines: a line
// per record, the elements between the vertices and the faces stepped over.
std::optional<PlyFaces> textured_ascii_faces(ByteReader& reader, const std::vector<LayoutElement>& elements,
                                             const TexturedLayout& layout, const VertexUv* vertex_uv) {
    std::string line;
    for (std::size_t e = 1; e < layout.face_element; ++e)
        for (std::uint64_t r = 0; r < elements[e].count; ++r)
            if (reader.read_line(line, std::numeric_limits<std::uint64_t>::max()) != ByteReader::LineStatus::Ok)
                return std::nullopt;
    const LayoutElement& face = elements[layout.face_element];
    // A face line holds at least a value and a separator per value it needs.
    const std::uint64_t room =
        (reader.remaining() + 1) / (2 * std::max<std::size_t>(least_record(face, &layout, true), 1));
    FaceCollector faces(layout, static_cast<std::size_t>(std::min(face.count, room)));
    for (std::uint64_t r = 0; r < face.count; ++r) {
        if (reader.read_line(line, std::numeric_limits<std::uint64_t>::max()) != ByteReader::LineStatus::Ok)
            return std::nullopt;
        std::erase_if(line, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        const std::vector<std::string_view> words = split_words(line);
        std::size_t w = 0;
        const auto next = [&]() -> std::optional<double> {
            if (w >= words.size()) return std::nullopt;
            return parse_real(words[w++]);
        };
        for (std::size_t i = 0; i < face.props.size(); ++i) {
            const LayoutProperty& p = face.props[i];
            std::uint64_t items = 1;
            if (p.list) {
                const std::optional<double> count = next();
                if (!count || !(*count >= 0) || *count != std::floor(*count) || *count > double(words.size()))
                    return std::nullopt;
                items = static_cast<std::uint64_t>(*count);
                if (!faces.list(i, items)) return std::nullopt;
            }
            for (std::uint64_t k = 0; k < items; ++k) {
                const std::optional<double> v = next();
                if (!v || !faces.value(i, *v)) return std::nullopt;
            }
        }
        faces.end_record();
    }
    return faces.finish(vertex_uv);
}

}  // namespace

PlyModel _read_textured_ply(const std::filesystem::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) throw PlyError("Nie można otworzyć pliku PLY: " + path_text(path));
    // Only a regular file: a directory reads as empty and a pipe or device
    // could block or never end.
    if (!fs::is_regular_file(status)) throw PlyError("To nie jest plik PLY: " + path_text(path));

    ByteReader reader(path);
    PlyModel model;
    model.kind = "point_cloud";
    model.header = read_header(reader);
    const std::string_view header = model.header;

    const bool little = header.find("format binary_little_endian 1.0") != std::string_view::npos;
    const bool ascii = !little && header.find("format ascii 1.0") != std::string_view::npos;
    // Big-endian files are read only as the textured meshes of other tools;
    // for everything else they stay an unsupported variant.
    const bool big = !little && !ascii && header.find("format binary_big_endian 1.0") != std::string_view::npos;
    if (!little && !ascii && !big) throw PlyError(kUnsupportedVariant);

    const std::optional<std::uint64_t> vertex_count = find_count(header, "element vertex");
    if (!vertex_count) throw PlyError(big ? kUnsupportedVariant : kNoVertexElement);
    const std::uint64_t face_count = find_count(header, "element face").value_or(0);

    const std::vector<Property> props = parse_properties(vertex_block(header));
    bool has_xyz = true;
    for (const char* axis : {"x", "y", "z"}) has_xyz = has_xyz && column_of(props, axis) < props.size();
    const std::optional<TexturedLayout> textured = textured_layout(header, props, *vertex_count, face_count, little);
    if (big && (!textured || !has_xyz)) throw PlyError(kUnsupportedVariant);
    if (!has_xyz) throw PlyError(kNoCoordinates);

    // Per-vertex texture coordinates, when the faces carry none.
    VertexUv vertex_uv;
    const bool with_vertex_uv = textured && textured->vertex_uv && !textured->texcoord;
    if (with_vertex_uv) vertex_uv.columns = *textured->vertex_uv;
    VertexUv* const uv = with_vertex_uv ? &vertex_uv : nullptr;
    const auto accept = [&](std::optional<PlyFaces>& faces) {
        if (!faces) return;
        model.faces = std::move(faces);
        model.texture_files = parse_texture_files(header);
        model.kind = "mesh";
    };

    if (ascii) {
        read_ascii_vertices(reader, props, *vertex_count, model, uv);
        if (textured) {
            std::optional<PlyFaces> faces;
            try {
                faces = textured_ascii_faces(reader, textured->elements, *textured, uv);
            } catch (const std::exception&) {
                faces.reset();  // faces that cannot be held leave a point cloud
            }
            accept(faces);
        }
        return model;
    }

    if (textured) {
        read_binary_vertices(reader, props, *vertex_count, model, big, uv);
        std::optional<PlyFaces> faces;
        try {
            const std::size_t size = static_cast<std::size_t>(reader.remaining());
            const auto rest = uninitialised<unsigned char>(size);
            const std::size_t got = reader.read_bulk(rest.get(), size);
            faces = textured_binary_faces(textured->elements, *textured, rest.get(), got, big, uv);
            // What the header describes cannot be read: the faces are read
            // as the 42-byte records, as in any other little-endian file.
            if (!faces && !big && face_count <= got / kFaceRecordSize)
                faces = faces_from_42(rest.get(), static_cast<std::size_t>(face_count));
        } catch (const std::exception&) {
            faces.reset();
        }
        accept(faces);
        return model;
    }

    read_binary_vertices(reader, props, *vertex_count, model);
    if (face_count > 0) {
        std::optional<PlyFaces> faces;
        try {
            faces = read_binary_faces(reader, face_count);
        } catch (const std::exception&) {
            // A face block that cannot be read (not even into memory) leaves
            // a point cloud, like any other bad face block.
            faces.reset();
        }
        accept(faces);
    }
    return model;
}

}  // namespace heliodex
