// The render window, renderer, camera and selection markers of the 3D view.
// The VTK half of the view (see model3d_backend.h): built into the 3D plugin,
// never into the program itself.
#include "model3d_view.h"

#include "model3d_support.h"
#include "panel_outline.h"
#include "vtk_command.h"
#include "vtk_gl_widget.h"

#include <QLabel>

#include <exception>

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

namespace heliodex {

using namespace model3d_detail;

void Model3DView::_build_content_vtk() {
    // The render window joins the view when the view is first shown (see
    // showEvent): an OpenGL widget anywhere in a window makes the toolkit
    // compose the whole window through OpenGL, which under software
    // rendering slows the start-up and every repaint of the map while the 3D
    // page has never been opened. Until then the view owns it.
    vtk_widget = new VtkGLWidget(nullptr);
    unadopted_widget_.widget = vtk_widget;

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

    _install_pick_observers_vtk();
    observe(interactor, vtkCommand::StartInteractionEvent,
            [this](vtkObject*, unsigned long, void*) { _hide_info_overlay(); });
    for (unsigned long ev : {vtkCommand::MouseWheelForwardEvent, vtkCommand::MouseWheelBackwardEvent,
                             vtkCommand::MiddleButtonPressEvent, vtkCommand::RightButtonPressEvent}) {
        observe(interactor, ev, [this](vtkObject*, unsigned long, void*) { _hide_info_overlay(); });
    }
    interactor->Initialize();
}

void Model3DView::_release_vtk() {
    if (interactor) interactor->RemoveAllObservers();
    _clear_scene();
}

void Model3DView::_clear_scene_vtk() {
    markers_stale_ = false;  // the markers of an earlier selection go with the scene
    if (selected_sphere_actor) {
        if (renderer) renderer->RemoveActor(selected_sphere_actor);
        selected_sphere_actor.reset();
    }
    if (selected_outline_actor) {
        if (renderer) renderer->RemoveActor(selected_outline_actor);
        selected_outline_actor.reset();
    }
    _hide_info_overlay();
    _hide_texture_notice();
    _hide_no_model_notice();
    if (!renderer) return;
    for (const auto& a : mesh_actors) renderer->RemoveActor(a);
    for (const auto& a : panel_actors) renderer->RemoveActor(a);
    mesh_actors.clear();
    mesh_actor_set.clear();
    panel_actors.clear();
    panel_actor_map.clear();
    overlays_stale_ = true;
    texture_refs.clear();
    texture_sources.clear();
    if (picker) picker->RemoveAllLocators();
}

// ---------------------------------------------------------------------------
// Camera and drawing

void Model3DView::reset_view_vtk() {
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

void Model3DView::focus_selected_panel_vtk() {
    if (!renderer || !selected_panel_id) return;
    const JsonPtr panel = panel_record(*selected_panel_id);
    if (!panel) return;
    const JsonValue* coord = member(*panel, "coordinate_3d");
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

void Model3DView::render_vtk() {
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
// Markers and label

void Model3DView::_show_selected_panel_outline_vtk(const JsonPtr& panel) {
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

void Model3DView::_show_selected_panel_sphere_vtk(const JsonPtr& panel) {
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

}  // namespace heliodex
