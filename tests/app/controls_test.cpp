/*
 * Drives the main window's view, layer, label and filter controls and checks that the 2D map and
 * the 3D view follow them. Each test starts with a shown window on an empty temporary folder;
 * open() then writes the three-module package there and loads it, so a test can act both before
 * and after the first report. The checks read widget state directly: pen colours, outline
 * visibility, label texts and the view transform. The Polish texts are the control entries
 * themselves and have to match the program's wording exactly.
 */
#include "app_fixtures.h"
#include "clickable_polygon.h"
#include "map2d_view.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "modal_watcher.h"
#include "panel_card.h"
#include "vtk_gl_widget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test;

namespace {

// Three modules on one table: A and C defective, B sound.
tools::PackageBuilder map_package() {
    // The outlines are 60 by 40 pixels with gaps of 10 and lie inside the 400 by 300 image: B is
    // to the right of A, C below it. B is the only module the defects filter can hide.
    tools::PackageBuilder b;
    b.add("manifest.json", R"({"site_name": "Mapa", "maps": {"ir": "maps/ir.png"}})")
        .add("data/project.json", R"({"panels": [
            {"panel_id": "A", "table_id": "T1", "row": 1, "col": 1, "priority": "P3", "defect": "Hot-spot",
             "polygon_2d": [[100, 100], [160, 100], [160, 140], [100, 140]]},
            {"panel_id": "B", "table_id": "T1", "row": 1, "col": 2, "priority": "P0", "defect": "BRAK DEFEKTU",
             "polygon_2d": [[170, 100], [230, 100], [230, 140], [170, 140]]},
            {"panel_id": "C", "table_id": "T1", "row": 2, "col": 1, "priority": "P1", "defect": "Dioda",
             "polygon_2d": [[100, 150], [160, 150], [160, 190], [100, 190]]}
        ]})")
        .add_image("maps/ir.png", 400, 300, QColor(30, 20, 60));
    return b;
}

// Adds up matches over the three layers, so a text present in two layers would count twice. The
// tests use texts that belong to one layer, such as "R1" for a row and "2" for a column.
int count_texts(const Map2DView& map, const QString& text) {
    int n = 0;
    for (LabelLayer layer : {LabelLayer::Columns, LabelLayer::Rows, LabelLayer::Tables}) {
        for (const MapLabel& label : map.labels(layer)) n += label.text == text ? 1 : 0;
    }
    return n;
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        window = make_window(packages.path());
        window->show();
    }
    void open() { window->load_report_path(write_package(packages, map_package(), "mapa.solpak")); }
    // Gives null for an unknown id, and callers dereference the result at once. It is looked up
    // anew on each call because a label change reloads the map.
    ClickablePolygon* outline(const char* id) { return window->map2d->panel_items.value(id); }
    // Members are destroyed in reverse order: the window goes first, then the watcher, and the
    // folder with the package last.
    QTemporaryDir packages;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(Controls, ViewSwitchShowsTheThreeDButtonsAndFitsTheMap) {
    open();
    window->map2d->scale(3, 3);
    // m11 is the horizontal scale. After the factor of 3 it has to be larger than the fitted scale
    // that the return to the map restores.
    const double zoomed = window->map2d->transform().m11();
    window->view_mode->setCurrentText("Model 3D");
    EXPECT_EQ(window->stack->currentIndex(), 1);
    EXPECT_FALSE(window->reset3d_btn->isHidden());
    EXPECT_FALSE(window->focus3d_btn->isHidden());
    window->view_mode->setCurrentText("Mapa 2D");
    EXPECT_EQ(window->stack->currentIndex(), 0);
    EXPECT_TRUE(window->reset3d_btn->isHidden());
    EXPECT_TRUE(window->focus3d_btn->isHidden());
    const double fitted = window->map2d->transform().m11();
    EXPECT_LT(fitted, zoomed);
    // Fitting a view that is already fitted must not change its scale.
    window->fit_current_view();
    EXPECT_DOUBLE_EQ(window->map2d->transform().m11(), fitted);
    // "2D" also chooses the map; any other text the 3D view.
    window->change_view("2D");
    EXPECT_EQ(window->stack->currentIndex(), 0);
    window->change_view("cokolwiek");
    EXPECT_EQ(window->stack->currentIndex(), 1);
}

// The OpenGL render window joins the window when the 3D page is first shown:
// until then the window is composed without OpenGL and the map repaints
// without it. Shown once, it stays, and the opened model is drawn in it.
TEST_F(Controls, RenderWindowJoinsWhenThe3DPageIsFirstShown) {
    // A window built with 3D support, as the program settles it at start-up.
    const bool saved = VTK_AVAILABLE;
    settle_vtk_available();
    // The new window is built before the one from SetUp is destroyed by the assignment.
    window = make_window(packages.path());
    // The flag is global, so it is put back as soon as the window is built; later tests in the
    // same process then find it as before.
    VTK_AVAILABLE = saved;
    window->show();
    if (!window->model3d->vtk_widget) GTEST_SKIP() << "no 3D support";
    open();
    QApplication::processEvents();
    QOpenGLWidget* render = window->model3d->vtk_widget;
    ASSERT_NE(render, nullptr);
    // Without a parent the widget is outside the window's object tree, which is why the search for
    // children below finds none.
    EXPECT_EQ(render->parentWidget(), nullptr);
    EXPECT_TRUE(window->findChildren<QOpenGLWidget*>().isEmpty());
    window->view_mode->setCurrentText("Model 3D");
    QApplication::processEvents();
    EXPECT_EQ(render->parentWidget(), window->model3d);
    EXPECT_EQ(window->model3d->layout()->count(), 1);
    EXPECT_TRUE(render->isVisible());
    EXPECT_EQ(render->size(), window->model3d->size());
    // A second visit to the 3D page must reuse the same widget: still one child and one layout
    // item.
    window->view_mode->setCurrentText("Mapa 2D");
    window->view_mode->setCurrentText("Model 3D");
    QApplication::processEvents();
    EXPECT_EQ(window->findChildren<QOpenGLWidget*>(), QList<QOpenGLWidget*>{render});
    EXPECT_EQ(window->model3d->layout()->count(), 1);
}

TEST_F(Controls, FitBeforeAnyReportDoesNothing) {
    window->fit_current_view();
    EXPECT_TRUE(window->map2d->transform().isIdentity());
}

TEST_F(Controls, LayerModeReachesBothViews) {
    open();
    // The map takes the layer name unchanged, while the 3D view gets "P0–P4" in place of "IR +
    // obrysy". The other four names reach both views as they are.
    const std::pair<const char*, const char*> cases[] = {
        {"IR + obrysy", "P0–P4"}, {"P0–P4", "P0–P4"}, {"Defekty", "Defekty"}, {"Serwis", "Serwis"}, {"Termika", "Termika"},
    };
    for (const auto& [layer, three_d] : cases) {
        window->layer_mode->setCurrentText(QString::fromUtf8(layer));
        EXPECT_EQ(window->map2d->mode, QString::fromUtf8(layer));
        EXPECT_EQ(window->model3d->mode, QString::fromUtf8(three_d));
    }
    window->layer_mode->setCurrentText("IR + obrysy");
    // B is not selected, so its pen shows the layer's own colour and not the white of the
    // highlight.
    EXPECT_EQ(outline("B")->pen().color().name(), "#14d56e");
}

TEST_F(Controls, LayerChangeTakesTheHighlightOffTheSelectedOutline) {
    open();  // the first defect in the list (C, priority P1) is selected
    ASSERT_EQ(outline("C")->pen().color().name(), "#ffffff");
    window->layer_mode->setCurrentText("P0–P4");
    EXPECT_EQ(outline("C")->pen().color().name(), "#4d9b62");
    EXPECT_EQ(outline("C")->zValue(), 90);
}

TEST_F(Controls, LabelToggleReloadsTheMapAndLosesZoomAndHighlight) {
    open();
    // Selecting A replaces the automatic choice of C, so the checks after the reload are about a
    // selection made on purpose.
    window->show_panel(window->map2d->panel_items.value("A")->panel);
    window->map2d->scale(4, 4);
    const double zoomed = window->map2d->transform().m11();
    ASSERT_EQ(count_texts(*window->map2d, "T1"), 1);
    window->labels_tables->setChecked(false);
    EXPECT_EQ(count_texts(*window->map2d, "T1"), 0);
    // Only the table labels were switched off; the row labels must come back with the reload.
    EXPECT_EQ(count_texts(*window->map2d, "R1"), 1);
    EXPECT_LT(window->map2d->transform().m11(), zoomed);
    EXPECT_NE(outline("A")->pen().color().name(), "#ffffff");
    // The reload drops the white pen but keeps the selected id, so the map, the card and the list
    // still agree on A.
    EXPECT_EQ(window->map2d->selected_panel_id.value_or(""), "A");
    EXPECT_EQ(window->card->title->text(), "A");  // the card still shows the selection
    EXPECT_TRUE(window->list->currentItem()->text().startsWith("A"));
}

TEST_F(Controls, FilterSurvivesALabelReload) {
    open();
    window->defects_only->setChecked(true);
    EXPECT_FALSE(outline("B")->isVisible());
    EXPECT_TRUE(window->model3d->defects_only);
    // The layer change restyles the outlines and the label change reloads them; B has to stay
    // hidden through both.
    window->layer_mode->setCurrentText("Serwis");
    window->labels_rows->setChecked(false);
    EXPECT_FALSE(outline("B")->isVisible());
    EXPECT_TRUE(outline("A")->isVisible());
    EXPECT_EQ(window->map2d->mode, "Serwis");
    EXPECT_EQ(count_texts(*window->map2d, "R1"), 0);
    window->defects_only->setChecked(false);
    EXPECT_TRUE(outline("B")->isVisible());
    EXPECT_FALSE(window->model3d->defects_only);
}

TEST_F(Controls, LabelBoxesBeforeAnyReportTakeEffectAtTheFirstOpen) {
    // With nothing loaded the box may only store its flag; it must not start a load.
    window->labels_panels->setChecked(false);
    EXPECT_FALSE(window->map2d->has_loaded());
    EXPECT_FALSE(window->map2d->show_panel_labels);
    open();
    EXPECT_EQ(count_texts(*window->map2d, "2"), 0);  // no column labels
    // Row labels have a box of their own, so they are still drawn when the column labels are off.
    EXPECT_EQ(count_texts(*window->map2d, "R2"), 1);
}

TEST_F(Controls, OpeningWithTheFilterOnShowsOnlyDefects) {
    // The filter is set before any outline exists, so loading itself has to apply it to the new
    // outlines and to the 3D view.
    window->defects_only->setChecked(true);
    open();
    EXPECT_FALSE(outline("B")->isVisible());
    EXPECT_TRUE(outline("A")->isVisible());
    EXPECT_TRUE(window->model3d->defects_only);
}
