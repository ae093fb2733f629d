// "Widok → Wyraźne nakładki 3D": the 3D view draws the overlays of defective
// panels opaque and unlit, in the colours of its legend, instead of the
// faint translucent look that lets the model's texture show through. Off
// unless the user turns it on; the choice is kept in the settings.
#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace heliodex {

class MainWindow;

// The settings member of the choice; written only once the user has changed it.
inline constexpr const char* VIVID_OVERLAYS_SETTING = "vivid_3d_overlays";

class VividOverlays : public QObject {
    Q_OBJECT
public:
    VividOverlays(MainWindow& window, QMenu* view_menu);

    // As the menu entry does: tells the 3D view and remembers the choice.
    void set_on(bool on);
    bool on() const { return on_; }

    QAction* toggle = nullptr;

private:
    MainWindow& window_;
    bool on_ = false;
};

// Adds the entry to `view_menu`; the window owns the result.
VividOverlays* install_vivid_overlays(MainWindow& window, QMenu* view_menu);

}  // namespace heliodex
