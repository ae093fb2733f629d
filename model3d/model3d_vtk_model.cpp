// The model actors of the 3D view: the PLY model read into textured actors
// (one per texture number whose image is found) or a point cloud, with the
// texture images read within a bounded size. The VTK half of the view (see
// model3d_backend.h): built into the 3D plugin, never into the program itself.
#include "model3d_view.h"

#include "texture_image.h"
#include "texture_lookup.h"
#include "vtk_gl_widget.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTexture.h>
#include <vtkUnsignedCharArray.h>
#include <vtkVertexGlyphFilter.h>

namespace heliodex {

namespace {

// Decoded images whose pixels VTK uses in place, by the address of their
// pixels: released when VTK frees the array. (Never destroyed itself, so that
// VTK objects that outlive static destruction can still release into it.)
std::mutex& held_images_mutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<void*, QImage>& held_images() {
    static auto* held = new std::unordered_map<void*, QImage>;
    return *held;
}
void release_held_image(void* pixels) {
    std::lock_guard<std::mutex> lock(held_images_mutex());
    held_images().erase(pixels);
}

// A decoded image as VTK image data: 8-bit RGBA with the rows from the bottom
// up, as VTK keeps them. The conversion and the flip happen in place and VTK
// takes the decoded pixels without a copy, so that a large texture is held
// once (the OpenGL driver keeps its own copy).
vtkSmartPointer<vtkImageData> image_data_of(QImage decoded) {
    decoded.convertTo(decoded.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    decoded.mirror(false, true);
    const int w = decoded.width(), h = decoded.height();
    if (decoded.bytesPerLine() != qsizetype(w) * 4) return nullptr;  // 32-bit rows are never padded
    unsigned char* pixels = decoded.bits();
    {
        std::lock_guard<std::mutex> lock(held_images_mutex());
        held_images().emplace(pixels, std::move(decoded));
    }
    auto scalars = vtkSmartPointer<vtkUnsignedCharArray>::New();
    scalars->SetNumberOfComponents(4);
    scalars->SetVoidArray(pixels, vtkIdType(w) * h * 4, 0, vtkAbstractArray::VTK_DATA_ARRAY_USER_DEFINED);
    scalars->SetArrayFreeFunction(release_held_image);
    auto data = vtkSmartPointer<vtkImageData>::New();
    data->SetDimensions(w, h, 1);
    data->GetPointData()->SetScalars(scalars);
    return data;
}

// Faces whose texture cannot be shown are drawn in this neutral grey (never
// in a colour that could be read as a temperature).
constexpr double kUntexturedGrey = 0.62;

}  // namespace

void Model3DView::_build_model_actors_vtk(const PlyModel& model, const std::filesystem::path& model_path) {
    if (!renderer) return;
    if (model.kind == "mesh" && model.faces && model.faces->size() > 0) {
        const PlyFaces& faces = *model.faces;
        const std::size_t count = faces.size();
        const std::int32_t* tex = faces.texnumber.data();
        // The distinct texture numbers in ascending order and their images.
        std::vector<std::int32_t> numbers;
        {
            std::int32_t last = 0;
            bool have_last = false;
            std::vector<std::int32_t> seen;
            for (std::size_t i = 0; i < count; ++i) {
                if (have_last && tex[i] == last) continue;
                last = tex[i];
                have_last = true;
                if (std::find(seen.begin(), seen.end(), last) == seen.end()) {
                    seen.push_back(last);
                    // Many distinct numbers: fall back to sorting them all.
                    if (seen.size() > 64) {
                        seen.assign(tex, tex + count);
                        break;
                    }
                }
            }
            std::sort(seen.begin(), seen.end());
            seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
            numbers = std::move(seen);
        }
        // One listing of the model's folder answers every texture number.
        const TextureLookup lookup(model, model_path);
        std::vector<std::int32_t> drawn_numbers;
        std::vector<std::filesystem::path> drawn_images;
        for (std::int32_t n : numbers) {
            if (n < 0) continue;  // faces without a texture are never drawn
            if (auto image = lookup.find(n)) {
                drawn_numbers.push_back(n);
                drawn_images.push_back(std::move(*image));
            }
        }
        std::vector<std::vector<std::size_t>> groups(drawn_numbers.size());
        if (drawn_numbers.size() == 1 && numbers.size() == 1) {
            // The usual case: one texture for all faces.
            groups[0].resize(count);
            for (std::size_t i = 0; i < count; ++i) groups[0][i] = i;
        } else if (!drawn_numbers.empty()) {
            // Every face to the group of its number, in file order.
            for (std::size_t i = 0; i < count; ++i) {
                const auto at = std::lower_bound(drawn_numbers.begin(), drawn_numbers.end(), tex[i]);
                if (at != drawn_numbers.end() && *at == tex[i]) groups[std::size_t(at - drawn_numbers.begin())].push_back(i);
            }
        }
        for (std::size_t g = 0; g < groups.size(); ++g) {
            VtkHandle<vtkActor> actor = _make_textured_actor(model.vertices, faces, groups[g], drawn_images[g]);
            mesh_actors.push_back(actor);
            mesh_actor_set.insert(actor.get());
            renderer->AddActor(actor);
        }
    }
    if (mesh_actors.empty()) {
        VtkHandle<vtkActor> actor = _make_point_cloud_actor(model.vertices, model.colors);
        mesh_actors.push_back(actor);
        mesh_actor_set.insert(actor.get());
        renderer->AddActor(actor);
    }
    _build_pick_locators();
    _show_texture_notice();
}

VtkHandle<vtkActor> Model3DView::_make_textured_actor_vtk(const std::vector<float>& vertices, const PlyFaces& faces,
                                                      const std::vector<std::size_t>& face_ids,
                                                      const std::filesystem::path& image_path) {
    const std::size_t vertex_count = vertices.size() / 3;
    const std::size_t face_count = face_ids.size();
    const std::size_t corner_count = face_count * 3;

    // Every corner is a point of its own, so that it carries its own texture
    // coordinate. Coordinates, texture coordinates and connectivity are
    // written straight into the arrays VTK keeps.
    auto coords = vtkSmartPointer<vtkFloatArray>::New();
    coords->SetNumberOfComponents(3);
    coords->SetNumberOfTuples(vtkIdType(corner_count));
    auto tcoords = vtkSmartPointer<vtkFloatArray>::New();
    tcoords->SetName("TextureCoordinates");
    tcoords->SetNumberOfComponents(2);
    tcoords->SetNumberOfTuples(vtkIdType(corner_count));
    float* xyz = coords->GetPointer(0);
    float* uv = tcoords->GetPointer(0);
    const float* vsrc = vertices.data();
    const std::uint32_t* corners = faces.vertex_indices.data();
    const float* uvsrc = faces.texcoord.data();
    if (faces.vertex_indices.size() < faces.size() * 3 || faces.texcoord.size() < faces.size() * 6) {
        throw std::runtime_error("Niekompletne rekordy ścian modelu PLY.");
    }
    for (std::size_t k = 0; k < face_count; ++k) {
        const std::size_t f = face_ids[k];
        if (f >= faces.size()) throw std::runtime_error("Nieprawidłowy numer ściany modelu PLY.");
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint32_t v = corners[f * 3 + c];
            if (v >= vertex_count) {
                throw std::runtime_error("Ściana " + std::to_string(f) + " wskazuje wierzchołek " +
                                         std::to_string(v) + ", a model ma tylko " + std::to_string(vertex_count) +
                                         " wierzchołków.");
            }
            std::memcpy(xyz + (k * 3 + c) * 3, vsrc + std::size_t(v) * 3, 3 * sizeof(float));
        }
        std::memcpy(uv + k * 6, uvsrc + f * 6, 6 * sizeof(float));
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coords);

    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfTuples(vtkIdType(face_count + 1));
    vtkIdType* off = offsets->GetPointer(0);
    for (std::size_t k = 0; k <= face_count; ++k) off[k] = vtkIdType(k * 3);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfTuples(vtkIdType(corner_count));
    vtkIdType* conn = connectivity->GetPointer(0);
    for (std::size_t i = 0; i < corner_count; ++i) conn[i] = vtkIdType(i);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, connectivity);

    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(cells);
    poly->GetPointData()->SetTCoords(tcoords);

    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(poly);
    VtkHandle<vtkActor> actor = VtkHandle<vtkActor>::create();
    actor->SetMapper(mapper);

    // The image is decoded here, within a bounded size and by Qt's image
    // readers (which fail cleanly on damaged data), so that a texture that
    // cannot be shown is known now: its faces are drawn grey and the user is
    // told which texture was skipped and why.
    const TexturePlan plan = plan_texture(image_path, _texture_max_side());
    QString refused = plan.reason;
    vtkSmartPointer<vtkImageData> image;
    bool has_alpha = false;
    if (plan.kind != TexturePlan::Kind::Refused) {
        QImage decoded = read_texture_scaled(image_path, plan);
        has_alpha = decoded.hasAlphaChannel();
        if (decoded.isNull()) {
            refused = QString::fromUtf8("nie można zdekodować obrazu");
        } else {
            image = image_data_of(std::move(decoded));
            if (!image) refused = QString::fromUtf8("nie można zdekodować obrazu");
        }
    }
    if (!image) {
        actor->GetProperty()->SetColor(kUntexturedGrey, kUntexturedGrey, kUntexturedGrey);
        skipped_textures << skipped_texture_text(image_path, refused);
        return actor;
    }
    actor->GetProperty()->LightingOff();
    // An image without an alpha channel is stored with an opaque fourth
    // byte: the actor is opaque without VTK scanning every pixel to find out.
    if (image->GetPointData()->GetScalars()->GetNumberOfComponents() == 4 && !has_alpha) actor->ForceOpaqueOn();
    VtkHandle<vtkTexture> texture = VtkHandle<vtkTexture>::create();
    texture->SetInputData(image);
    texture->InterpolateOn();
    actor->SetTexture(texture);

    texture_refs.push_back(texture);
    int dims[3] = {0, 0, 0};
    image->GetDimensions(dims);
    texture_sources.push_back({image_path, texture_format(image_path), plan.declared, QSize(dims[0], dims[1])});
    return actor;
}

VtkHandle<vtkActor> Model3DView::_make_point_cloud_actor_vtk(const std::vector<float>& vertices,
                                                         const std::optional<std::vector<std::uint8_t>>& colors) {
    const std::size_t n = vertices.size() / 3;
    auto coords = vtkSmartPointer<vtkFloatArray>::New();
    coords->SetNumberOfComponents(3);
    coords->SetNumberOfTuples(vtkIdType(n));
    if (n) std::memcpy(coords->GetPointer(0), vertices.data(), n * 3 * sizeof(float));
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coords);
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);

    const bool coloured = colors && colors->size() == n * 3;
    if (coloured) {
        auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
        rgb->SetName("RGB");
        rgb->SetNumberOfComponents(3);
        rgb->SetNumberOfTuples(vtkIdType(n));
        if (n) std::memcpy(rgb->GetPointer(0), colors->data(), n * 3);
        poly->GetPointData()->SetScalars(rgb);
    }

    auto glyphs = vtkSmartPointer<vtkVertexGlyphFilter>::New();
    glyphs->SetInputData(poly);
    glyphs->Update();

    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(glyphs->GetOutputPort());
    if (coloured) {
        mapper->SetColorModeToDirectScalars();
        mapper->ScalarVisibilityOn();
    }
    VtkHandle<vtkActor> actor = VtkHandle<vtkActor>::create();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetPointSize(2.2f);
    if (!coloured) actor->GetProperty()->SetColor(0.78, 0.82, 0.86);
    return actor;
}

}  // namespace heliodex
