// The 3D model of the farm with panel overlays, picking and markers.
#pragma once

#include "json.h"
#include "panel_id_table.h"
#include "ply_reader.h"
#include "severity_qt.h"
#include "vtk_handle.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QLabel;
class QResizeEvent;
class QShowEvent;
class vtkActor;
class vtkCellPicker;
class vtkProp;
class vtkRenderer;
class vtkRenderWindowInteractor;
class vtkTexture;

namespace heliodex {

class Model3DBackend;
class VtkGLWidget;

// Settled once at start-up, before the first view is built (see model3d_support.h).
extern bool VTK_AVAILABLE;

// The message the 3D page shows when the program runs without 3D support.
QString vtk_unavailable_text();

class Model3DView : public QWidget {
    Q_OBJECT

    // The render-window widget until the view first shows it; deleted, if
    // never shown, after every other member (the renderer and the handles
    // let go of its render window first), as a child widget would be.
    struct UnadoptedWidget {
        QWidget* widget = nullptr;
        ~UnadoptedWidget() { delete widget; }
    } unadopted_widget_;

public:
    explicit Model3DView(QWidget* parent = nullptr);
    ~Model3DView() override;

    void load(const JsonPtr& project, const std::optional<std::filesystem::path>& base_dir, const JsonPtr& manifest);
    void reset_view();
    void fit_model();
    void focus_selected_panel();
    void render();
    void set_mode(const QString& mode);
    void set_defects_only(bool enabled);
    void set_selected_panel(const QString& panel_id);
    // The severity rule of the open report. In the layer "Klasa ΔTn" the
    // overlays take the colours of their classes; the other layers ignore it.
    void set_severity(const std::optional<SeverityRule>& rule);
    // The classes of the layer "Historia" by panel id; in that layer the
    // overlays take their class colours, a resolved defect only a faint one.
    void set_history_classes(QHash<QString, HistoryClass> classes);
    // Vivid overlays: the overlays of defective panels are drawn unlit at
    // VIVID_DEFECT_OPACITY, so that on screen they have the very colour the
    // legend shows, whatever the texture below. Off: the overlays' own look.
    void set_vivid_overlays(bool on);
    static constexpr double VIVID_DEFECT_OPACITY = 1.0;

    // --- State of the open report -------------------------------------------------
    std::vector<JsonPtr> panels;                         // project order
    // Of two records with one id the later wins. Made at the first look-up
    // after a load (panel_record), not by the load: a report opened without
    // ever selecting a panel in 3D does not pay for it.
    PanelIdTable<JsonPtr> panel_by_id;
    // The record of panel `id` (through panel_by_id), or none.
    JsonPtr panel_record(const QString& id);
    std::optional<std::filesystem::path> base_dir;       // working directory
    JsonPtr manifest;                                    // empty object until a load
    QString mode;                                        // layer mode; the 3D drawing ignores it
    bool defects_only = false;
    bool vivid_overlays = false;  // see set_vivid_overlays
    std::optional<QString> selected_panel_id;
    std::optional<SeverityRule> severity_rule;
    QHash<QString, HistoryClass> history_classes;

    // --- Scene ------------------------------------------------------------------
    std::vector<VtkHandle<vtkActor>> mesh_actors;        // textured actors or the point cloud
    std::unordered_set<const vtkProp*> mesh_actor_set;
    std::vector<VtkHandle<vtkTexture>> texture_refs;
    // Where each texture in texture_refs was read from: the image file, the
    // format it was read as ("png" for the extension .png in any letter case,
    // "jpeg" for every other name), its size in the header and as decoded.
    struct TextureSource {
        std::filesystem::path path;
        std::string format;
        QSize declared;
        QSize decoded;
    };
    std::vector<TextureSource> texture_sources;
    // Textures that could not be shown (their faces are grey): one Polish line
    // each, shown in texture_notice until the next load.
    QStringList skipped_textures;
    QLabel* texture_notice = nullptr;
    // Over the picture while the open package has no model (none named, or
    // the named file is not in it): only the overlays are drawn, which
    // without it would float in an empty scene. Made with the render window.
    QLabel* no_model_notice = nullptr;
    static QString no_model_text();

    // Panel overlays. All overlays that are not selected share one actor (one
    // merged poly data, one polygon cell per panel, colour and opacity per
    // cell); the selected panel has an actor of its own, drawn after it.
    // panel_actor_map gives, for each overlay actor, the panel record of each
    // of its cells by cell id.
    std::vector<VtkHandle<vtkActor>> panel_actors;
    std::unordered_map<const vtkProp*, std::vector<JsonPtr>> panel_actor_map;

    VtkHandle<vtkActor> selected_outline_actor;
    VtkHandle<vtkActor> selected_sphere_actor;

    QLabel* info_overlay = nullptr;
    VtkGLWidget* vtk_widget = nullptr;
    VtkHandle<vtkRenderer> renderer;
    VtkHandle<vtkRenderWindowInteractor> interactor;
    VtkHandle<vtkCellPicker> picker;

    // --- Model ------------------------------------------------------------------
    static PlyModel _read_textured_ply(const std::filesystem::path& path);
    void _load_ply_model(const std::filesystem::path& path);
    // Builds the model actors of a record read from `model_path` (textures are
    // looked up beside it) into the cleared scene.
    void _build_model_actors(const PlyModel& model, const std::filesystem::path& model_path);
    // The image file of texture number `n`, or none when no image is found.
    static std::optional<std::filesystem::path> _texture_image_path(const PlyModel& model,
                                                                     const std::filesystem::path& model_path,
                                                                     int n);
    // One textured actor from the faces `face_ids` (indices into `faces`, in
    // this order). Throws when a face names a vertex that does not exist.
    VtkHandle<vtkActor> _make_textured_actor(const std::vector<float>& vertices, const PlyFaces& faces,
                                             const std::vector<std::size_t>& face_ids,
                                             const std::filesystem::path& image_path);
    // The largest texture side the view decodes: the OpenGL limit.
    int _texture_max_side() const;
    void _show_texture_notice();
    void _position_texture_notice();
    void _hide_texture_notice();
    void _show_no_model_notice();
    void _position_no_model_notice();
    void _hide_no_model_notice();
    VtkHandle<vtkActor> _make_point_cloud_actor(const std::vector<float>& vertices,
                                                const std::optional<std::vector<std::uint8_t>>& colors);
    void _clear_scene();

    // --- Overlays, markers, label, picking ------------------------------------------
    void _rebuild_panel_overlays();
    bool _shows_severity() const;
    bool _shows_history() const;
    static std::array<double, 3> _priority_rgb(const JsonValue* priority);
    static std::optional<std::array<double, 3>> _panel_center_3d(const JsonValue& panel);
    // The radius of the sphere marker of a panel (0.25 when the outline gives none).
    static double _sphere_radius(const JsonValue& panel);
    JsonPtr _nearest_panel_to_world_point(const std::array<double, 3>& point) const;
    void _show_selected_panel_outline(const JsonPtr& panel);
    void _show_selected_panel_sphere(const JsonPtr& panel);
    static QString _selected_panel_text(const JsonValue& panel);
    void _show_selected_panel_label(const JsonPtr& panel);
    void _position_info_overlay();
    void _hide_info_overlay();
    void _select_panel_from_3d(const JsonPtr& panel);
    void _on_left_click();
    // Cell locators of the model actors for the picker (after the model is built).
    void _build_pick_locators();

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Builds what the view shows (the render window, or the message without
    // 3D support) when it was built while the 3D check was still pending:
    // when the page is first shown. Runs the check first if it has not run,
    // loads the 3D plugin, then shows the model of a report loaded
    // meanwhile. Nothing once built.
    void complete_3d_support();

signals:
    void panelClicked(heliodex::JsonPtr panel);
    // The render window exists (complete_3d_support built it).
    void renderWindowBuilt();

private:
    // The left press being followed: a release near it is a click (a pick),
    // a press that moves away is a drag (the camera turns, nothing is picked).
    struct PressState {
        bool down = false;
        bool dragged = false;
        int x = 0, y = 0;  // VTK display coordinates of the press
    };
    PressState press_;

    // Whether the overlays in the scene are older than what they show (the
    // panels, the filter, the selection). A page that is not shown rebuilds
    // them when it is shown, not at every selection made elsewhere.
    bool overlays_stale_ = true;
    bool panel_by_id_stale_ = false;  // panel_by_id is older than panels
    // The selection changed while the page was not shown: its markers and
    // label are placed when it is shown.
    bool markers_stale_ = false;
    void _place_selection_markers();
    void _refresh_overlays();

    // One operation that redraws several times (a selection rebuilds the
    // overlays, places the markers, and its receivers select again) draws
    // once, when the outermost batch ends.
    class RenderBatch {
    public:
        explicit RenderBatch(Model3DView& view);
        ~RenderBatch();
        RenderBatch(const RenderBatch&) = delete;
        RenderBatch& operator=(const RenderBatch&) = delete;

    private:
        Model3DView& view_;
    };
    int render_hold_ = 0;
    bool render_wanted_ = false;

    bool support_pending_ = false;  // built before the 3D check: nothing shown yet
    void _build_content();

    // The VTK part (from the 3D plugin), or none without 3D support.
    Model3DBackend* backend_ = nullptr;
    // The largest texture side of the start-up check's OpenGL context (0: none).
    int settled_texture_side_ = 0;

    // The VTK halves of the operations above (model3d_vtk_*.cpp, built into
    // the 3D plugin only; called through backend_).
    friend class VtkModel3DBackend;
    void _build_content_vtk();
    void _release_vtk();
    void _clear_scene_vtk();
    void reset_view_vtk();
    void focus_selected_panel_vtk();
    void render_vtk();
    void _show_selected_panel_outline_vtk(const JsonPtr& panel);
    void _show_selected_panel_sphere_vtk(const JsonPtr& panel);
    void _build_model_actors_vtk(const PlyModel& model, const std::filesystem::path& model_path);
    VtkHandle<vtkActor> _make_textured_actor_vtk(const std::vector<float>& vertices, const PlyFaces& faces,
                                                 const std::vector<std::size_t>& face_ids,
                                                 const std::filesystem::path& image_path);
    VtkHandle<vtkActor> _make_point_cloud_actor_vtk(const std::vector<float>& vertices,
                                                    const std::optional<std::vector<std::uint8_t>>& colors);
    void _rebuild_panel_overlays_vtk();
    void _install_pick_observers_vtk();
    void _build_pick_locators_vtk();
    bool _within_click_distance_vtk() const;
    void _on_left_click_vtk();

    // What a load puts into the scene, settled without the scene: no model
    // (the notice says so), an empty scene (the load told why in a box), or
    // the model read from its file. A load before the 3D check keeps it
    // here until complete_3d_support has built the scene, so that an open
    // does not wait for the graphics driver.
    struct SceneContent {
        enum class Kind { NoModel, Empty, Model } kind = Kind::NoModel;
        PlyModel model;
        std::filesystem::path path;
    };
    std::optional<SceneContent> pending_scene_;
    void _show_scene(SceneContent content);
    // Whether the view has a scene, or may have one once its page is built.
    bool _scene_expected() const;
};

}  // namespace heliodex
