// "Widok → Etykiety stałej wielkości": the map's labels and the settings.
#include "app_fixtures.h"
#include "map2d_view.h"
#include "map_label_controls.h"
#include "modal_watcher.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

tools::PackageBuilder labelled_package() {
    tools::PackageBuilder b;
    b.add("manifest.json", R"({"site_name": "Farma", "data": {"project": "data/project.json"}})")
        .add("data/project.json", R"({"panels": [
            {"panel_id": "A", "table_id": "T1", "row": 1, "col": 1, "polygon_2d": [[10, 60], [40, 60], [40, 80], [10, 80]]},
            {"panel_id": "B", "table_id": "T1", "row": 1, "col": 2, "polygon_2d": [[42, 60], [72, 60], [72, 80], [42, 80]]}
        ]})");
    return b;
}

// The map's label layers of a constant size, each of them (none drawn: false).
bool labels_of_constant_size(const Map2DView& map) {
    int layers = 0;
    for (LabelLayer l : {LabelLayer::Columns, LabelLayer::Rows, LabelLayer::Tables}) {
        const MapLabelLayer* layer = map.label_set().get(l);
        if (!layer) continue;
        if (!layer->constant_size()) return false;
        ++layers;
    }
    return layers == 3;
}

bool settings_hold_the_choice() {
    return read_settings_text().contains(QString::fromLatin1(MAP_LABELS_CONSTANT_SIZE_SETTING));
}

TEST(MapLabelControls, ConstantSizeLabelsAreAViewChoiceKeptInTheSettings) {
    remove_settings();
    QTemporaryDir packages;
    ModalWatcher watcher;
    auto w = make_window(packages.path());
    QAction* entry = w->map_label_controls->action;
    QStringList where;
    for (QAction* menu : w->menuBar()->actions()) {
        if (menu->menu() && menu->menu()->actions().contains(entry)) where << menu->text();
    }
    EXPECT_EQ(where, QStringList({"Widok"}));
    EXPECT_EQ(entry->text(), QStringLiteral("Etykiety stałej wielkości"));
    ASSERT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());

    w->load_report_path(write_package(packages, labelled_package(), "a.solpak"));
    EXPECT_FALSE(w->map2d->constant_size_labels);
    EXPECT_FALSE(labels_of_constant_size(*w->map2d));
    EXPECT_FALSE(settings_hold_the_choice()) << "nothing written while the user has not chosen";
    w->map_label_controls->set_constant_size(false);
    EXPECT_FALSE(settings_hold_the_choice()) << "the same choice again writes nothing";

    // Ticked: the labels drawn now change at once, no reload.
    const MapLabelLayer* tables = w->map2d->label_set().get(LabelLayer::Tables);
    entry->trigger();
    EXPECT_TRUE(w->map2d->constant_size_labels);
    EXPECT_EQ(w->map2d->label_set().get(LabelLayer::Tables), tables);
    EXPECT_TRUE(labels_of_constant_size(*w->map2d));
    EXPECT_TRUE(read_settings_text().contains(QStringLiteral("\"map_labels_constant_size\": true")));
    // A label tick box reloads the map: the labels stay so.
    w->labels_rows->setChecked(false);
    w->labels_rows->setChecked(true);
    EXPECT_TRUE(labels_of_constant_size(*w->map2d));

    // A new window starts with the choice and draws the next report so;
    // unticked, the labels are part of the map again.
    auto again = std::make_unique<MainWindow>();
    EXPECT_TRUE(again->map_label_controls->action->isChecked());
    again->load_report_path(write_package(packages, labelled_package(), "b.solpak"));
    EXPECT_TRUE(labels_of_constant_size(*again->map2d));
    again->map_label_controls->action->trigger();
    EXPECT_FALSE(again->map2d->constant_size_labels);
    EXPECT_FALSE(again->map2d->label_set().get(LabelLayer::Tables)->constant_size());
    EXPECT_TRUE(read_settings_text().contains(QStringLiteral("\"map_labels_constant_size\": false")));
    EXPECT_TRUE(watcher.seen().isEmpty());
}

}  // namespace
