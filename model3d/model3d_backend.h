// The part of the 3D view that draws with VTK. It lives in a plugin of the
// program's own (the 3D plugin, loaded when the 3D page is first shown), so
// that the program starts without loading VTK and its many libraries; tests
// and benchmarks that look inside the scene link the same code in.
//
// Each operation is the VTK half of the Model3DView operation of the same
// name, which calls it through this interface; the view's fields are shared.
#pragma once

#include "json.h"
#include "ply_reader.h"
#include "vtk_handle.h"

#include <QtPlugin>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

class vtkActor;

namespace heliodex {

class Model3DView;

class Model3DBackend {
public:
    virtual ~Model3DBackend() = default;

    // The render window, renderer, interactor, picker and their observers.
    virtual void build_content(Model3DView& view) = 0;
    // What the view's destructor lets go of.
    virtual void release(Model3DView& view) = 0;
    virtual void clear_scene(Model3DView& view) = 0;
    virtual void reset_view(Model3DView& view) = 0;
    virtual void focus_selected_panel(Model3DView& view) = 0;
    virtual void render(Model3DView& view) = 0;
    virtual void show_selected_panel_outline(Model3DView& view, const JsonPtr& panel) = 0;
    virtual void show_selected_panel_sphere(Model3DView& view, const JsonPtr& panel) = 0;
    virtual void build_model_actors(Model3DView& view, const PlyModel& model, const std::filesystem::path& model_path) = 0;
    virtual VtkHandle<vtkActor> make_textured_actor(Model3DView& view, const std::vector<float>& vertices,
                                                    const PlyFaces& faces, const std::vector<std::size_t>& face_ids,
                                                    const std::filesystem::path& image_path) = 0;
    virtual VtkHandle<vtkActor> make_point_cloud_actor(Model3DView& view, const std::vector<float>& vertices,
                                                       const std::optional<std::vector<std::uint8_t>>& colors) = 0;
    // The largest texture side of the render window's OpenGL context, or 0
    // before the context exists.
    virtual int max_texture_size(const Model3DView& view) = 0;
    virtual void rebuild_panel_overlays(Model3DView& view) = 0;
    virtual void build_pick_locators(Model3DView& view) = 0;
    virtual void on_left_click(Model3DView& view) = 0;
};

// What the 3D plugin's root object offers.
class Model3DPlugin {
public:
    virtual ~Model3DPlugin() = default;
    virtual Model3DBackend* backend() = 0;
};

}  // namespace heliodex

#define HELIODEX_MODEL3D_PLUGIN_IID "pl.zeltrak.heliodex.Model3DPlugin/1"
Q_DECLARE_INTERFACE(heliodex::Model3DPlugin, HELIODEX_MODEL3D_PLUGIN_IID)
