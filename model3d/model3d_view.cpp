#include "model3d_view.h"

#include "panel_rules.h"
#include "paths.h"
#include "qt_text.h"

#include <QLabel>
#include <QMessageBox>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "vtk_gl_widget.h"

#ifdef HELIODEX_HAVE_VTK
#include "vtk_command.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellPicker.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkIdTypeArray.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkJPEGReader.h>
#include <vtkPNGReader.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTexture.h>
#include <vtkUnsignedCharArray.h>
#include <vtkVertexGlyphFilter.h>
#endif

namespace heliodex {

bool VTK_AVAILABLE = false;

QString vtk_unavailable_text() {
    return QString::fromUtf8(
        "Nie udało się uruchomić modułu VTK.\n\n"
        "Widok 3D wymaga biblioteki VTK oraz karty graficznej ze sterownikiem OpenGL 3.2 lub nowszym. "
        "Zainstaluj wersję programu z obsługą 3D albo zaktualizuj sterownik karty graficznej, "
        "a następnie uruchom program ponownie.");
}

namespace {

// The numeric reading of a value, with JSON numbers taken directly.
inline std::optional<double> number_of(const JsonValue& v) {
    if (v.IsNumber()) return v.GetDouble();
    return numeric_reading(&v);
}

// The first three values of an outline or centre entry as real numbers.
std::optional<std::array<double, 3>> point3(const JsonValue& p) {
    if (!p.IsArray() || p.Size() < 3) return std::nullopt;
    std::array<double, 3> out{};
    for (rapidjson::SizeType i = 0; i < 3; ++i) {
        const auto v = number_of(p[i]);
        if (!v) return std::nullopt;
        out[i] = *v;
    }
    return out;
}

// `polygon_3d` as a list of entries (none when it is an empty value or not a list).
const JsonValue* outline_of(const JsonValue& panel) {
    const JsonValue* poly = member(panel, "polygon_3d");
    if (is_empty(poly) || !poly->IsArray()) return nullptr;
    return poly;
}

rapidjson::SizeType outline_size(const JsonValue& panel) {
    const JsonValue* poly = outline_of(panel);
    return poly ? poly->Size() : 0;
}

// The outline as a proper point list: every entry an array of one common
// length of at least three, every value a number. The result holds the first
// three values of each point and the mean of all points.
struct StrictOutline {
    std::vector<std::array<double, 3>> points;
    std::array<double, 3> mean{};
};

std::optional<StrictOutline> strict_outline(const JsonValue& panel) {
    const JsonValue* poly = outline_of(panel);
    if (!poly) return std::nullopt;
    StrictOutline out;
    out.points.reserve(poly->Size());
    std::optional<rapidjson::SizeType> width;
    std::vector<double> sums;
    for (const JsonValue& p : poly->GetArray()) {
        if (!p.IsArray() || p.Size() < 3) return std::nullopt;
        if (width && *width != p.Size()) return std::nullopt;
        if (!width) {
            width = p.Size();
            sums.assign(*width, 0.0);
        }
        std::array<double, 3> xyz{};
        for (rapidjson::SizeType i = 0; i < p.Size(); ++i) {
            const auto v = number_of(p[i]);
            if (!v) return std::nullopt;
            if (i < 3) xyz[i] = *v;
            sums[i] += *v;
        }
        out.points.push_back(xyz);
    }
    if (out.points.empty()) return std::nullopt;
    for (int i = 0; i < 3; ++i) out.mean[i] = sums[i] / double(out.points.size());
    return out;
}

QString display_q(const JsonValue* v) { return QString::fromStdString(display_text(v)); }

QString trim_end(QString s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace()) --n;
    s.truncate(n);
    return s;
}

// Extension of a file name as the model load compares it: from the last dot
// on, lower case, when that dot is neither the first nor the last character.
std::optional<std::string> model_extension(const std::filesystem::path& p) {
    const QString name = QString::fromStdString(path_to_utf8(p.filename()));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) return std::nullopt;
    return name.mid(dot).toLower().toStdString();
}

[[maybe_unused]] std::string lower_ascii(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool is_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

Model3DView::Model3DView(QWidget* parent)
    : QWidget(parent), manifest(make_empty_object()), mode(QString::fromUtf8("P0–P4")) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

#ifdef HELIODEX_HAVE_VTK
    const bool with_3d = VTK_AVAILABLE;
#else
    const bool with_3d = false;
#endif
    if (!with_3d) {
        auto* message = new QLabel(vtk_unavailable_text(), this);
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        layout->addWidget(message);
        return;
    }

#ifdef HELIODEX_HAVE_VTK
    vtk_widget = new VtkGLWidget(this);
    layout->addWidget(vtk_widget);

    info_overlay = new QLabel(vtk_widget);
    info_overlay->setTextFormat(Qt::PlainText);  // package texts are shown as written, never as markup
    info_overlay->setWordWrap(true);
    info_overlay->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    info_overlay->setStyleSheet(
        "QLabel {background: rgba(10, 20, 29, 235);color: white;border: 1px solid #e58a24;border-radius: "
        "7px;padding: 8px 10px;font-size: 13px;font-weight: 600;}");
    info_overlay->setMinimumWidth(220);
    info_overlay->setMaximumWidth(430);
    info_overlay->hide();
    info_overlay->raise();

    renderer = VtkHandle<vtkRenderer>::create();
    renderer->SetBackground(0.035, 0.055, 0.075);
    renderer->SetBackground2(0.09, 0.12, 0.15);
    renderer->GradientBackgroundOn();
    // The translucent overlays and the sphere are blended over the opaque
    // model in drawing order, without depth peeling: they hardly ever lie
    // behind one another, and peeling would triple the cost of every frame
    // with thousands of overlays.
    renderer->SetUseDepthPeeling(0);
    vtk_widget->render_window()->AddRenderer(renderer);

    interactor = VtkHandle<vtkRenderWindowInteractor>(vtk_widget->render_window()->GetInteractor());
    auto style = vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New();
    style->SetDefaultRenderer(renderer);
    interactor->SetInteractorStyle(style);

    picker = VtkHandle<vtkCellPicker>::create();
    picker->SetTolerance(0.004);

    VtkGLWidget* widget = vtk_widget;
    observe(
        interactor, vtkCommand::LeftButtonPressEvent,
        [this, widget](vtkObject*, unsigned long, void*) {
            label_kept_for_press_ = false;
            try {
                _on_left_click();
            } catch (...) {
                widget->defer_failure(std::current_exception());
            }
        },
        1.0f);
    observe(interactor, vtkCommand::LeftButtonReleaseEvent,
            [this](vtkObject*, unsigned long, void*) { label_kept_for_press_ = false; });
    // The camera style starts turning on the very press that picked a panel;
    // that start must not hide the label the pick has just shown.
    observe(interactor, vtkCommand::StartInteractionEvent, [this](vtkObject*, unsigned long, void*) {
        if (std::exchange(label_kept_for_press_, false)) return;
        _hide_info_overlay();
    });
    for (unsigned long ev : {vtkCommand::MouseWheelForwardEvent, vtkCommand::MouseWheelBackwardEvent,
                             vtkCommand::MiddleButtonPressEvent, vtkCommand::RightButtonPressEvent}) {
        observe(interactor, ev, [this](vtkObject*, unsigned long, void*) { _hide_info_overlay(); });
    }
    interactor->Initialize();
#endif
}

Model3DView::~Model3DView() {
#ifdef HELIODEX_HAVE_VTK
    if (interactor) interactor->RemoveAllObservers();
    _clear_scene();
#endif
}

PlyModel Model3DView::_read_textured_ply(const std::filesystem::path& path) { return heliodex::_read_textured_ply(path); }

// ---------------------------------------------------------------------------
// Loading

void Model3DView::load(const JsonPtr& project, const std::optional<std::filesystem::path>& base_dir_arg,
                       const JsonPtr& manifest_arg) {
    std::vector<JsonPtr> records = project ? project_panels(project) : std::vector<JsonPtr>{};
    std::unordered_map<QString, JsonPtr> by_id;
    for (const JsonPtr& p : records) by_id[QString::fromStdString(panel_id_text(*p))] = p;
    panels = std::move(records);
    panel_by_id = std::move(by_id);
    base_dir = base_dir_arg;
    manifest = (manifest_arg && !is_empty(manifest_arg)) ? manifest_arg : JsonPtr(make_empty_object());

    if (!renderer) return;

    const JsonValue* model_value = member(manifest, "model3d");
    if (is_empty(model_value) || !base_dir) {
        _clear_scene();
        render();
        return;
    }
    if (!model_value->IsString()) {
        throw std::runtime_error(std::string("Nieprawidłowa wartość model3d w manifeście: ") +
                                 display_text(model_value));
    }
    const std::optional<std::filesystem::path> model_path =
        resolve_in_workdir(*base_dir, std::string_view(model_value->GetString(), model_value->GetStringLength()));
    std::error_code ec;
    if (!model_path || !std::filesystem::exists(*model_path, ec)) {
        _clear_scene();
        render();
        return;
    }

    const std::optional<std::string> ext = model_extension(*model_path);
    if (ext != std::optional<std::string>(".ply")) {
        _clear_scene();
        render();
        const QString shown = ext ? QString::fromStdString(*ext) : QString::fromUtf8("brak rozszerzenia");
        QMessageBox::information(
            this, "Model 3D",
            QString::fromUtf8("Viewer 0.4.0 wczytuje obecnie rzeczywiste modele fotogrametryczne PLY.\n"
                              "Plik w paczce ma format: ") +
                shown);
        return;
    }

    QString failure;
    try {
        RenderBatch batch(*this);
        _load_ply_model(*model_path);
        _rebuild_panel_overlays();
        reset_view();
        return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QString::fromUtf8("nieznany błąd");
    }
    _clear_scene();
    render();
    QMessageBox::warning(this, "Model 3D",
                         QString::fromUtf8("Nie udało się wczytać rzeczywistego modelu 3D:\n\n") + failure);
}

void Model3DView::_load_ply_model(const std::filesystem::path& path) {
    const PlyModel model = _read_textured_ply(path);
    _clear_scene();
    _build_model_actors(model, path);
}

std::optional<std::filesystem::path> Model3DView::_texture_image_path(const PlyModel& model,
                                                                      const std::filesystem::path& model_path,
                                                                      int n) {
    if (n < 0) return std::nullopt;
    const std::filesystem::path folder = model_path.parent_path();
    const std::string stem = path_to_utf8(model_path.stem());
    const std::string numbered = stem + "_0_" + std::to_string(n);
    std::string name = std::size_t(n) < model.texture_files.size() ? model.texture_files[std::size_t(n)]
                                                                    : numbered + ".jpg";
    // Only the file name counts: the folders of another computer are dropped,
    // and both slash and backslash separate them.
    const std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) name.erase(0, cut + 1);
    // "." and ".." would name a folder (and ".." one outside the model's);
    // only a regular file beside the model counts as found.
    if (!name.empty() && name != "." && name != "..") {
        const std::filesystem::path candidate = folder / utf8_path(name);
        if (is_file(candidate)) return candidate;
    }
    for (const char* suffix : {".jpg", ".jpeg", ".png"}) {
        const std::filesystem::path candidate = folder / utf8_path(numbered + suffix);
        if (is_file(candidate)) return candidate;
    }
    return std::nullopt;
}

#ifdef HELIODEX_HAVE_VTK

void Model3DView::_build_model_actors(const PlyModel& model, const std::filesystem::path& model_path) {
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
        std::vector<std::pair<std::int32_t, std::filesystem::path>> drawn;
        for (std::int32_t n : numbers) {
            if (n < 0) continue;  // faces without a texture are never drawn
            if (auto image = _texture_image_path(model, model_path, n)) drawn.emplace_back(n, *image);
        }
        if (drawn.size() == 1 && numbers.size() == 1) {
            // The usual case: one texture for all faces.
            std::vector<std::size_t> all(count);
            for (std::size_t i = 0; i < count; ++i) all[i] = i;
            VtkHandle<vtkActor> actor = _make_textured_actor(model.vertices, faces, all, drawn.front().second);
            mesh_actors.push_back(actor);
            mesh_actor_set.insert(actor.get());
            renderer->AddActor(actor);
        } else {
            for (const auto& [n, image] : drawn) {
                std::vector<std::size_t> ids;
                for (std::size_t i = 0; i < count; ++i)
                    if (tex[i] == n) ids.push_back(i);
                VtkHandle<vtkActor> actor = _make_textured_actor(model.vertices, faces, ids, image);
                mesh_actors.push_back(actor);
                mesh_actor_set.insert(actor.get());
                renderer->AddActor(actor);
            }
        }
    }
    if (mesh_actors.empty()) {
        VtkHandle<vtkActor> actor = _make_point_cloud_actor(model.vertices, model.colors);
        mesh_actors.push_back(actor);
        mesh_actor_set.insert(actor.get());
        renderer->AddActor(actor);
    }
}

VtkHandle<vtkActor> Model3DView::_make_textured_actor(const std::vector<float>& vertices, const PlyFaces& faces,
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
    actor->GetProperty()->LightingOff();

    VtkHandle<vtkImageReader2> reader;
    if (lower_ascii(path_to_utf8(image_path.extension())) == ".png") {
        reader = VtkHandle<vtkImageReader2>(vtkSmartPointer<vtkPNGReader>::New().GetPointer());
    } else {
        reader = VtkHandle<vtkImageReader2>(vtkSmartPointer<vtkJPEGReader>::New().GetPointer());
    }
    reader->SetFileName(path_to_utf8(image_path).c_str());
    VtkHandle<vtkTexture> texture = VtkHandle<vtkTexture>::create();
    texture->SetInputConnection(reader->GetOutputPort());
    texture->InterpolateOn();
    actor->SetTexture(texture);

    texture_refs.push_back(texture);
    texture_reader_refs.push_back(reader);
    return actor;
}

VtkHandle<vtkActor> Model3DView::_make_point_cloud_actor(const std::vector<float>& vertices,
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

void Model3DView::_clear_scene() {
    if (selected_sphere_actor) {
        if (renderer) renderer->RemoveActor(selected_sphere_actor);
        selected_sphere_actor.reset();
    }
    if (selected_outline_actor) {
        if (renderer) renderer->RemoveActor(selected_outline_actor);
        selected_outline_actor.reset();
    }
    _hide_info_overlay();
    if (!renderer) return;
    for (const auto& a : mesh_actors) renderer->RemoveActor(a);
    for (const auto& a : panel_actors) renderer->RemoveActor(a);
    mesh_actors.clear();
    mesh_actor_set.clear();
    panel_actors.clear();
    panel_actor_map.clear();
    texture_refs.clear();
    texture_reader_refs.clear();
}

// ---------------------------------------------------------------------------
// Camera and drawing

void Model3DView::reset_view() {
    if (!renderer) return;
    // ResetCamera keeps the current direction of view; start from VTK's
    // initial camera so that every reset gives the same default angle.
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(0.0, 0.0, 0.0);
    camera->SetPosition(0.0, 0.0, 1.0);
    camera->SetViewUp(0.0, 1.0, 0.0);
    renderer->ResetCamera();
    camera->Azimuth(35);
    camera->Elevation(28);
    camera->OrthogonalizeViewUp();
    renderer->ResetCameraClippingRange();
    render();
}

void Model3DView::fit_model() { reset_view(); }

void Model3DView::focus_selected_panel() {
    if (!renderer || !selected_panel_id) return;
    const auto it = panel_by_id.find(*selected_panel_id);
    if (it == panel_by_id.end() || !it->second) return;
    const JsonValue* coord = member(*it->second, "coordinate_3d");
    if (is_empty(coord) || !coord->IsArray() || coord->Size() < 3) return;
    const auto f = point3(*coord);
    if (!f) return;
    vtkCamera* camera = renderer->GetActiveCamera();
    double focal[3], position[3];
    camera->GetFocalPoint(focal);
    camera->GetPosition(position);
    const double d[3] = {(*f)[0] - focal[0], (*f)[1] - focal[1], (*f)[2] - focal[2]};
    camera->SetFocalPoint((*f)[0], (*f)[1], (*f)[2]);
    camera->SetPosition(position[0] + d[0], position[1] + d[1], position[2] + d[2]);
    renderer->ResetCameraClippingRange();
    render();
}

void Model3DView::render() {
    if (!vtk_widget) return;
    if (render_hold_ > 0) {
        render_wanted_ = true;
        return;
    }
    try {
        vtk_widget->render_now();
    } catch (const std::exception&) {
    }
}

// ---------------------------------------------------------------------------
// Overlays

namespace {

// Polygons collected for one overlay actor: one cell per panel.
struct OverlayCells {
    std::vector<std::array<double, 3>> points;
    std::vector<vtkIdType> offsets{0};
    std::vector<vtkIdType> connectivity;
    std::vector<unsigned char> rgba;  // one colour with opacity per cell
    std::vector<JsonPtr> panels;      // the panel of each cell

    void add(const JsonPtr& panel, const std::vector<std::array<double, 3>>& outline, const std::array<double, 3>& rgb,
             double opacity) {
        const vtkIdType first = vtkIdType(points.size());
        points.insert(points.end(), outline.begin(), outline.end());
        for (vtkIdType i = 0; i < vtkIdType(outline.size()); ++i) connectivity.push_back(first + i);
        offsets.push_back(vtkIdType(connectivity.size()));
        for (double c : rgb) rgba.push_back(static_cast<unsigned char>(std::lround(c * 255.0)));
        rgba.push_back(static_cast<unsigned char>(std::lround(opacity * 255.0)));
        panels.push_back(panel);
    }

    // The cells as poly data, handed over as whole arrays.
    vtkSmartPointer<vtkPolyData> poly_data(bool with_colours) const {
        auto xyz = vtkSmartPointer<vtkDoubleArray>::New();
        xyz->SetNumberOfComponents(3);
        xyz->SetNumberOfTuples(vtkIdType(points.size()));
        std::memcpy(xyz->GetPointer(0), points.data(), points.size() * sizeof(points[0]));
        auto pts = vtkSmartPointer<vtkPoints>::New();
        pts->SetData(xyz);
        auto off = vtkSmartPointer<vtkIdTypeArray>::New();
        off->SetNumberOfTuples(vtkIdType(offsets.size()));
        std::memcpy(off->GetPointer(0), offsets.data(), offsets.size() * sizeof(vtkIdType));
        auto conn = vtkSmartPointer<vtkIdTypeArray>::New();
        conn->SetNumberOfTuples(vtkIdType(connectivity.size()));
        std::memcpy(conn->GetPointer(0), connectivity.data(), connectivity.size() * sizeof(vtkIdType));
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        polys->SetData(off, conn);
        auto poly = vtkSmartPointer<vtkPolyData>::New();
        poly->SetPoints(pts);
        poly->SetPolys(polys);
        if (with_colours) {
            auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
            colours->SetName("OverlayColors");
            colours->SetNumberOfComponents(4);
            colours->SetNumberOfTuples(vtkIdType(panels.size()));
            std::memcpy(colours->GetPointer(0), rgba.data(), rgba.size());
            poly->GetCellData()->SetScalars(colours);
        }
        return poly;
    }
};

}  // namespace

void Model3DView::_rebuild_panel_overlays() {
    if (!renderer) return;
    for (const auto& a : panel_actors) renderer->RemoveActor(a);
    panel_actors.clear();
    panel_actor_map.clear();

    OverlayCells others;    // one actor for all panels that are not selected
    OverlayCells selected;  // the selected panel (every record with its id)
    for (const JsonPtr& panel : panels) {
        if (!panel) continue;
        const bool defect = is_defect(*panel);
        if (defects_only && !defect) continue;
        if (outline_size(*panel) < 3) continue;
        const auto outline = strict_outline(*panel);
        if (!outline) continue;  // no overlay for this panel; the others go on
        if (selected_panel_id && QString::fromStdString(panel_id_text(*panel)) == *selected_panel_id) {
            selected.add(panel, outline->points, {1.0, 1.0, 1.0}, 0.42);
        } else {
            others.add(panel, outline->points, _priority_rgb(member(*panel, "priority")), defect ? 0.22 : 0.04);
        }
    }

    auto add_actor = [this](const OverlayCells& cells, bool merged) {
        if (cells.panels.empty()) return;
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(cells.poly_data(merged));
        VtkHandle<vtkActor> actor = VtkHandle<vtkActor>::create();
        actor->SetMapper(mapper);
        vtkProperty* prop = actor->GetProperty();
        if (merged) {
            // Colour and opacity of each panel come from its cell's RGBA.
            mapper->SetColorModeToDirectScalars();
            mapper->SetScalarModeToUseCellData();
            mapper->ScalarVisibilityOn();
            prop->SetLineWidth(2.0f);
        } else {
            mapper->ScalarVisibilityOff();
            prop->SetColor(1.0, 1.0, 1.0);
            prop->SetOpacity(0.42);
            prop->SetLineWidth(5.0f);
        }
        prop->EdgeVisibilityOn();
        renderer->AddActor(actor);
        panel_actors.push_back(actor);
        panel_actor_map[actor.get()] = cells.panels;
    };
    add_actor(others, true);
    add_actor(selected, false);
    render();
}

// ---------------------------------------------------------------------------
// Markers and label

void Model3DView::_show_selected_panel_outline(const JsonPtr& panel) {
    if (!renderer) return;
    if (selected_outline_actor) {
        renderer->RemoveActor(selected_outline_actor);
        selected_outline_actor.reset();
    }
    if (!panel || outline_size(*panel) < 3) return;
    const JsonValue* poly = outline_of(*panel);
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetDataTypeToDouble();
    for (const JsonValue& p : poly->GetArray()) {
        const auto xyz = point3(p);
        if (!xyz) return;
        pts->InsertNextPoint(xyz->data());
    }
    const vtkIdType n = pts->GetNumberOfPoints();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType i = 0; i < n; ++i) {
        const vtkIdType ids[2] = {i, (i + 1) % n};
        lines->InsertNextCell(2, ids);
    }
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(pts);
    data->SetLines(lines);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    VtkHandle<vtkActor> actor = VtkHandle<vtkActor>::create();
    actor->SetMapper(mapper);
    vtkProperty* prop = actor->GetProperty();
    prop->SetColor(1.0, 1.0, 1.0);
    prop->SetLineWidth(5.0f);
    prop->SetOpacity(1.0);
    prop->LightingOff();
    renderer->AddActor(actor);
    selected_outline_actor = actor;
}

void Model3DView::_show_selected_panel_sphere(const JsonPtr& panel) {
    if (!renderer) return;
    if (selected_sphere_actor) {
        renderer->RemoveActor(selected_sphere_actor);
        selected_sphere_actor.reset();
    }
    if (!panel) return;
    const auto centre = _panel_center_3d(*panel);
    if (!centre) return;
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetCenter(centre->data());
    source->SetRadius(_sphere_radius(*panel));
    source->SetThetaResolution(32);
    source->SetPhiResolution(24);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(source->GetOutputPort());
    VtkHandle<vtkActor> actor = VtkHandle<vtkActor>::create();
    actor->SetMapper(mapper);
    vtkProperty* prop = actor->GetProperty();
    prop->SetColor(1.0, 0.82, 0.05);
    prop->SetOpacity(0.58);
    prop->SetAmbient(0.75);
    prop->SetDiffuse(0.25);
    prop->SetSpecular(0.15);
    renderer->AddActor(actor);
    selected_sphere_actor = actor;
}

// ---------------------------------------------------------------------------
// Picking

void Model3DView::_on_left_click() {
    if (!renderer || !interactor || !picker) return;
    JsonPtr panel;
    try {
        const int* pos = interactor->GetEventPosition();
        if (!picker->Pick(pos[0], pos[1], 0.0, renderer)) return;
        vtkActor* hit = picker->GetActor();
        if (!hit) return;
        if (const auto it = panel_actor_map.find(hit); it != panel_actor_map.end()) {
            const vtkIdType cell = picker->GetCellId();
            if (cell >= 0 && std::size_t(cell) < it->second.size()) panel = it->second[std::size_t(cell)];
        } else if (mesh_actor_set.count(hit)) {
            double world[3];
            picker->GetPickPosition(world);
            panel = _nearest_panel_to_world_point({world[0], world[1], world[2]});
        }
    } catch (const std::exception&) {
        return;
    }
    if (!panel) return;
    label_kept_for_press_ = true;
    _select_panel_from_3d(panel);
}

#else  // no VTK: the view only shows its message

void Model3DView::_build_model_actors(const PlyModel&, const std::filesystem::path&) {}
VtkHandle<vtkActor> Model3DView::_make_textured_actor(const std::vector<float>&, const PlyFaces&,
                                                      const std::vector<std::size_t>&, const std::filesystem::path&) {
    return {};
}
VtkHandle<vtkActor> Model3DView::_make_point_cloud_actor(const std::vector<float>&,
                                                         const std::optional<std::vector<std::uint8_t>>&) {
    return {};
}
void Model3DView::_clear_scene() { _hide_info_overlay(); }
void Model3DView::reset_view() {}
void Model3DView::fit_model() {}
void Model3DView::focus_selected_panel() {}
void Model3DView::render() {}
void Model3DView::_rebuild_panel_overlays() {}
void Model3DView::_show_selected_panel_outline(const JsonPtr&) {}
void Model3DView::_show_selected_panel_sphere(const JsonPtr&) {}
void Model3DView::_on_left_click() {}

#endif

// ---------------------------------------------------------------------------
// Rules shared by both builds

Model3DView::RenderBatch::RenderBatch(Model3DView& view) : view_(view) { ++view_.render_hold_; }

Model3DView::RenderBatch::~RenderBatch() {
    if (--view_.render_hold_ == 0 && std::exchange(view_.render_wanted_, false)) view_.render();
}

std::array<double, 3> Model3DView::_priority_rgb(const JsonValue* priority) {
    const QString text = QString::fromStdString(text_or(priority, "")).toUpper();
    if (text.contains("P4")) return {0.85, 0.1, 0.1};
    if (text.contains("P3")) return {0.95, 0.35, 0.1};
    if (text.contains("P2")) return {1.0, 0.7, 0.1};
    if (text.contains("P1")) return {0.2, 0.7, 1.0};
    return {0.2, 0.85, 0.35};
}

std::optional<std::array<double, 3>> Model3DView::_panel_center_3d(const JsonValue& panel) {
    const JsonValue* coord = member(panel, "coordinate_3d");
    if (!is_empty(coord) && coord->IsArray() && coord->Size() >= 3) {
        if (auto c = point3(*coord)) return c;
    }
    if (outline_size(panel) >= 3) {
        if (auto outline = strict_outline(panel)) return outline->mean;
    }
    return std::nullopt;
}

double Model3DView::_sphere_radius(const JsonValue& panel) {
    constexpr double fallback = 0.25;
    const JsonValue* poly = outline_of(panel);
    if (!poly || poly->Size() < 2) return fallback;
    std::vector<std::array<double, 3>> pts;
    for (const JsonValue& p : poly->GetArray()) {
        const auto xyz = point3(p);
        if (!xyz) return fallback;
        pts.push_back(*xyz);
    }
    double shortest = 0.0, longest = 0.0;
    bool any = false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        const double len = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                     (a[2] - b[2]) * (a[2] - b[2]));
        if (!(len != 0.0)) continue;  // zero-length edges are left out
        if (!any) {
            shortest = longest = len;
            any = true;
        } else {
            shortest = std::min(shortest, len);
            longest = std::max(longest, len);
        }
    }
    if (!any) return fallback;
    const double radius = std::max(0.42 * shortest, 0.16 * longest);
    if (!(radius > 0.0) || !std::isfinite(radius)) return fallback;
    return radius;
}

JsonPtr Model3DView::_nearest_panel_to_world_point(const std::array<double, 3>& point) const {
    if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2])) return {};
    JsonPtr best;
    double best_distance = 0.0;
    for (const JsonPtr& panel : panels) {
        if (!panel) continue;
        const auto centre = _panel_center_3d(*panel);
        if (!centre) continue;
        const double dx = (*centre)[0] - point[0], dy = (*centre)[1] - point[1], dz = (*centre)[2] - point[2];
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (std::isnan(distance)) continue;
        if (!best || distance < best_distance) {
            best = panel;
            best_distance = distance;
        }
    }
    return best;
}

QString Model3DView::_selected_panel_text(const JsonValue& panel) {
    // Every text is shortened before the label lays it out.
    const QString id = shortened_for_display(QString::fromStdString(text_or(member(panel, "panel_id"), "")).trimmed());
    const QString priority = shortened_for_display(QString::fromStdString(text_or(member(panel, "priority"), "-")).trimmed());
    QString defect = shortened_for_display(QString::fromStdString(text_or(member(panel, "defect"), "BRAK DEFEKTU")).trimmed());
    // Lengths count characters (code points), not UTF-16 units.
    const QList<uint> chars = defect.toUcs4();
    if (chars.size() > 38) {
        defect = trim_end(QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), 35)) + "...";
    }
    QStringList location;
    const JsonValue* table = member(panel, "table_id");
    if (!is_empty(table)) {
        const QString t = shortened_for_display(display_q(table).trimmed());
        if (!t.isEmpty()) location << t;
    }
    auto add_place = [&](const char* key, const char* prefix) {
        const JsonValue* v = member(panel, key);
        if (!v || v->IsNull() || (v->IsString() && v->GetStringLength() == 0)) return;
        location << QString::fromLatin1(prefix) + shortened_for_display(display_q(v));
    };
    add_place("row", "R");
    add_place("col", "C");

    QStringList lines;
    if (!id.isEmpty()) lines << id;
    lines << priority + " | " + defect;
    if (!location.isEmpty()) lines << location.join(" / ");
    return lines.join("\n");
}

void Model3DView::_show_selected_panel_label(const JsonPtr& panel) {
    if (!info_overlay || !panel) return;
    info_overlay->setText(_selected_panel_text(*panel));
    info_overlay->adjustSize();
    _position_info_overlay();
    info_overlay->show();
    info_overlay->raise();
}

void Model3DView::_position_info_overlay() {
    if (!info_overlay || !vtk_widget) return;
    info_overlay->adjustSize();
    const int x = std::max(14, vtk_widget->width() - info_overlay->width() - 14);
    info_overlay->move(x, 14);
    info_overlay->raise();
}

void Model3DView::_hide_info_overlay() {
    if (info_overlay) info_overlay->hide();
}

void Model3DView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (info_overlay && info_overlay->isVisible()) _position_info_overlay();
}

void Model3DView::_select_panel_from_3d(const JsonPtr& panel) {
    if (!panel) return;
    RenderBatch batch(*this);
    try {
        selected_panel_id = QString::fromStdString(text_or(member(*panel, "panel_id"), ""));
        _rebuild_panel_overlays();
        _show_selected_panel_outline(panel);
        _show_selected_panel_sphere(panel);
        _show_selected_panel_label(panel);
    } catch (const std::exception&) {
        // The view's own selection steps are decoration: the pick still counts.
    }
    emit panelClicked(panel);
    render();
}

// ---------------------------------------------------------------------------
// Setters

void Model3DView::set_mode(const QString& new_mode) {
    mode = new_mode;
    _rebuild_panel_overlays();
}

void Model3DView::set_defects_only(bool enabled) {
    defects_only = enabled;
    _rebuild_panel_overlays();
}

void Model3DView::set_selected_panel(const QString& panel_id) {
    selected_panel_id = panel_id;
    if (!renderer) return;
    RenderBatch batch(*this);
    _rebuild_panel_overlays();
    const auto it = panel_by_id.find(panel_id);
    if (it != panel_by_id.end() && it->second) {
        _show_selected_panel_outline(it->second);
        _show_selected_panel_sphere(it->second);
        _show_selected_panel_label(it->second);
    }
    render();
}

}  // namespace heliodex
