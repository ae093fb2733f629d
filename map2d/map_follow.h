// Brings a panel's outline into view on a zoomed map.
#pragma once

#include <QString>

namespace heliodex {

class Map2DView;

// Scrolls the map by the least amount that shows the whole outline of
// `panel_id` (with a small margin where the view has room for it). The zoom
// never changes, and nothing moves when the outline is already in view or
// the panel has no outline.
void bring_panel_into_view(Map2DView& map, const QString& panel_id);

}  // namespace heliodex
