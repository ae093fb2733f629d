/*
 * Holds the state and rules of the 3D page and passes the drawing to a backend, which may be
 * absent. load turns a package into a scene content, and _show_scene either draws it or keeps it
 * until complete_3d_support has built the page. Changes of selection, layer or filter mark the
 * overlays or the selection markers stale; they are rebuilt at once on a visible page and
 * otherwise when it is shown. Several steps that each ask for a picture are grouped in a
 * RenderBatch, so that they end in one render.
 */
#include "model3d_view.h"

#include "model3d_backend.h"
#include "model3d_plugin_loader.h"
#include "model3d_support.h"
#include "panel_outline.h"
#include "panel_rules.h"
#include "paths.h"
#include "qt_text.h"
#include "view_palette.h"
#include "vtk_gl_widget.h"

#include <QLabel>
#include <QMessageBox>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace heliodex {

// False until settle_vtk_available has run; _build_content sets it back to false when the plugin
// turns out not to load.
bool VTK_AVAILABLE = false;

QString vtk_unavailable_text() {
    return QString::fromUtf8(
        "Nie udało się uruchomić modułu VTK.\n\n"
        "Widok 3D wymaga biblioteki VTK oraz karty graficznej ze sterownikiem OpenGL 3.2 lub nowszym. "
        "Zainstaluj wersję programu z obsługą 3D albo zaktualizuj sterownik karty graficznej, "
        "a następnie uruchom program ponownie.");
}

namespace {

using namespace model3d_detail;

QString display_q(const JsonValue* v) { return QString::fromStdString(display_text(v)); }

// Leading spaces stay. _selected_panel_text uses it after cutting a text, so that no space is left
// before the dots.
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
    // "Farm.PLY" gives ".ply", while ".ply" and "model." give none. The last dot counts, so
    // "a.ply.zip" gives ".zip".
    if (dot <= 0 || dot == name.size() - 1) return std::nullopt;
    return name.mid(dot).toLower().toStdString();
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

Model3DView::Model3DView(QWidget* parent)
    : QWidget(parent), manifest(make_empty_object()), mode(QString::fromUtf8("P0–P4")) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    if (vtk_check_pending()) {
        // Until then the view has neither backend nor renderer, and _show_scene keeps what it is
        // given in pending_scene_.
        support_pending_ = true;  // complete_3d_support builds the content
        return;
    }
    _build_content();
}

// Builds the content that the constructor put off, and does nothing on a second call or when
// nothing was put off. showEvent calls it, and so does load when it meets a bad model value. It
// runs the start-up check itself if that is still pending, because _build_content reads
// VTK_AVAILABLE.
void Model3DView::complete_3d_support() {
    if (!support_pending_) return;
    if (vtk_check_pending()) settle_vtk_available();
    // Must be cleared before the kept scene is shown below: with the flag still set, _show_scene
    // would only store the scene again.
    support_pending_ = false;
    _build_content();
    if (vtk_widget) emit renderWindowBuilt();
    // The exchange empties pending_scene_ whether or not there is a renderer, so a kept model is
    // not held in memory when 3D support proves missing.
    if (std::optional<SceneContent> scene = std::exchange(pending_scene_, std::nullopt); scene && renderer) {
        // The load came before the selection that followed it; the markers
        // that selection left to be placed stay to be placed.
        const bool markers = markers_stale_;
        _show_scene(std::move(*scene));
        markers_stale_ = markers_stale_ || markers;
    }
}

void Model3DView::_build_content() {
    QLayout* layout = this->layout();
    // The VTK part comes from the 3D plugin, loaded here the first time: a
    // plugin that is missing or does not load leaves the program without 3D
    // support, as a build without VTK is.
    if (VTK_AVAILABLE) {
        backend_ = model3d_backend();
        if (!backend_) VTK_AVAILABLE = false;
    }
    // Read here and not in the constructor, because a deferred check may have run only just before
    // this call. _texture_max_side falls back on it.
    settled_texture_side_ = settled_max_texture_size();
    if (!backend_) {
        // Without a backend the message is the whole page: vtk_widget and renderer are not built
        // here, and the operations below test for that.
        auto* message = new QLabel(vtk_unavailable_text(), this);
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        layout->addWidget(message);
        return;
    }

    backend_->build_content(*this);
}

Model3DView::~Model3DView() {
    if (backend_) backend_->release(*this);
}

// The qualified name reaches the free function; an unqualified one would find this member and call
// itself without end.
PlyModel Model3DView::_read_textured_ply(const std::filesystem::path& path) { return heliodex::_read_textured_ply(path); }

// ---------------------------------------------------------------------------
// Loading

void Model3DView::load(const JsonPtr& project, const std::optional<std::filesystem::path>& base_dir_arg,
                       const JsonPtr& manifest_arg) {
    // The panels are replaced first, whatever becomes of the model. A missing project counts as
    // one without panels, and each return or throw below leaves the new panels and manifest in
    // place.
    std::vector<JsonPtr> records = project ? project_panels(project) : std::vector<JsonPtr>{};
    panel_by_id.clear();
    // The index is filled by panel_record at the first lookup, so a load does not pay for it.
    panel_by_id_stale_ = true;
    panels = std::move(records);
    overlays_stale_ = true;
    base_dir = base_dir_arg;
    manifest = (manifest_arg && !is_empty(manifest_arg)) ? manifest_arg : JsonPtr(make_empty_object());
    // A scene kept by an earlier load belongs to the old package and must not appear when the page
    // is built, even if this load returns early.
    pending_scene_.reset();

    // Before the 3D page is built (complete_3d_support) the model is checked
    // and read as with 3D support, unless the 3D check has found none; the
    // scene is built with the page.
    if (!_scene_expected()) return;

    const JsonValue* model_value = member(manifest, "model3d");
    if (is_empty(model_value) || !base_dir) {
        _show_scene({SceneContent::Kind::NoModel, {}, {}});
        return;
    }
    if (!model_value->IsString()) {
        // Without 3D support the value is never read, so a bad one fails
        // the open only where the 3D page could show a model: before the
        // check has run, this one case settles it now.
        complete_3d_support();
        // Still no renderer after the check means no 3D support, and the bad value is then passed
        // over without an error.
        if (!renderer) return;
        throw std::runtime_error(std::string("Nieprawidłowa wartość model3d w manifeście: ") +
                                 display_text(model_value));
    }
    const std::optional<std::filesystem::path> model_path =
        resolve_in_workdir(*base_dir, std::string_view(model_value->GetString(), model_value->GetStringLength()));
    std::error_code ec;
    // With the error code, exists does not throw on a file system error; such a path, one that
    // does not resolve and a missing file all count as no model.
    if (!model_path || !std::filesystem::exists(*model_path, ec)) {
        _show_scene({SceneContent::Kind::NoModel, {}, {}});
        return;
    }

    const std::optional<std::string> ext = model_extension(*model_path);
    if (ext != std::optional<std::string>(".ply")) {
        // The scene is emptied before the message box opens, since the box waits for the user and
        // the old model would stay behind it. Empty differs from NoModel in showing no notice: the
        // box has already said why.
        _show_scene({SceneContent::Kind::Empty, {}, {}});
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
        // The file is read before _show_scene is entered, so a read error leaves the old scene
        // untouched until it is emptied below. The model is read even while the page is not built,
        // and then waits in pending_scene_.
        _show_scene({SceneContent::Kind::Model, _read_textured_ply(*model_path), *model_path});
        return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QString::fromUtf8("nieznany błąd");
    }
    _show_scene({SceneContent::Kind::Empty, {}, {}});
    QMessageBox::warning(this, "Model 3D",
                         QString::fromUtf8("Nie udało się wczytać rzeczywistego modelu 3D:\n\n") + failure);
}

// True when there is a scene to draw in, or when one may still come: the content is not built yet
// and the 3D check is either pending or has succeeded. load and set_selected_panel stop early when
// it is false.
bool Model3DView::_scene_expected() const {
    return renderer || (support_pending_ && (vtk_check_pending() || VTK_AVAILABLE));
}

// Takes the content by value so that it can be moved into pending_scene_. With 3D support missing
// the content is dropped. A model that cannot be built leaves an empty scene and a warning, and
// the error does not reach the caller.
void Model3DView::_show_scene(SceneContent content) {
    if (support_pending_) {
        pending_scene_ = std::move(content);
        return;
    }
    if (!renderer) return;
    if (content.kind != SceneContent::Kind::Model) {
        _clear_scene();
        render();
        // Shown after _clear_scene, which also puts away notices left from the scene before; the
        // other order could hide it again.
        if (content.kind == SceneContent::Kind::NoModel) _show_no_model_notice();
        return;
    }
    QString failure;
    try {
        // The batch lives inside the try block, so on an exception it has ended before a catch
        // clause runs, and the render after the clauses is not held back by it.
        RenderBatch batch(*this);
        _clear_scene();
        _build_model_actors(content.model, content.path);
        // Called directly and not through _refresh_overlays, which would put the work off while
        // the page is hidden.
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

// Looks a panel up by id and builds the index first if a load has replaced the panels since. Code
// that changes panels must set panel_by_id_stale_ as load does, or lookups return the old records.
JsonPtr Model3DView::panel_record(const QString& id) {
    if (panel_by_id_stale_) {
        panel_by_id.reserve(panels.size());
        for (const JsonPtr& p : panels) panel_by_id.insert_panel(*p, p);
        panel_by_id_stale_ = false;
    }
    return panel_by_id.value(id);
}

// ---------------------------------------------------------------------------
// Operations drawn by the VTK part; without it the view only shows its message.

void Model3DView::_clear_scene() {
    // The backend takes over the whole clearing; without one there are only the notices to hide.
    if (backend_) {
        backend_->clear_scene(*this);
        return;
    }
    _hide_info_overlay();
    _hide_texture_notice();
    _hide_no_model_notice();
}

void Model3DView::reset_view() {
    if (backend_) backend_->reset_view(*this);
}

void Model3DView::fit_model() { reset_view(); }

void Model3DView::focus_selected_panel() {
    if (backend_) backend_->focus_selected_panel(*this);
}

void Model3DView::render() {
    if (backend_) backend_->render(*this);
}

void Model3DView::_show_selected_panel_outline(const JsonPtr& panel) {
    if (backend_) backend_->show_selected_panel_outline(*this, panel);
}

void Model3DView::_show_selected_panel_sphere(const JsonPtr& panel) {
    if (backend_) backend_->show_selected_panel_sphere(*this, panel);
}

void Model3DView::_build_model_actors(const PlyModel& model, const std::filesystem::path& model_path) {
    if (backend_) backend_->build_model_actors(*this, model, model_path);
}

VtkHandle<vtkActor> Model3DView::_make_textured_actor(const std::vector<float>& vertices, const PlyFaces& faces,
                                                      const std::vector<std::size_t>& face_ids,
                                                      const std::filesystem::path& image_path) {
    return backend_ ? backend_->make_textured_actor(*this, vertices, faces, face_ids, image_path) : nullptr;
}

VtkHandle<vtkActor> Model3DView::_make_point_cloud_actor(const std::vector<float>& vertices,
                                                         const std::optional<std::vector<std::uint8_t>>& colors) {
    return backend_ ? backend_->make_point_cloud_actor(*this, vertices, colors) : nullptr;
}

int Model3DView::_texture_max_side() const {
    // The view's own context once it exists; before the 3D page is first
    // shown, the context of the start-up check; without either, a size every
    // OpenGL 3.2 context takes.
    const int gl = backend_ && vtk_widget ? backend_->max_texture_size(*this) : 0;
    if (gl > 0) return gl;
    // So a live context that reports 16384 wins over a start-up value of 8192, and the start-up
    // value is used while the live one is still 0.
    return settled_texture_side_ > 0 ? settled_texture_side_ : 8192;
}

void Model3DView::_rebuild_panel_overlays() {
    if (backend_) backend_->rebuild_panel_overlays(*this);
}

void Model3DView::_build_pick_locators() {
    if (backend_) backend_->build_pick_locators(*this);
}

void Model3DView::_on_left_click() {
    if (backend_) backend_->on_left_click(*this);
}

// ---------------------------------------------------------------------------
// Rules shared by both builds

Model3DView::RenderBatch::RenderBatch(Model3DView& view) : view_(view) { ++view_.render_hold_; }

Model3DView::RenderBatch::~RenderBatch() {
    // With two batches open the inner one takes the count from 2 to 1 and does nothing; the outer
    // one reaches 0 and renders once if asked. The request is cleared before the render, so it is
    // not served twice.
    if (--view_.render_hold_ == 0 && std::exchange(view_.render_wanted_, false)) view_.render();
}

std::array<double, 3> Model3DView::_priority_rgb(const JsonValue* priority) {
    // The most urgent class the text names wins here, unlike priority_class.
    const QString text = QString::fromStdString(text_or(priority, "")).toUpper();
    // Counting down makes "P1/P4" come out as class 4. A text that names none of P1 to P4, an
    // empty one included, gets the colour of class 0.
    for (int n = 4; n >= 1; --n) {
        if (text.contains(QStringLiteral("P%1").arg(n))) return MODEL_PRIORITY_RGB[size_t(n)];
    }
    return MODEL_PRIORITY_RGB[0];
}

// The panel's own coordinate comes first. If it is missing, too short or unreadable, the mean of
// an outline of at least three points stands in, and a panel with neither has no centre and cannot
// be picked by distance.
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
        // One unreadable point gives up the whole outline, because leaving it out would join its
        // neighbours by an edge the panel does not have.
        if (!xyz) return fallback;
        pts.push_back(*xyz);
    }
    double shortest = 0.0, longest = 0.0;
    bool any = false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        // The remainder joins the last point to the first, so the closing edge is measured too.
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
    // For edges of 1 and 2 the shorter side decides (0.42 against 0.32); for 1 and 4 the longer
    // one does (0.42 against 0.64), so a long narrow panel still gets a sphere that can be seen.
    const double radius = std::max(0.42 * shortest, 0.16 * longest);
    // Written as a negated comparison so that NaN, which compares false, also ends in the
    // fallback.
    if (!(radius > 0.0) || !std::isfinite(radius)) return fallback;
    return radius;
}

// A linear search over the panels by the distance of their centres. The result is empty for a
// point that is not finite or when no panel has a centre; there is no limit on how far the nearest
// panel may be.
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
        // A NaN kept as the best distance would never be beaten, since no comparison with it is
        // true.
        if (std::isnan(distance)) continue;
        // The strict comparison keeps the earlier panel when two are equally far.
        if (!best || distance < best_distance) {
            best = panel;
            best_distance = distance;
        }
    }
    return best;
}

// Builds two or three lines: the id if there is one, then priority and defect, then the place in
// the farm if any part of it is known. The second line is there even for an empty record, with "-"
// as the priority.
QString Model3DView::_selected_panel_text(const JsonValue& panel) {
    // Every text is shortened before the label lays it out.
    const QString id = shortened_for_display(QString::fromStdString(text_or(member(panel, "panel_id"), "")).trimmed());
    const QString priority = shortened_for_display(QString::fromStdString(text_or(member(panel, "priority"), "-")).trimmed());
    QString defect = shortened_for_display(QString::fromStdString(panel_defect_text(panel)).trimmed());
    // Lengths count characters (code points), not UTF-16 units.
    const QList<uint> chars = defect.toUcs4();
    // A text of 38 characters stays whole; one of 39 is cut to 35 and given three dots, so the
    // result is again at most 38 long.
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
        // Tested by hand for null and the empty string only, so a row or column numbered 0 is
        // still shown.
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
    // Placed again although _position_info_overlay has just done so: the notice makes room only
    // for a label that is not hidden, and a label shown for the first time was still hidden then.
    if (no_model_notice && !no_model_notice->isHidden()) _position_no_model_notice();
}

void Model3DView::_position_info_overlay() {
    if (!info_overlay || !vtk_widget) return;
    info_overlay->adjustSize();
    // In a picture 800 wide a label of 200 starts at 586. In one too narrow for it the label
    // starts at 14 and runs over the right edge, not the left.
    const int x = std::max(14, vtk_widget->width() - info_overlay->width() - 14);
    info_overlay->move(x, 14);
    info_overlay->raise();
    if (no_model_notice && !no_model_notice->isHidden()) _position_no_model_notice();
}

void Model3DView::_hide_info_overlay() {
    if (info_overlay) info_overlay->hide();
    // With the label gone the notice can move back up to the top left corner.
    if (no_model_notice && !no_model_notice->isHidden()) _position_no_model_notice();
}

void Model3DView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A label shown while the page was hidden is placed again now: the page
    // gets its real size only when it is shown, and its children are not
    // visible yet when that resize arrives.
    if (info_overlay && !info_overlay->isHidden()) _position_info_overlay();
    if (texture_notice && !texture_notice->isHidden()) _position_texture_notice();
    // Comes after the label has been placed, because the notice is put below the label where the
    // two would overlap.
    if (no_model_notice && !no_model_notice->isHidden()) _position_no_model_notice();
}

// Handles a pick made in the 3D picture: it marks the panel here and then tells the rest of the
// program through panelClicked. The batch stays open while the signal's receivers run, so renders
// they cause in this view join the one at the end.
void Model3DView::_select_panel_from_3d(const JsonPtr& panel) {
    if (!panel) return;
    RenderBatch batch(*this);
    try {
        // Set before the overlays are refreshed, so that a rebuild already sees the new selection.
        selected_panel_id = qt_text(text_or(member(*panel, "panel_id"), ""));
        overlays_stale_ = true;
        _refresh_overlays();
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
    // The overlays look the same in every layer mode but the class layer,
    // which colours them by class: going into it or out of it rebuilds them.
    if (_shows_severity() != (new_mode == severity_layer_mode())) overlays_stale_ = true;
    if (_shows_history() != (new_mode == history_layer_mode())) overlays_stale_ = true;
    // Assigned only after both comparisons, since _shows_severity and _shows_history read the old
    // mode from this field.
    mode = new_mode;
    // Otherwise they are rebuilt only when something they show has changed
    // since they were built.
    RenderBatch batch(*this);
    // The flag may also be left from an earlier change made while the page was hidden. If the page
    // is hidden now, _refresh_overlays leaves it set for showEvent.
    if (overlays_stale_) _refresh_overlays();
    render();
}

void Model3DView::set_severity(const std::optional<SeverityRule>& rule) {
    if (severity_rule == rule) return;
    severity_rule = rule;
    // The rule is kept even while another layer is shown; entering the class layer marks the
    // overlays stale in set_mode, so they are then built with it.
    if (!_shows_severity()) return;
    overlays_stale_ = true;
    _refresh_overlays();
}

bool Model3DView::_shows_severity() const { return mode == severity_layer_mode(); }

bool Model3DView::_shows_history() const { return mode == history_layer_mode(); }

void Model3DView::set_history_classes(QHash<QString, HistoryClass> classes) {
    if (history_classes == classes) return;
    history_classes = std::move(classes);
    // As with the severity rule, the classes wait in their field until set_mode enters the history
    // layer.
    if (!_shows_history()) return;
    overlays_stale_ = true;
    _refresh_overlays();
}

void Model3DView::set_vivid_overlays(bool on) {
    if (vivid_overlays == on) return;
    vivid_overlays = on;
    overlays_stale_ = true;
    _refresh_overlays();
}

// Does not compare with the old value, so each call rebuilds the overlays of a visible page.
void Model3DView::set_defects_only(bool enabled) {
    defects_only = enabled;
    overlays_stale_ = true;
    _refresh_overlays();
}

// Stores the selection at once but places its markers only on a visible page. Where no scene can
// come, nothing is left to be placed; otherwise showEvent finds markers_stale_ and finishes the
// work.
void Model3DView::set_selected_panel(const QString& panel_id) {
    selected_panel_id = panel_id;
    overlays_stale_ = true;
    if (!_scene_expected()) return;
    if (!renderer || !isVisible()) {
        // A page that is not shown (or not built yet) places the markers
        // when it is shown.
        markers_stale_ = true;
        return;
    }
    _place_selection_markers();
}

// Rebuilds the overlays, then adds the outline, sphere and label of the selected panel. An id that
// no panel has, or no selection, leaves only the overlays and the render. It expects a visible
// page: on a hidden one the overlays would be put off again.
void Model3DView::_place_selection_markers() {
    markers_stale_ = false;
    RenderBatch batch(*this);
    _refresh_overlays();
    if (const JsonPtr panel = selected_panel_id ? panel_record(*selected_panel_id) : nullptr) {
        _show_selected_panel_outline(panel);
        _show_selected_panel_sphere(panel);
        _show_selected_panel_label(panel);
    }
    render();
}

}  // namespace heliodex
