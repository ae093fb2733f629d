#include "map_follow.h"

#include "clickable_polygon.h"
#include "map2d_view.h"


#include <algorithm>

namespace heliodex {

namespace {

// Room kept around an outline brought in from outside the view, in pixels.
constexpr int kMargin = 24;

}  // namespace

void bring_panel_into_view(Map2DView& map, const QString& panel_id) {
    ClickablePolygon* item = map.panel_items.value(panel_id);
    if (!item || !map.scene()) return;
    const QRectF outline = item->sceneBoundingRect();
    const QRect on_screen = map.mapFromScene(outline).boundingRect();
    const QRect viewport = map.viewport()->rect();
    if (viewport.isEmpty() || viewport.contains(on_screen)) return;
    // The margin shrinks when the outline hardly fits the view.
    const int x_margin = std::clamp((viewport.width() - on_screen.width()) / 2, 0, kMargin);
    const int y_margin = std::clamp((viewport.height() - on_screen.height()) / 2, 0, kMargin);
    map.ensureVisible(outline, x_margin, y_margin);
}

}  // namespace heliodex
