#include "panel_card.h"
namespace heliodex {
PanelCard::PanelCard(QWidget* parent) : QScrollArea(parent) {}
void PanelCard::set_base_dir(const std::optional<std::filesystem::path>&) {}
void PanelCard::show_panel(const JsonPtr&) {}
}  // namespace heliodex
