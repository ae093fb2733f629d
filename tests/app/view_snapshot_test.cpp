/*
 * Drives the picture export through a real window: each test loads a sample package, installs an
 * answer for the dialogs to come, calls `save_view_image` and reads the written PNG back. A
 * watcher shared with the fixture both answers the dialogs and records them, so the answer must be
 * set before the save starts. The map offers a choice between the visible part and the whole,
 * while the 3D view goes straight to the file dialog. Refusals are covered too: a picture over the
 * given limit, a cancelled question and a folder that does not exist. A small table at the end
 * checks how site names become file names.
 */
#include "app_fixtures.h"
#include "export_actions.h"
#include "map2d_view.h"
#include "modal_watcher.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "view_snapshot.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace heliodex;
using namespace heliodex::test;

namespace {

// The members are destroyed in reverse order: the window goes first, while the watcher and both
// folders still exist.
class Snapshot : public ::testing::Test {
protected:
    // Settings are removed before the window is built, so that nothing stored by an earlier test
    // shapes it. The events are processed last, so that showing and loading take effect before a
    // test measures anything.
    void SetUp() override {
        remove_settings();
        window = make_window(packages.path());
        window->show();
        window->load_report_path(write_package(packages, good_package(), "a.solpak"));
        QApplication::processEvents();
    }
    // Answers the question with the button `choice` and the file dialog with `file`.
    void answer(const QString& choice, const QString& file) {
        // Captures by value, because the watcher calls this after `answer` has returned and its
        // arguments may be gone. A choice that matches no button text clicks nothing.
        watcher.set_answer([=](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text() == choice) b->click();
                }
            } else {
                choose_file(w, file);
            }
        });
    }
    QTemporaryDir packages, out;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
};

// Rounds each side on its own: a widget 801 wide at ratio 1.25 gives 1001.25, so 1001 pixels.
QSize device_size(const QWidget& w) {
    const qreal dpr = w.devicePixelRatioF();
    return QSize(qRound(w.width() * dpr), qRound(w.height() * dpr));
}

}  // namespace

TEST_F(Snapshot, VisibleMapIsSavedAtWidgetSizeTimesPixelRatio) {
    const QString file = out.filePath("widok");  // the suffix is added
    answer(QStringLiteral("Widoczny fragment"), file);
    save_view_image(*window);
    const QImage saved(file + ".png");
    ASSERT_FALSE(saved.isNull()) << window->statusBar()->currentMessage().toStdString() << " "
                                 << QDir(out.path()).entryList(QDir::Files).join(",").toStdString() << " "
                                 << watcher.seen().size();
    EXPECT_EQ(saved.size(), device_size(*window->map2d));
    EXPECT_EQ(window->statusBar()->currentMessage().left(14), QStringLiteral("Zapisano obraz"));
}

TEST_F(Snapshot, WholeMapIsSavedAtTheMapImagesResolution) {
    // One scene unit per pixel: the map image (200 x 120) at its own
    // resolution, with the labels that reach beyond it.
    const QRectF scene = window->map2d->sceneRect();
    const QImage whole = render_whole_map(*window->map2d);
    EXPECT_EQ(whole.size(), QSize(int(std::ceil(scene.width())), int(std::ceil(scene.height()))));
    EXPECT_GE(whole.width(), 200);
    EXPECT_GE(whole.height(), 120);
    // The map image's own colour at a spot without outlines or labels.
    EXPECT_EQ(whole.pixelColor(int(190 - scene.left()), int(110 - scene.top())).rgb(), QColor(20, 30, 40).rgb());

    const QString file = out.filePath("mapa.png");
    answer(QStringLiteral("Cała mapa"), file);
    save_view_image(*window);
    EXPECT_EQ(QImage(file).size(), whole.size());

    // Too large a picture is refused with a message, and nothing is written.
    EXPECT_TRUE(render_whole_map(*window->map2d, 1000).isNull());
}

TEST_F(Snapshot, ThreeDViewIsSavedAtItsSize) {
    // The flag is global: it is kept, settled for the building of this one window, and put back at
    // once so that later tests find it unchanged.
    const bool vtk_before = VTK_AVAILABLE;
    settle_vtk_available();
    window = make_window(packages.path());
    VTK_AVAILABLE = vtk_before;
    window->show();
    window->load_report_path(write_package(packages, good_package(), "b.solpak"));
    watcher.clear();
    window->view_mode->setCurrentText(QStringLiteral("Model 3D"));
    QApplication::processEvents();
    const QString file = out.filePath("3d.png");
    answer({}, file);
    save_view_image(*window);
    const QImage saved(file);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), device_size(*window->model3d));
    // No question is asked about the whole map.
    for (const SeenBox& b : watcher.seen()) EXPECT_NE(b.class_name, QStringLiteral("QMessageBox"));
}

TEST_F(Snapshot, CancelAndUnwritableFolderLoseNothing) {
    answer(QStringLiteral("Cancel"), {});
    watcher.set_answer({});  // the default: the question is cancelled by its escape button
    save_view_image(*window);
    EXPECT_TRUE(QDir(out.path()).isEmpty());
    watcher.clear();

    // The folder "brak" is never created, so the write must fail; the expected message names the
    // file alone, without its folder.
    answer(QStringLiteral("Widoczny fragment"), out.filePath("brak/x.png"));
    save_view_image(*window);
    bool reported = false;
    for (const SeenBox& b : watcher.seen()) reported |= b.text.startsWith(QStringLiteral("Nie można zapisać pliku x.png"));
    EXPECT_TRUE(reported);
}

// Each of the nine reserved characters becomes one underscore, blanks and dots at the ends are
// dropped, and a name with nothing left, such as "...", falls back to the second argument.
TEST(FileNamePart, KeepsWhatFileSystemsTake) {
    const std::pair<const char*, const char*> table[] = {
        {"Farma PV Zielona Dolina", "Farma PV Zielona Dolina"}, {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"  Łąka.  ", "Łąka"}, {"", "raport"}, {"...", "raport"}};
    for (const auto& [site, name] : table) {
        EXPECT_EQ(file_name_part(QString::fromUtf8(site), "raport"), QString::fromUtf8(name)) << site;
    }
}
