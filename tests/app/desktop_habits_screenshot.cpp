// Shows the main window with a sample farm open and saves pictures of the
// desktop habits: desktop_habits_screenshot OUT_DIR WIDTH HEIGHT
// The menus are separate windows, so the screen is grabbed; run it under a
// virtual display with a temporary HOME.
#include "defect_search_bar.h"
#include "main_window.h"
#include "main_window_shortcuts.h"
#include "sample_package.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

using namespace heliodex;

namespace {

// Runs the event loop 20 times with pauses of 15 ms, at least 0.3 s in all, so that layouts,
// repaints and short timers finish before a picture is taken.
void settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(15);
    }
}

void grab(const QWidget& window, const QString& file) {
    settle();
    // Takes the screen area under the window's frame, so a menu lying over the window is in the
    // picture; any part of it beyond the frame is cut off.
    const QRect r = window.frameGeometry();
    window.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file);
}

QMenu* menu_titled(MainWindow& w, const QString& title) {
    for (QAction* a : w.menuBar()->actions()) {
        if (a->text() == title) return a->menu();
    }
    return nullptr;
}

void open_menu(MainWindow& w, const QString& title) {
    QMenuBar* bar = w.menuBar();
    for (QAction* a : bar->actions()) {
        // popup returns at once, unlike exec, so the caller can take the picture while the menu is
        // open.
        if (a->text() == title) a->menu()->popup(bar->mapToGlobal(bar->actionGeometry(a).bottomLeft()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // HOME is set before the application and the window exist, so whatever they read from it comes
    // from the temporary folder.
    qputenv("HOME", home.path().toLocal8Bit());  // never the user's own settings
    QApplication app(argc, argv);
    // Checked after QApplication is built, since it removes Qt's own options from argc and argv.
    if (argc < 4) return 2;
    setup_application(app);  // the program's own look
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const int width = QString::fromLocal8Bit(argv[2]).toInt();
    const int height = QString::fromLocal8Bit(argv[3]).toInt();
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);

    QTemporaryDir packages;
    tools::SampleOptions options;
    options.with_model = false;
    const QString farm = packages.filePath("farma.solpak");
    tools::write_sample_package(std::filesystem::path(farm.toStdString()), options);
    // Plain text under a package name gives the library an entry it cannot read.
    QFile broken(packages.filePath("uszkodzony.solpak"));
    broken.open(QIODevice::WriteOnly);
    broken.write("to nie jest archiwum");
    broken.close();
    // QFile does not create folders, so the path has to exist before the settings are written, and
    // they have to be written before the window is built.
    QDir().mkpath(home.filePath(".zeltrak/heliodex"));
    QFile settings(home.filePath(".zeltrak/heliodex/viewer_config.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write("{\"reports_folder\": \"" + packages.path().toUtf8() + "\", \"recent_reports\": [\"" +
                   packages.filePath("starszy/inspekcja_2025.solpak").toUtf8() + "\"]}");
    settings.close();

    MainWindow w;
    // Lifts the window's minimum size, which would otherwise limit how small the requested size
    // can be.
    w.setMinimumSize(0, 0);
    w.move(0, 0);
    w.resize(width, height);
    w.show();
    w.load_report_path(farm);
    grab(w, out.filePath("open_" + size + ".png"));

    w.defect_search->search->setText(QStringLiteral("brak-takiego-panelu"));
    grab(w, out.filePath("empty_filter_" + size + ".png"));
    w.defect_search->search->clear();

    open_menu(w, QStringLiteral("Plik"));
    settle();
    if (auto* menus = w.findChild<DesktopMenus*>()) {
        QMenu* file = menu_titled(w, QStringLiteral("Plik"));
        file->setActiveAction(menus->recent_menu->menuAction());
        // The submenu is opened by hand at the right edge of its entry, as no pointer hovers over
        // it here.
        menus->recent_menu->popup(file->mapToGlobal(file->actionGeometry(menus->recent_menu->menuAction()).topRight()));
    }
    grab(w, out.filePath("menu_file_" + size + ".png"));
    // The active popup is asked for again after each close, because the submenu and its parent
    // menu are open at the same time.
    for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    open_menu(w, QStringLiteral("Filtry"));
    grab(w, out.filePath("menu_filters_" + size + ".png"));
    for (QWidget* popup = QApplication::activePopupWidget(); popup; popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    // show_shortcuts blocks while its box is open. The timer is therefore started first; it fires
    // inside the box's event loop, takes the picture and accepts the box, which lets the call
    // return.
    QTimer::singleShot(400, [&] {
        grab(w, out.filePath("shortcuts_" + size + ".png"));
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
    });
    if (auto* menus = w.findChild<DesktopMenus*>()) menus->show_shortcuts();
    return 0;
}
