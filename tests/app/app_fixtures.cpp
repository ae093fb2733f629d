/*
 * Helpers that build packages, prepare the settings file and open main windows for tests. A window
 * reads its library folder from the settings, so make_window writes them before constructing it,
 * and open_window_at builds on that. The settings file is shared by the tests of a program: a call
 * to make_window replaces its whole text.
 */
#include "app_fixtures.h"

#include "library_wait.h"

#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace heliodex::test {

// `site` is pasted into the JSON as it is, so quotes or backslashes in it must already be escaped.
tools::PackageBuilder good_package(const std::string& site, bool old_format) {
    // Both variants describe the same 60 degree maximum against a reference of 40. The newer names
    // state the difference, 60 - 40 = 20, while the old ones carry a separate neighbour difference
    // of 5.
    const std::string temp_a = old_format
                                   ? R"({"min_c": 30, "avg_c": 35, "max_c": 60, "string_reference_c": 40, "delta_neighbor_c": 5})"
                                   : R"({"min_c": 30, "avg_c": 35, "max_c": 60, "reference_c": 40, "delta_reference_c": 20})";
    // The panels are in neither priority nor name order, so sorting shows. N has no priority, C
    // alone has a temperature and an outline, and OK1 and Z share "BRAK DEFEKTU" but differ in
    // service status.
    const std::string project = R"({"panels": [
        {"panel_id": "C", "priority": "P2", "defect": "Hot-spot", "temperature": )" + temp_a + R"(,
         "polygon_2d": [[10, 10], [40, 10], [40, 30], [10, 30]]},
        {"panel_id": "OK1", "priority": "P0", "defect": "BRAK DEFEKTU", "service_status": "SPRAWNY"},
        {"panel_id": "B", "priority": "P0", "defect": "Dioda"},
        {"panel_id": "N", "defect": "Zabrudzenie"},
        {"panel_id": "A", "priority": "P0", "defect": "Pęknięcie"},
        {"panel_id": "Z", "priority": "P4", "defect": "BRAK DEFEKTU", "service_status": "DO NAPRAWY"}
    ]})";
    tools::PackageBuilder b;
    b.add("manifest.json", R"({"site_name": ")" + site + R"(", "inspection_date": "2026-06-14",
            "data": {"project": "data/project.json", "report": "data/report.json"},
            "logo": "branding/logo.png", "maps": {"preview": "maps/preview.png"}})")
        .add("data/project.json", project)
        .add("data/report.json", R"({"texts": {"section_1_title": "Dane"}, "inspection_meta": {"client": "Klient SA"}})")
        .add_image("branding/logo.png", 120, 40, QColor(200, 100, 20))
        .add_image("maps/preview.png", 200, 120, QColor(20, 30, 40));
    return b;
}

// The file lies inside `dir`, so the returned path is good only while that QTemporaryDir lives.
QString write_package(const QTemporaryDir& dir, const tools::PackageBuilder& builder, const QString& name) {
    QString path = dir.filePath(name);
    builder.write(std::filesystem::path(path.toStdString()));
    return path;
}

QString write_model_named_by_number(const QTemporaryDir& dir) {
    return write_package(dir,
                         tools::PackageBuilder()
                             .add("manifest.json", R"({"site_name": "Zła", "model3d": 5})")
                             .add("data/project.json", R"({"panels": [{"panel_id": "X", "defect": "Hot-spot"}]})"),
                         "zly.solpak");
}

std::unique_ptr<MainWindow> make_window(const QString& reports_folder) {
    // The folder goes into the JSON unescaped; Qt's forward-slash paths fit, a backslash would
    // not.
    QByteArray text = "{\n  \"reports_folder\": \"" + reports_folder.toUtf8() + "\"\n}";
    write_settings_text(text);
    auto window = std::make_unique<MainWindow>();
    test::wait_for_library(*window);  // the list as a full scan of the folder gives it
    return window;
}

std::unique_ptr<MainWindow> open_window_at(const QString& reports_folder, const QString& package, QSize size) {
    auto window = make_window(reports_folder);
    window->resize(size);
    window->show();
    // EXPECT, since ASSERT cannot be used in a function that returns a value: a window that fails
    // to appear is recorded and the helper goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->load_report_path(package);
    // Runs the event loop for 60 ms, so that queued layout and paint work is handled before the
    // test looks.
    QTest::qWait(60);
    return window;
}

QString settings_file() { return app_config_path(); }

QString read_settings_text() {
    QFile f(settings_file());
    // A missing file reads as an empty string, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

void write_settings_text(const QByteArray& text) {
    // The file closes when `f` goes out of scope, so the text is written out before the caller
    // builds a window.
    QFile f(settings_file());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
}

void remove_settings() {
    // Removing a file that is not there merely returns false, so this can be called before any
    // settings exist.
    QFile::remove(settings_file());
    QFile::remove(settings_file() + ".bak");
}

void choose_file(QWidget* dialog, const QString& path) {
    auto* fd = qobject_cast<QFileDialog*>(dialog);
    // Also reached for a null pointer, which qobject_cast passes through as null.
    if (!fd) return;
    const QFileInfo info(path);
    fd->setDirectory(info.absolutePath());
    fd->selectFile(info.fileName());
    // The dialog may still put its suggested name back while it settles; the
    // whole path typed into the name field also reaches a missing folder.
    if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) edit->setText(info.absoluteFilePath());
    // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own override still runs.
    static_cast<QDialog*>(fd)->accept();  // QFileDialog::accept validates the choice
}

}  // namespace heliodex::test
