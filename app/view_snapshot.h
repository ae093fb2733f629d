// Saving what the middle pane shows as a PNG picture: the map or the 3D
// view as on screen, or the whole map at the resolution of its image.
#pragma once

#include <QImage>

class QWidget;

namespace heliodex {

class MainWindow;
class Map2DView;

// The widget as drawn on screen, children and overlays included, at its size
// times its device pixel ratio.
QImage grab_view_image(QWidget& view);

// The whole map scene (image, outlines, labels) at one scene unit per pixel,
// which is the map image's own resolution. A null image when there is no
// scene or the picture would be larger than `max_pixels`.
QImage render_whole_map(Map2DView& map, double max_pixels = 268435456.0);

// Asks what to save and where, writes the PNG and reports in a message box.
void save_view_image(MainWindow& window);

}  // namespace heliodex
