// The outline of each panel id.
#pragma once

#include "panel_id_table.h"

namespace heliodex {

class ClickablePolygon;

using PanelItems = PanelIdTable<ClickablePolygon*>;

}  // namespace heliodex
