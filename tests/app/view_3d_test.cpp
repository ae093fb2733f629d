// The 3D page of the main window as the user sees it, read back from the
// render window: the defect overlays in the colours of the legend when the
// user asks for vivid overlays, and the notice of a package without a model.
#include "app_fixtures.h"
#include "layer_legend.h"
#include "modal_watcher.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "panel_rules.h"
#include "sample_package.h"
#include "startup.h"
#include "vivid_overlays.h"
#include "vtk_gl_widget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkInteractorObserver.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace heliodex;
using namespace heliodex::test;

namespace {

class View3D : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setup_application(*qApp);
        packages_ = new QTemporaryDir;
        tools::SampleOptions options;
        options.with_images = false;
        tools::write_sample_package(std::filesystem::path(with_model().toStdString()), options);
        options.with_model = false;
        options.site_name = "Farma bez modelu";
        tools::write_sample_package(std::filesystem::path(without_model().toStdString()), options);
    }
    static void TearDownTestSuite() { delete packages_; }
    static QString with_model() { return packages_->filePath("z_modelem.solpak"); }
    static QString without_model() { return packages_->filePath("bez_modelu.solpak"); }

    void SetUp() override {
        remove_settings();
        // The window is built with 3D support, as the program settles it at start-up.
        settle_vtk_available();
        if (!VTK_AVAILABLE) GTEST_SKIP() << "no 3D support";
        window = new_window();
    }
    void TearDown() override {
        window.reset();
        VTK_AVAILABLE = saved_;
    }
    // A window on the settings as they are, or, `fresh`, on settings that
    // name only the library folder.
    std::unique_ptr<MainWindow> new_window(bool fresh = true) {
        auto w = fresh ? make_window(packages_->path()) : std::make_unique<MainWindow>();
        w->resize(1500, 900);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    void open(const QString& path) {
        window->load_report_path(path);
        QTest::qWait(30);
    }
    void show_3d() {
        window->view_mode->setCurrentText(QStringLiteral("Model 3D"));
        QTest::qWait(60);
    }
    Model3DView& view() { return *window->model3d; }

    QImage frame() {
        view().render();
        return view().vtk_widget->grabFramebuffer();
    }
    std::array<double, 2> display_of(const std::array<double, 3>& p) {
        double d[3];
        vtkInteractorObserver::ComputeWorldToDisplay(view().renderer, p[0], p[1], p[2], d);
        return {d[0], d[1]};
    }
    QColor pixel_at(const QImage& img, const std::array<double, 2>& d) {
        const int h = view().vtk_widget->device_size().height();
        return img.pixelColor(int(std::lround(d[0])), h - 1 - int(std::lround(d[1])));
    }
    // The display point of the centre of a defective panel of priority
    // `priority` that the camera sees: a pick there hits its own overlay.
    std::optional<std::array<double, 2>> visible_defect(const char* priority) {
        // The window has settled, and the render window has its size.
        QTest::qWait(30);
        frame();
        auto picker = vtkSmartPointer<vtkCellPicker>::New();
        picker->SetTolerance(0.0);
        for (const JsonPtr& panel : view().panels) {
            if (text_or(member(*panel, "priority"), "") != priority || !is_defect(*panel)) continue;
            if (QString::fromStdString(panel_id_text(*panel)) == view().selected_panel_id) continue;
            const auto centre = Model3DView::_panel_center_3d(*panel);
            if (!centre) continue;
            const auto d = display_of(*centre);
            if (!picker->Pick(d[0], d[1], 0, view().renderer)) continue;
            const auto hit = view().panel_actor_map.find(picker->GetActor());
            if (hit == view().panel_actor_map.end()) continue;
            const vtkIdType cell = picker->GetCellId();
            if (cell >= 0 && std::size_t(cell) < hit->second.size() && hit->second[std::size_t(cell)] == panel) return d;
        }
        return std::nullopt;
    }
    static int colour_distance(const QColor& a, const QColor& b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    }

    static QTemporaryDir* packages_;
    bool saved_ = VTK_AVAILABLE;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
};

QTemporaryDir* View3D::packages_ = nullptr;

}  // namespace

TEST_F(View3D, VividOverlaysShowADefectInTheColourOfItsLegendSwatch) {
    open(with_model());
    show_3d();
    window->layer_mode->setCurrentText(QStringLiteral("P0–P4"));
    QTest::qWait(30);
    ASSERT_FALSE(view().mesh_actors.empty());  // the textured model is drawn

    auto* legends = window->findChild<LayerLegends*>();
    ASSERT_TRUE(legends && legends->model_legend_widget);
    const LegendEntry swatch = legends->model_legend_widget->content().entries.front();  // outlives the window
    ASSERT_EQ(swatch.text, QStringLiteral("P4"));
    const auto at = visible_defect("P4");
    ASSERT_TRUE(at) << "no P4 defect in sight";

    // The look of the overlays as built: faint over the texture, far from the swatch.
    auto* vivid = window->vivid_overlays;
    ASSERT_TRUE(vivid);
    EXPECT_FALSE(vivid->toggle->isChecked());
    const QColor faint = pixel_at(frame(), *at);
    EXPECT_GT(colour_distance(faint, swatch.colour), 60) << faint.name().toStdString();
    const QString opened = read_settings_text();
    EXPECT_FALSE(opened.contains(VIVID_OVERLAYS_SETTING));  // nothing written until chosen

    // "Widok → Wyraźne nakładki 3D": the swatch's colour on screen.
    QString menu;
    for (QAction* m : window->menuBar()->actions()) {
        if (m->menu() && m->menu()->actions().contains(vivid->toggle)) menu = m->text();
    }
    EXPECT_EQ(menu, QStringLiteral("Widok"));
    EXPECT_EQ(vivid->toggle->text(), QStringLiteral("Wyraźne nakładki 3D"));
    vivid->toggle->trigger();
    QTest::qWait(30);
    const QColor shown = pixel_at(frame(), *at);
    EXPECT_LE(colour_distance(shown, swatch.colour), 4) << shown.name().toStdString() << " vs "
                                                         << swatch.colour.name().toStdString();
    EXPECT_EQ(read_settings_text(), opened.left(opened.size() - 2) + ",\n  \"vivid_3d_overlays\": true\n}");

    // The choice holds in the next window, and turning it off brings the
    // overlays' own look back.
    window.reset();
    window = new_window(false);
    open(with_model());
    show_3d();
    EXPECT_TRUE(window->vivid_overlays->toggle->isChecked());
    EXPECT_TRUE(view().vivid_overlays);
    const auto again = visible_defect("P4");
    ASSERT_TRUE(again);
    EXPECT_LE(colour_distance(pixel_at(frame(), *again), swatch.colour), 4);
    window->vivid_overlays->toggle->trigger();
    QTest::qWait(30);
    EXPECT_GT(colour_distance(pixel_at(frame(), *again), swatch.colour), 60);
    EXPECT_TRUE(read_settings_text().endsWith("\"vivid_3d_overlays\": false\n}"));
}

TEST_F(View3D, APackageWithoutAModelSaysSoOnThe3DPage) {
    auto notice_shown = [&] { return view().no_model_notice && view().no_model_notice->isVisible(); };
    show_3d();
    EXPECT_FALSE(notice_shown());  // nothing open yet

    open(without_model());
    ASSERT_TRUE(view().no_model_notice);
    EXPECT_TRUE(notice_shown());
    EXPECT_EQ(view().no_model_notice->text(),
              QStringLiteral("Pakiet nie zawiera modelu 3D — widoczne są tylko obrysy paneli."));
    EXPECT_TRUE(view().mesh_actors.empty());
    EXPECT_FALSE(view().panel_actors.empty());  // the overlays it speaks of
    // Inside the picture, clear of the selected panel's label.
    const QRect notice = view().no_model_notice->geometry();
    EXPECT_TRUE(view().vtk_widget->rect().contains(notice));
    ASSERT_TRUE(view().info_overlay->isVisible());
    EXPECT_FALSE(notice.intersects(view().info_overlay->geometry()));
    // Only on the 3D page.
    window->view_mode->setCurrentText(QStringLiteral("Mapa 2D"));
    QTest::qWait(30);
    EXPECT_FALSE(notice_shown());
    show_3d();
    EXPECT_TRUE(notice_shown());

    // A package with its model: no notice; without again: the notice.
    open(with_model());
    EXPECT_FALSE(view().mesh_actors.empty());
    EXPECT_FALSE(notice_shown());
    open(without_model());
    EXPECT_TRUE(notice_shown());
    // A narrow picture wraps it, still inside.
    window->resize(1180, 720);
    QTest::qWait(60);
    EXPECT_TRUE(view().vtk_widget->rect().contains(view().no_model_notice->geometry()));
    EXPECT_FALSE(view().no_model_notice->geometry().intersects(view().info_overlay->geometry()));
}

// A package given on the command line opens before the window has painted,
// and so before the 3D check: the open does not wait for the graphics driver,
// yet a model named by something other than a text still fails it (that case
// runs the check: only with 3D support is the value read), and a
// good model is on the 3D page, with the first defect marked, once shown.
TEST_F(View3D, AReportOpenedBeforeThe3DCheckShowsItsModelWhenShown) {
    window.reset();
    QTemporaryDir folder;
    const QString bad = write_model_named_by_number(folder);
    for (const bool good : {true, false}) {
        SCOPED_TRACE(good ? "a good model" : "a model named by a number");
        window = show_main_window();
        ASSERT_TRUE(vtk_check_pending());
        watcher.clear();
        window->load_report_path(good ? with_model() : bad);
        // A good open does not run the check; a bad value settles it at once,
        // as only a program with 3D support reads the value.
        EXPECT_EQ(vtk_check_pending(), good);
        if (good) {
            EXPECT_EQ(view().vtk_widget, nullptr);
        }
        if (!good) {
            ASSERT_EQ(watcher.seen().size(), 1);
            EXPECT_EQ(watcher.seen()[0].title, QStringLiteral("Błąd pliku"));
            EXPECT_TRUE(watcher.seen()[0].text.contains(QStringLiteral("Nieprawidłowa wartość model3d w manifeście: 5")))
                << watcher.seen()[0].text.toStdString();
            window.reset();
            continue;
        }
        EXPECT_TRUE(watcher.seen().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([] { return !vtk_check_pending(); }, 5000));
        show_3d();
        EXPECT_FALSE(view().mesh_actors.empty());
        EXPECT_TRUE(view().selected_sphere_actor);  // the first defect, selected by the open
        EXPECT_TRUE(view().info_overlay->isVisible());
        EXPECT_TRUE(watcher.seen().isEmpty());
    }
}
