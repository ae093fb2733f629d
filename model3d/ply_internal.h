// Internals of the PLY reader shared by its files: characters, scalar types
// and byte order, the buffered file reader, decimal numbers, and the
// textured meshes of other tools (ply_textured.cpp). Not an interface of the
// 3D model: only the reader includes it.
#pragma once

#include "ply_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace heliodex::ply_internal {

constexpr std::size_t kBufferSize = 1u << 16;

// ---------------------------------------------------------------------------
// Characters

// ASCII white space: blank, tab, line feed, vertical tab, form feed, CR.
inline bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_word(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_space(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && is_space(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

inline bool equals_lower(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (to_lower(s[i]) != lower[i]) return false;
    return true;
}

inline std::string path_text(const std::filesystem::path& path) {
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

inline std::optional<TypeInfo> lookup_type(std::string_view word) {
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

// ---------------------------------------------------------------------------
// Buffered reading

class ByteReader {
public:
    explicit ByteReader(const std::filesystem::path& path) : in_(path, std::ios::binary), buffer_(kBufferSize) {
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
// Vertex properties

struct Property {
    std::string type;
    std::string name;
};

inline std::size_t column_of(const std::vector<Property>& props, std::string_view name) {
    for (std::size_t i = 0; i < props.size(); ++i)
        if (props[i].name == name) return i;
    return props.size();
}

// Per-vertex texture coordinates: the columns of u and v, read into uv.
struct VertexUv {
    std::array<std::size_t, 2> columns{};
    std::vector<float> uv;  // N × 2
    bool valid = true;      // every value was read (ASCII: is a number)
};


// ---------------------------------------------------------------------------
// Decimal numbers

// Decimal exponent of the leading significant digit of a plain decimal
// number (only used to tell an overflow from an underflow).
inline long long magnitude_of(std::string_view s) {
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
inline std::optional<double> parse_real(std::string_view s) {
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

// Where the textured mesh is in the header.
struct TexturedLayout {
    std::vector<LayoutElement> elements;
    std::size_t face_element = 0;
    std::size_t indices = 0;                          // property of the face element
    std::optional<std::size_t> texcoord;              // list property of the face element
    std::optional<std::size_t> texnumber;             // scalar property of the face element
    std::optional<std::array<std::size_t, 2>> vertex_uv;  // columns of the vertex properties
};

// The textured mesh the header describes, when it is one the 42-byte record
// does not cover (see ply_textured.cpp); none otherwise.
std::optional<TexturedLayout> textured_layout(std::string_view header, const std::vector<Property>& vertex_props,
                                              std::uint64_t vertex_count, std::uint64_t face_count,
                                              bool little_endian);

// The faces of a binary file from the bytes after the vertex block.
std::optional<PlyFaces> textured_binary_faces(const std::vector<LayoutElement>& elements,
                                              const TexturedLayout& layout, const unsigned char* data,
                                              std::size_t size, bool big, const VertexUv* vertex_uv);

// The faces of an ASCII file from the lines after the vertex lines.
std::optional<PlyFaces> textured_ascii_faces(ByteReader& reader, const std::vector<LayoutElement>& elements,
                                             const TexturedLayout& layout, const VertexUv* vertex_uv);

}  // namespace heliodex::ply_internal
