#include "model3d_view.h"
namespace heliodex {
bool VTK_AVAILABLE = false;
Model3DView::Model3DView(QWidget* parent) : QWidget(parent) {}
void Model3DView::load(const JsonPtr&, const std::optional<std::filesystem::path>&, const JsonPtr&) {}
void Model3DView::reset_view() {}
void Model3DView::fit_model() {}
void Model3DView::focus_selected_panel() {}
void Model3DView::render() {}
void Model3DView::set_mode(const QString&) {}
void Model3DView::set_defects_only(bool) {}
void Model3DView::set_selected_panel(const QString&) {}
}  // namespace heliodex
#include "model3d_support.h"
namespace heliodex {
void prepare_3d_surface_format() {}
void settle_vtk_available() {}
}  // namespace heliodex
