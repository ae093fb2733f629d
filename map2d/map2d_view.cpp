#include "map2d_view.h"
namespace heliodex {
Map2DView::Map2DView(QWidget* parent) : QGraphicsView(parent) {}
void Map2DView::load(const std::filesystem::path&, const JsonPtr&, const JsonPtr&) {}
void Map2DView::set_mode(const QString&) {}
void Map2DView::set_defects_only(bool) {}
void Map2DView::set_label_visibility(bool, bool, bool) {}
void Map2DView::set_selected_panel(const QString&) {}
bool Map2DView::has_loaded() const { return false; }
void Map2DView::reload() {}
}  // namespace heliodex
