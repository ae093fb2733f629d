// The textured meshes of other tools, read as their header describes them.
//
// Photogrammetry and mesh tools write textured PLY files whose faces are not
// the 42-byte record: OpenMVS leaves out the texture number, MeshLab and
// trimesh put colours or a texture number after the texture coordinates, some
// put the texture coordinates on the vertices, some write big-endian or ASCII
// files. When the header describes triangles with texture coordinates in any
// such shape, the elements are read as the header declares them. The 42-byte
// record stays the way every other file is read.
#include "ply_internal.h"

namespace heliodex::ply_internal {
namespace {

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

// The 42-byte record: exactly these three face properties, little-endian.
bool is_42_byte_layout(const LayoutElement& face) {
    const auto& p = face.props;
    const auto is = [](const TypeInfo& t, ScalarType a, ScalarType b) { return t.type == a || t.type == b; };
    return p.size() == 3 && p[0].list && p[0].count_type.type == ScalarType::UInt8 &&
           is(p[0].type, ScalarType::Int32, ScalarType::UInt32) && p[1].list &&
           p[1].count_type.type == ScalarType::UInt8 && p[1].type.type == ScalarType::Float32 && !p[2].list &&
           p[2].type.type == ScalarType::Int32;
}

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace heliodex::ply_internal
