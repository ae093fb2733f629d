// The 3D plugin's root object: it hands the program the VTK part of the 3D
// view. Built as the module the program loads when the 3D page is first
// shown, and as a static library for the tests and benchmarks that link it in.
#include "model3d_backend.h"
#include "model3d_view.h"

#include <QObject>

#include <vtkActor.h>
#include <vtkOutputWindow.h>

namespace heliodex {

class VtkModel3DBackend final : public Model3DBackend {
public:
    void build_content(Model3DView& view) override { view._build_content_vtk(); }
    void release(Model3DView& view) override { view._release_vtk(); }
    void clear_scene(Model3DView& view) override { view._clear_scene_vtk(); }
    void reset_view(Model3DView& view) override { view.reset_view_vtk(); }
    void focus_selected_panel(Model3DView& view) override { view.focus_selected_panel_vtk(); }
    void render(Model3DView& view) override { view.render_vtk(); }
    void show_selected_panel_outline(Model3DView& view, const JsonPtr& panel) override {
        view._show_selected_panel_outline_vtk(panel);
    }
    void show_selected_panel_sphere(Model3DView& view, const JsonPtr& panel) override {
        view._show_selected_panel_sphere_vtk(panel);
    }
    void build_model_actors(Model3DView& view, const PlyModel& model, const std::filesystem::path& model_path) override {
        view._build_model_actors_vtk(model, model_path);
    }
    VtkHandle<vtkActor> make_textured_actor(Model3DView& view, const std::vector<float>& vertices, const PlyFaces& faces,
                                            const std::vector<std::size_t>& face_ids,
                                            const std::filesystem::path& image_path) override {
        return view._make_textured_actor_vtk(vertices, faces, face_ids, image_path);
    }
    VtkHandle<vtkActor> make_point_cloud_actor(Model3DView& view, const std::vector<float>& vertices,
                                               const std::optional<std::vector<std::uint8_t>>& colors) override {
        return view._make_point_cloud_actor_vtk(vertices, colors);
    }
    int max_texture_size(const Model3DView& view) override;
    void rebuild_panel_overlays(Model3DView& view) override { view._rebuild_panel_overlays_vtk(); }
    void build_pick_locators(Model3DView& view) override { view._build_pick_locators_vtk(); }
    void on_left_click(Model3DView& view) override { view._on_left_click_vtk(); }
};

}  // namespace heliodex

#include "vtk_gl_widget.h"

int heliodex::VtkModel3DBackend::max_texture_size(const Model3DView& view) {
    return view.vtk_widget ? view.vtk_widget->max_texture_size() : 0;
}

// Outside any namespace: a plugin linked in is named by its class alone.
class HeliodexModel3DVtkPlugin : public QObject, public heliodex::Model3DPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "pl.zeltrak.heliodex.Model3DPlugin/1")
    Q_INTERFACES(heliodex::Model3DPlugin)

public:
    heliodex::Model3DBackend* backend() override {
        static heliodex::VtkModel3DBackend backend;
        // VTK's warnings (an unreadable texture image, say) go to the error
        // stream, never into a window of their own.
        vtkOutputWindow::GetInstance()->SetDisplayModeToAlwaysStdErr();
        return &backend;
    }
};

#include "model3d_vtk_plugin.moc"
