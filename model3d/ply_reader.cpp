// Reader of the photogrammetric PLY models of a package.
//
// The file is read once from front to back through a small buffer: the
// header line by line, then (binary) the vertex block and the face block,
// about 128 KiB of records at a time decoded into the columns, or (ASCII)
// the vertex lines one at a time. Nothing is allocated for more records than
// the rest of the file can hold, so a lying header cannot exhaust memory.
#include "ply_reader.h"

#include "ply_internal.h"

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

using namespace ply_internal;
namespace fs = std::filesystem;

static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "PLY values are IEEE 754");

// A real header is a few kilobytes (a handful of elements and texture
// lines). A file that has not ended its header after this many bytes is
// treated as a file without end_header: otherwise a large file of binary
// garbage would be scanned, and held, in full as header text.
constexpr std::uint64_t kMaxHeaderBytes = 16u << 20;
constexpr std::size_t kFaceRecordSize = 42;

const char* const kNoEndHeader = "Nieprawidłowy PLY — brak end_header.";
const char* const kUnsupportedVariant =
    "Nieobsługiwany wariant PLY. Obsługiwany jest ASCII lub binary little-endian.";
const char* const kNoVertexElement = "PLY nie zawiera sekcji vertex.";
const char* const kNoCoordinates = "PLY vertex nie zawiera współrzędnych x/y/z.";
const char* const kUnsupportedType = "Nieobsługiwany typ właściwości PLY: ";
const char* const kShortBinary = "Nie udało się odczytać wszystkich punktów PLY.";
const char* const kShortAscii = "Nie udało się odczytać wszystkich punktów ASCII PLY.";

// A colour component: limited to 0..255 with the fraction dropped; a NaN
// (which has no place in the range) becomes 0.
std::uint8_t colour_byte(double v) {
    if (!(v > 0.0)) return 0;  // also NaN
    if (v >= 255.0) return 255;
    return static_cast<std::uint8_t>(v);
}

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
//
// The records are read a block at a time into one small buffer and decoded
// from there into the columns, which grow by appending: the file's bytes are
// never held whole beside the arrays made of them, and no column is filled
// with zeros only to be overwritten.

// About 128 KiB of records per block: the block and the decoded values of
// one block stay in the processor's cache.
constexpr std::size_t kBlockBytes = 1u << 17;

std::size_t records_per_block(std::size_t record) { return std::max<std::size_t>(1, kBlockBytes / record); }

template <class T>
std::unique_ptr<T[]> uninitialised(std::size_t count) {
    return std::unique_ptr<T[]>(new T[count]);
}

template <class T>
void append(std::vector<T>& column, const T* first, std::size_t count) {
    column.insert(column.end(), first, first + count);
}

// Reads `count` records of `record` bytes from the reader and hands them to
// take(records, how_many) a block at a time, until take returns false.
// False when the file ends before the records do.
template <class F>
bool read_blocks(ByteReader& reader, std::size_t record, std::size_t count, F&& take) {
    const std::size_t per_block = std::min(count, records_per_block(record));
    const auto block = uninitialised<unsigned char>(per_block * record);
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(per_block, count - done);
        if (reader.read_bulk(block.get(), n * record) != n * record) return false;
        if (!take(block.get(), n)) return true;
        done += n;
    }
    return true;
}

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

    std::size_t xyz[3];
    const char* const axes[3] = {"x", "y", "z"};
    for (std::size_t c = 0; c < 3; ++c) xyz[c] = column_of(props, axes[c]);
    const auto colours = colour_columns(props, true);
    bool floating = false;
    if (colours)
        for (std::size_t col : *colours) floating = floating || types[col].floating;

    // The values of one block, then appended to the columns. Floating-point
    // colours are kept as they are until the largest of them tells their scale.
    const std::size_t per_block = std::min(n, records_per_block(record));
    const auto block_xyz = uninitialised<float>(per_block * 3);
    const auto block_uv = uninitialised<float>(vertex_uv ? per_block * 2 : 0);
    const auto block_rgb = uninitialised<std::uint8_t>(colours && !floating ? per_block * 3 : 0);
    const auto block_real = uninitialised<double>(colours && floating ? per_block * 3 : 0);
    std::vector<float> vertices;
    vertices.reserve(n * 3);
    if (vertex_uv) vertex_uv->uv.reserve(n * 2);
    std::vector<std::uint8_t> rgb;
    std::vector<double> real_rgb;
    if (colours && !floating) rgb.reserve(n * 3);
    if (colours && floating) real_rgb.reserve(n * 3);
    double largest = -std::numeric_limits<double>::infinity();

    const bool whole = read_blocks(reader, record, n, [&](const unsigned char* data, std::size_t k) {
        for (std::size_t c = 0; c < 3; ++c) {
            float* out = block_xyz.get();
            visit_column(
                types[xyz[c]].type, data + offsets[xyz[c]], record, k,
                [&](std::size_t i, auto v) { out[i * 3 + c] = static_cast<float>(v); }, big);
        }
        append(vertices, block_xyz.get(), k * 3);
        if (vertex_uv) {
            float* out = block_uv.get();
            for (std::size_t c = 0; c < 2; ++c) {
                const std::size_t col = vertex_uv->columns[c];
                visit_column(
                    types[col].type, data + offsets[col], record, k,
                    [&](std::size_t i, auto v) { out[i * 2 + c] = static_cast<float>(v); }, big);
            }
            append(vertex_uv->uv, block_uv.get(), k * 2);
        }
        if (colours && floating) {
            double* out = block_real.get();
            for (std::size_t c = 0; c < 3; ++c) {
                const std::size_t col = (*colours)[c];
                visit_column(
                    types[col].type, data + offsets[col], record, k,
                    [&](std::size_t i, auto v) {
                        const double d = static_cast<double>(v);
                        if (d > largest) largest = d;  // NaN never compares greater
                        out[i * 3 + c] = d;
                    },
                    big);
            }
            append(real_rgb, block_real.get(), k * 3);
        } else if (colours) {
            std::uint8_t* out = block_rgb.get();
            for (std::size_t c = 0; c < 3; ++c) {
                const std::size_t col = (*colours)[c];
                visit_column(
                    types[col].type, data + offsets[col], record, k,
                    [&](std::size_t i, auto v) { out[i * 3 + c] = colour_byte(static_cast<double>(v)); }, big);
            }
            append(rgb, block_rgb.get(), k * 3);
        }
        return true;
    });
    if (!whole) throw PlyError(kShortBinary);

    model.vertices = std::move(vertices);
    if (!colours) return;
    if (floating) {
        if (n == 0) largest = 1.0;
        const bool scale = largest <= 1.5;
        rgb.reserve(real_rgb.size());
        for (double d : real_rgb) {
            if (scale) d = std::clamp(d, 0.0, 1.0) * 255.0;  // NaN stays NaN and becomes 0
            rgb.push_back(colour_byte(d));
        }
    }
    model.colors = std::move(rgb);
}

// Builds the face columns from records of the 42-byte layout, a block at a
// time: each record is a triangle with six texture coordinates, or the
// faces are not taken at all.
class Faces42 {
public:
    explicit Faces42(std::size_t count)
        : indices_(uninitialised<std::uint32_t>(std::min(count, per_block) * 3)),
          uv_(uninitialised<float>(std::min(count, per_block) * 6)),
          tex_(uninitialised<std::int32_t>(std::min(count, per_block))) {
        faces_.vertex_indices.reserve(count * 3);
        faces_.texcoord.reserve(count * 6);
        faces_.texnumber.reserve(count);
    }

    static constexpr std::size_t per_block = kBlockBytes / kFaceRecordSize;

    // Appends n ≤ per_block records at data; false (and nothing appended)
    // when one of them is not a triangle with six texture coordinates.
    bool add(const unsigned char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (data[i * kFaceRecordSize] != 3 || data[i * kFaceRecordSize + 13] != 6) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char* r = data + i * kFaceRecordSize;
            std::memcpy(indices_.get() + i * 3, r + 1, 12);
            std::memcpy(uv_.get() + i * 6, r + 14, 24);
            std::memcpy(tex_.get() + i, r + 38, 4);
        }
        append(faces_.vertex_indices, indices_.get(), n * 3);
        append(faces_.texcoord, uv_.get(), n * 6);
        append(faces_.texnumber, tex_.get(), n);
        return true;
    }

    PlyFaces finish() {
        const std::size_t n = faces_.texnumber.size();
        faces_.vertex_count.assign(n, 3);
        faces_.texcoord_count.assign(n, 6);
        column_from_le(faces_.vertex_indices);
        column_from_le(faces_.texcoord);
        column_from_le(faces_.texnumber);
        return std::move(faces_);
    }

private:
    PlyFaces faces_;
    std::unique_ptr<std::uint32_t[]> indices_;
    std::unique_ptr<float[]> uv_;
    std::unique_ptr<std::int32_t[]> tex_;
};

// n records of the 42-byte layout at data, or nothing when any record is not
// a triangle with six texture coordinates.
std::optional<PlyFaces> faces_from_42(const unsigned char* const data, const std::size_t n) {
    Faces42 faces(n);
    for (std::size_t done = 0; done < n; done += Faces42::per_block)
        if (!faces.add(data + done * kFaceRecordSize, std::min(Faces42::per_block, n - done))) return std::nullopt;
    return faces.finish();
}

// The face block of the 42-byte layout, or nothing when it is not a whole
// block of triangles with six texture coordinates each.
std::optional<PlyFaces> read_binary_faces(ByteReader& reader, std::uint64_t count) {
    if (count > reader.remaining() / kFaceRecordSize) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(count);
    Faces42 faces(n);
    bool valid = true;
    const bool whole = read_blocks(reader, kFaceRecordSize, n, [&](const unsigned char* data, std::size_t k) {
        return valid = faces.add(data, k);
    });
    if (!whole || !valid) return std::nullopt;
    return faces.finish();
}

// ---------------------------------------------------------------------------
// ASCII body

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
