// "Widok → Etykiety stałej wielkości": the map's table, row and column labels
// at a constant size on screen, so that their numbers can be read at any
// zoom, instead of as part of the map. The choice is kept in the settings.
#pragma once

#include "json.h"

#include <QObject>

class QAction;
class QMenu;

namespace heliodex {

class MainWindow;

// The settings member of the choice; written only once the user has changed it.
inline constexpr const char* MAP_LABELS_CONSTANT_SIZE_SETTING = "map_labels_constant_size";

// Whether the settings ask for labels of a constant size (false when the
// member is absent or not a boolean).
bool stored_constant_size_labels(const JsonValue& config);

class MapLabelControls : public QObject {
    Q_OBJECT
public:
    // Adds the checkable entry to `view_menu` and gives the map the stored choice.
    MapLabelControls(MainWindow& window, QMenu* view_menu);

    // Draws the labels so and keeps the choice in the settings when it changed.
    void set_constant_size(bool on);

    QAction* action = nullptr;

private:
    MainWindow& window_;
};

MapLabelControls* install_map_label_controls(MainWindow& window, QMenu* view_menu);

}  // namespace heliodex
