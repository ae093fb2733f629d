/*
 * Ties a checkable menu entry, the 2D map's label mode and the stored setting together. The
 * constructor carries the stored choice to the entry and the map; later toggles go through
 * set_constant_size().
 */
#include "map_label_controls.h"

#include "main_window.h"
#include "map2d_view.h"
#include "settings.h"

#include <QAction>
#include <QMenu>

namespace heliodex {

bool stored_constant_size_labels(const JsonValue& config) {
    return stored_flag(config, MAP_LABELS_CONSTANT_SIZE_SETTING);
}

MapLabelControls::MapLabelControls(MainWindow& window, QMenu* view_menu) : QObject(&window), window_(window) {
    setObjectName("mapLabelControls");
    action = view_menu->addAction(QStringLiteral("Etykiety stałej wielkości"));
    action->setCheckable(true);
    action->setToolTip(QStringLiteral("Numery stołów, rzędów i kolumn mapy 2D w jednej wielkości przy każdym "
                                      "powiększeniu; nakładające się etykiety wracają po przybliżeniu"));
    const bool on = stored_constant_size_labels(*window.app_config);
    // Done before the connection below, so restoring the choice does not run the slot.
    action->setChecked(on);
    window.map2d->set_constant_size_labels(on);
    connect(action, &QAction::toggled, this, &MapLabelControls::set_constant_size);
}

void MapLabelControls::set_constant_size(bool on) {
    // setChecked() emits toggled, which calls this method again with the same value. That inner
    // call stores the choice; the outer one then finds it stored and skips a second write.
    if (action->isChecked() != on) action->setChecked(on);
    window_.map2d->set_constant_size_labels(on);
    JsonDocument& config = *window_.app_config;
    if (stored_constant_size_labels(config) == on) return;
    put_setting(config, MAP_LABELS_CONSTANT_SIZE_SETTING, JsonValue(on));
    save_app_config(config);  // a failed write keeps the choice for this run
}

MapLabelControls* install_map_label_controls(MainWindow& window, QMenu* view_menu) {
    return new MapLabelControls(window, view_menu);
}

}  // namespace heliodex
