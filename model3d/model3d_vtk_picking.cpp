// Picking in the 3D view: a left click (a press and release within the
// platform's drag distance) selects the panel under the pointer; a press that
// becomes a drag only turns the camera. The VTK half of the view (see
// model3d_backend.h): built into the 3D plugin, never into the program itself.
#include "model3d_view.h"

#include <QApplication>

#include <cstdlib>
#include <exception>

#include "vtk_gl_widget.h"

#include "vtk_command.h"

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkDataSet.h>
#include <vtkMapper.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace heliodex {

void Model3DView::_install_pick_observers_vtk() {
    VtkGLWidget* widget = vtk_widget;
    // Passive: they see the moves and the release while the camera style,
    // which still receives every press and release, holds the focus for its
    // turn. They run before it: a click turns the camera by nothing.
    observe_passive(interactor, vtkCommand::LeftButtonPressEvent, [this](vtkObject*, unsigned long, void*) {
        const int* pos = interactor->GetEventPosition();
        press_ = PressState{true, false, pos[0], pos[1]};
    });
    observe_passive(interactor, vtkCommand::MouseMoveEvent, [this](vtkObject*, unsigned long, void*) {
        if (press_.down && !press_.dragged) press_.dragged = !_within_click_distance_vtk();
    });
    observe_passive(
        interactor, vtkCommand::LeftButtonReleaseEvent,
        [this, widget](vtkObject*, unsigned long, void*) {
            const bool click = press_.down && !press_.dragged && _within_click_distance_vtk();
            press_ = PressState{};
            if (!click) return;
            try {
                _on_left_click();
            } catch (...) {
                widget->defer_failure(std::current_exception());
            }
        });
}

void Model3DView::_build_pick_locators_vtk() {
    if (!picker) return;
    picker->RemoveAllLocators();
    // A pick on the model tests the cells of the ray's neighbourhood only:
    // a locator per model actor, built once per load, keeps a pick on a mesh
    // of millions of faces interactive. (The overlays are few polygons.)
    for (const auto& actor : mesh_actors) {
        vtkMapper* mapper = actor->GetMapper();
        vtkDataSet* data = mapper ? mapper->GetInput() : nullptr;
        if (!data || data->GetNumberOfCells() == 0) continue;
        auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator->SetDataSet(data);
        locator->BuildLocator();
        picker->AddLocator(locator);
    }
}

bool Model3DView::_within_click_distance_vtk() const {
    // VTK positions are device pixels; the drag distance is in the
    // platform's logical pixels, and Qt starts a drag at that distance.
    const int* pos = interactor->GetEventPosition();
    const double dpr = vtk_widget ? vtk_widget->devicePixelRatioF() : 1.0;
    const double travel = (std::abs(pos[0] - press_.x) + std::abs(pos[1] - press_.y)) / (dpr > 0 ? dpr : 1.0);
    return travel < double(QApplication::startDragDistance());
}

void Model3DView::_on_left_click_vtk() {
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
    _select_panel_from_3d(panel);
}

}  // namespace heliodex
