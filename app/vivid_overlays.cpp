/*
 * Keeps one on/off choice in step between a checkable menu entry, the 3D view and the stored
 * settings: the constructor restores it, and later changes, by click or call, go through set_on.
 */
#include "vivid_overlays.h"

#include "main_window.h"
#include "model3d_view.h"
#include "settings.h"

#include <QAction>
#include <QMenu>

namespace heliodex {

VividOverlays::VividOverlays(MainWindow& window, QMenu* view_menu) : QObject(&window), window_(window) {
    on_ = stored_flag(*window.app_config, VIVID_OVERLAYS_SETTING);
    window.model3d->set_vivid_overlays(on_);
    toggle = view_menu->addAction(QStringLiteral("Wyraźne nakładki 3D"));
    toggle->setCheckable(true);
    toggle->setChecked(on_);
    toggle->setToolTip(QStringLiteral("Usterki w widoku 3D w kolorach legendy, bez prześwitującej tekstury"));
    // Connected last, so restoring the stored state above doesn't run set_on.
    connect(toggle, &QAction::toggled, this, &VividOverlays::set_on);
}

void VividOverlays::set_on(bool on) {
    if (toggle->isChecked() != on) toggle->setChecked(on);  // comes back here through toggled
    // After set_on(true) from off, the nested call has already done the work, so the outer one
    // stops here and the settings are saved once.
    if (on == on_) return;
    on_ = on;
    window_.model3d->set_vivid_overlays(on);
    put_setting(*window_.app_config, VIVID_OVERLAYS_SETTING, JsonValue(on));
    save_app_config(*window_.app_config);  // a failed write keeps the choice for this run
}

VividOverlays* install_vivid_overlays(MainWindow& window, QMenu* view_menu) { return new VividOverlays(window, view_menu); }

}  // namespace heliodex
