/*
 * Builds a report with eight different panels, opens it in a real main window and checks that the
 * colour legends agree with what the map and the 3D view draw. The content tests call the colour
 * and legend functions directly, without a window. The others share a fixture that clears the
 * settings, makes a window and finds the legends object in it, so each starts with no saved
 * choice. Layer changes go through the layer combo box, and the outline pens are then compared
 * with the legend entries in both directions. The last test follows the menu choice into the
 * settings text and into a second window.
 */
#include "app_fixtures.h"
#include "layer_legend.h"
#include "map2d_view.h"
#include "modal_watcher.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "vtk_gl_widget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace heliodex;
using namespace heliodex::test;

namespace {

// Panels that bring out every colour of every layer: each priority, sound and
// defective, settled and open service states, measured and missing Tmax.
tools::PackageBuilder colourful_package() {
    // The ids P0 to P7 come from the position in this list and have nothing to do with the
    // priorities: panel P0 has priority P4. The map test expects each legend colour outside the
    // thermal layer to be used, so dropping a record can make it fail.
    std::string panels;
    const char* records[] = {
        R"("priority": "P4", "defect": "Hot-spot", "service_status": "DO NAPRAWY", "temperature": {"max_c": 81})",
        R"("priority": "P3", "defect": "Dioda", "temperature": {"max_c": 50})",
        R"("priority": "P2", "defect": "Pęknięcie", "service_status": "NAPRAWIONY", "temperature": {"max_c": 35})",
        R"("priority": "P1", "defect": "Zabrudzenie", "temperature": {"max_c": "n/a"})",
        R"("priority": "P0", "defect": "BRAK DEFEKTU", "service_status": "SPRAWNY", "temperature": {"max_c": 12})",
        R"("defect": "Hot-spot")",
        R"("priority": "P0", "defect": "BRAK DEFEKTU")",
        R"("priority": "P0", "defect": "Dioda")",
    };
    int i = 0;
    for (const char* r : records) {
        // Each panel is 20 wide with a gap of 10. Panel 0 spans 10 to 30 and panel 7 spans 220 to
        // 240, which still fits the 260 pixel wide preview; a longer list needs a wider image.
        const int x = 10 + 30 * i;
        if (i) panels += ",";
        const std::string left = std::to_string(x), right = std::to_string(x + 20);
        panels += "{\"panel_id\": \"P";
        panels += std::to_string(i);
        panels += "\", ";
        // A record is a bare run of JSON members without a comma at either end, so the separators
        // are added around it here.
        panels += r;
        panels += ", \"polygon_2d\": [[" + left + ", 10], [" + right + ", 10], [" + right + ", 30], [" + left + ", 30]]}";
        ++i;
    }
    tools::PackageBuilder b;
    b.add("manifest.json", R"({"site_name": "Farma", "maps": {"preview": "maps/preview.png"}})")
        .add("data/project.json", "{\"panels\": [" + panels + "]}")
        .add_image("maps/preview.png", 260, 60, QColor(20, 30, 40));
    return b;
}

class Legend : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so the tests can use the map
    // legend without checking it. The 3D legend is left out of the assertion because it may be
    // null in a window without 3D support.
    void SetUp() override {
        remove_settings();
        window = make_window(packages.path());
        window->show();
        legends = window->findChild<LayerLegends*>();
        ASSERT_TRUE(legends && legends->map_legend_widget);
    }
    // Members are destroyed in reverse order, so the window goes before the watcher and before the
    // folder its report was opened from.
    QTemporaryDir packages;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
    // Found inside the window and not owned here. A test that replaces the window has to look it
    // up again.
    LayerLegends* legends = nullptr;
};

}  // namespace

// The ramp runs from 20 to 80 degrees and is clamped outside. At 50, halfway, red is 70 + 185 / 2
// = 162.5 and green 150 - 105 / 2 = 97.5; the expected 162 and 97 show that fractions are cut off,
// not rounded.
TEST(LegendContent, ThermalRampHasTheMapsEndColours) {
    EXPECT_EQ(thermal_colour(20), QColor(70, 150, 45));
    EXPECT_EQ(thermal_colour(-5), QColor(70, 150, 45));
    EXPECT_EQ(thermal_colour(50), QColor(162, 97, 45));
    EXPECT_EQ(thermal_colour(80), QColor(255, 45, 45));
    EXPECT_EQ(thermal_colour(200), QColor(255, 45, 45));
}

struct ModeCase {
    const char* mode;
    const char* title;
    std::size_t entries;
    bool ramp;
};

class LegendModes : public ::testing::TestWithParam<ModeCase> {};

// The names hold characters outside ASCII, such as the dash in "P0–P4", so both strings are
// decoded as UTF-8. The last case is a name that matches no layer and must fall back to the
// outline legend.
TEST_P(LegendModes, EachLayerHasItsOwnLegend) {
    const LegendContent c = map_legend(QString::fromUtf8(GetParam().mode));
    EXPECT_EQ(c.title, QString::fromUtf8(GetParam().title));
    EXPECT_EQ(c.entries.size(), GetParam().entries);
    EXPECT_EQ(c.thermal_ramp, GetParam().ramp);
}

INSTANTIATE_TEST_SUITE_P(Cases, LegendModes,
                         ::testing::Values(ModeCase{"IR + obrysy", "IR + obrysy", 2, false},
                                           ModeCase{"P0–P4", "Priorytety", 7, false},
                                           ModeCase{"Defekty", "Defekty", 8, false},
                                           ModeCase{"Serwis", "Serwis", 3, false},
                                           ModeCase{"Termika", "Termika: Tmax", 2, true},
                                           ModeCase{"coś innego", "IR + obrysy", 2, false}));

TEST_F(Legend, EveryOutlineColourOfEveryLayerIsInItsLegend) {
    window->load_report_path(write_package(packages, colourful_package(), "k.solpak"));
    // The selected panel first: its highlight is in every legend too.
    const QRgb selected = window->map2d->panel_items.value(window->map2d->selected_panel_id.value_or(""))->pen().color().rgb();
    // The test selects nothing itself: opening the report has to leave a panel selected and drawn
    // with a white pen.
    EXPECT_EQ(selected, qRgb(255, 255, 255));
    const LegendEntry& last = legends->map_legend_widget->content().entries.back();
    EXPECT_EQ(last.text, QStringLiteral("wybrany panel"));
    EXPECT_EQ(last.border.rgb(), selected);
    EXPECT_EQ(last.colour, QColor(0xFF, 0x9D, 0x2E));
    // Changing the layer takes the highlight off (as the map does): every
    // outline is drawn in its layer colour.
    for (const QString& mode : {QStringLiteral("Serwis"), QStringLiteral("IR + obrysy"), QStringLiteral("P0–P4"), QStringLiteral("Defekty"),
                               QStringLiteral("Serwis"), QStringLiteral("Termika")}) {
        // Setting the text already shown changes nothing in a combo box, so a first entry equal to
        // the current layer would leave the highlight on and its white pen would match no layer
        // colour.
        window->layer_mode->setCurrentText(mode);
        const LegendContent& shown = legends->map_legend_widget->content();
        EXPECT_EQ(shown.title, map_legend(mode).title) << mode.toStdString();
        std::set<QRgb> colours;
        for (const LegendEntry& e : shown.entries) {
            // An entry with a border colour of its own stands for the selected panel. It is left
            // out because no outline is highlighted at this point.
            if (!e.border.isValid()) colours.insert(e.colour.rgb());
        }
        std::set<QRgb> used;
        for (int i = 0; i < 8; ++i) {
            const QString id = QStringLiteral("P%1").arg(i);
            ClickablePolygon* outline = window->map2d->panel_items.value(id);
            ASSERT_TRUE(outline) << id.toStdString();
            const QColor c = outline->pen().color();
            used.insert(c.rgb());
            // A thermal outline may match a listed entry or lie between the ends of the ramp.
            // Panel P1 at 50 degrees, for instance, gives 162, 97, 45, which passes the bounds
            // below.
            if (shown.thermal_ramp && !colours.count(c.rgb())) {
                // On the ramp: blue 45 and red and green between its ends.
                EXPECT_EQ(c.blue(), 45) << id.toStdString();
                EXPECT_GE(c.red(), 70);
                EXPECT_LE(c.green(), 150);
            } else {
                EXPECT_TRUE(colours.count(c.rgb())) << mode.toStdString() << " " << id.toStdString() << " "
                                                    << c.name().toStdString();
            }
        }
        // The legend says nothing the map does not draw on this farm (but for the ramp's ends).
        if (!shown.thermal_ramp) {
            // The reverse check: a colour left in the legend after the map stopped using it fails
            // here.
            for (QRgb c : colours) EXPECT_TRUE(used.count(c)) << mode.toStdString() << " " << QColor(c).name().toStdString();
        }
    }
}

TEST_F(Legend, SitsInTheMapsBottomLeftCornerAndLetsClicksThrough) {
    // Nothing to explain before a report is open.
    QApplication::processEvents();
    EXPECT_FALSE(legends->map_legend_widget->isVisible());
    window->load_report_path(write_package(packages, colourful_package(), "k.solpak"));
    QApplication::processEvents();
    LayerLegend* legend = legends->map_legend_widget;
    EXPECT_EQ(legend->parentWidget(), window->map2d);
    ASSERT_TRUE(legend->isVisible());
    const QRect viewport = window->map2d->viewport()->geometry();
    // The legend and the viewport are both children of the map view, so their geometries share one
    // coordinate system and compare directly.
    EXPECT_EQ(legend->geometry().left(), viewport.left() + LayerLegend::MARGIN);
    EXPECT_EQ(legend->geometry().bottom(), viewport.bottom() - LayerLegend::MARGIN);
    EXPECT_TRUE(legend->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Follows the view when it changes size.
    window->resize(1180, 720);
    QApplication::processEvents();
    EXPECT_EQ(legend->geometry().bottom(), window->map2d->viewport()->geometry().bottom() - LayerLegend::MARGIN);
}

TEST_F(Legend, ThreeDLegendShowsThe3DPaletteAndNeverCoversTheInfoLabel) {
    // A window built with 3D support, as the program settles it at start-up.
    const bool saved = VTK_AVAILABLE;
    // The flag is global and is read while the window is built. It is set just for that call and
    // put back at once, before the skip below can leave the test.
    settle_vtk_available();
    window = make_window(packages.path());
    VTK_AVAILABLE = saved;
    window->show();
    // The assignment above destroyed the fixture's first window, so the old pointer is dead until
    // this lookup.
    legends = window->findChild<LayerLegends*>();
    if (!legends->model_legend_widget) GTEST_SKIP() << "no 3D support";
    window->load_report_path(write_package(packages, colourful_package(), "k.solpak"));
    LayerLegend* legend = legends->model_legend_widget;
    EXPECT_EQ(legend->parentWidget(), window->model3d->vtk_widget);
    const LegendContent c = legend->content();
    ASSERT_EQ(c.entries.size(), 6u);
    // QColor keeps 16 bits per channel, so the expected values are built from the same kind of
    // fractions: 0.85 is stored as 55705, while an 8-bit 217 would become 55769 and not compare
    // equal.
    EXPECT_EQ(c.entries[0].colour, QColor::fromRgbF(0.85f, 0.1f, 0.1f));  // P4
    EXPECT_EQ(c.entries[3].colour, QColor::fromRgbF(0.2f, 0.7f, 1.0f));   // P1
    // The 3D colours do not change with the layer.
    window->layer_mode->setCurrentText(QStringLiteral("Termika"));
    EXPECT_EQ(legend->content().title, c.title);

    window->view_mode->setCurrentText(QStringLiteral("Model 3D"));
    QApplication::processEvents();
    EXPECT_TRUE(legend->isVisible());
    QLabel* info = window->model3d->info_overlay;
    info->setText("T01-R1-C01\nP4 | Hot-spot\nT01 / R1 / C1");
    info->adjustSize();
    info->move(14, 14);
    info->show();
    EXPECT_FALSE(legend->geometry().intersects(info->geometry()));
    EXPECT_TRUE(legend->isVisible());
    // A label reaching down to the corner: the legend steps aside, and comes back.
    info->setGeometry(14, 14, 300, window->model3d->vtk_widget->height() - 20);
    // No events are processed in between, so the legend has to react as soon as the label is
    // resized or hidden. The label now ends 6 pixels above the bottom edge (14 + height - 20).
    EXPECT_FALSE(legend->isVisible());
    info->hide();
    EXPECT_TRUE(legend->isVisible());
}

TEST_F(Legend, MenuEntryHidesBothAndTheSettingsRememberIt) {
    const QString before = read_settings_text();
    ASSERT_TRUE(legends->toggle->isChecked());
    EXPECT_FALSE(before.contains("show_legend"));  // nothing written until chosen

    window->load_report_path(write_package(packages, colourful_package(), "k.solpak"));
    QApplication::processEvents();
    EXPECT_TRUE(legends->map_legend_widget->isVisible());
    // Read after the report is open, so that anything the opening itself writes is not taken for
    // an effect of the menu entry.
    const QString opened = read_settings_text();
    legends->toggle->trigger();
    EXPECT_FALSE(legends->map_legend_widget->isVisible());
    EXPECT_FALSE(legends->map_legend_widget->wanted());
    if (legends->model_legend_widget) {
        // Checks the choice and not the visibility, since the 3D legend is out of sight anyway
        // while the map is shown.
        EXPECT_FALSE(legends->model_legend_widget->wanted());
    }
    const QString after = read_settings_text();
    // Every other member as it was, the new one after them.
    EXPECT_FALSE(opened.contains("show_legend"));
    // Cuts the closing newline and brace, two characters, and adds the new member in their place.
    // This relies on the file ending in exactly those two and holding at least one member already.
    EXPECT_EQ(after, opened.left(opened.size() - 2) + ",\n  \"show_legend\": false\n}") << after.toStdString();

    // A new window starts with the legend hidden; showing it again is remembered too.
    auto second = std::make_unique<MainWindow>();
    auto* l2 = second->findChild<LayerLegends*>();
    ASSERT_TRUE(l2);
    EXPECT_FALSE(l2->toggle->isChecked());
    // This window is never shown, so visibility would be false whatever the setting; only the
    // stored choice tells the two apart.
    EXPECT_FALSE(l2->map_legend_widget->wanted());
    l2->toggle->trigger();
    EXPECT_TRUE(read_settings_text().endsWith("\"show_legend\": true\n}"));

    // The entry lives in its own menu "Widok".
    QStringList where;
    for (QAction* menu : second->menuBar()->actions()) {
        // Collects each menu that holds the entry, so a second copy elsewhere would fail the
        // comparison as well. Actions without a submenu are passed over.
        if (menu->menu() && menu->menu()->actions().contains(l2->toggle)) where << menu->text();
    }
    EXPECT_EQ(where, QStringList({"Widok"}));
}
