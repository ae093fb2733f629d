#include "app_fixtures.h"
#include "app_style.h"
#include "errors.h"
#include "layer_legend.h"
#include "main_window.h"
#include "modal_watcher.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "startup.h"
#include "test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace heliodex;
using namespace heliodex::test;

namespace {

// Every test program here runs with the program's own application object, so
// that failures escaping event handlers reach the failure hook.
const bool registered = set_application_factory(
    [](int& argc, char** argv) -> QApplication* { return new HeliodexApplication(argc, argv); });

// Kept out of line: its frame is the one the failure's trace must show.
[[gnu::noinline]] void raise_format_error() { throw FormatError("zepsuty format"); }

class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("zepsuty handler");
        if (e->type() == QEvent::User + 1) {
            try {
                raise_format_error();
            } catch (const PackageError& failure) {
                raised = failure.trace();
                throw;
            }
        }
        return QObject::event(e);
    }
    std::vector<void*> raised;  // the trace the program's own failure carried
};

}  // namespace

TEST(Shell, WindowAsBuilt) {
    QTemporaryDir folder;
    ModalWatcher watcher;
    auto w = make_window(folder.path());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Heliodex 1.4.4"));
    EXPECT_EQ(w->size(), QSize(1500, 900));
    EXPECT_EQ(w->minimumSize(), QSize(1180, 720));
    EXPECT_EQ(w->site_label->text(), QStringLiteral("Otwórz plik .solpak"));
    EXPECT_EQ(w->statusBar()->currentMessage(), QStringLiteral("Gotowy — wybierz Otwórz raport i wskaż plik .solpak"));

    const std::pair<const char*, const char*> buttons[] = {{"inspection", "Dane badania"}, {"methodology", "Metodyka"},
                                                           {"summary", "Podsumowanie"}, {"recommendations", "Zalecenia"},
                                                           {"conclusions", "Wnioski"}};
    ASSERT_EQ(w->report_text_buttons.size(), 5u);
    for (const auto& [key, label] : buttons) {
        QPushButton* b = w->report_text_buttons.at(key);
        EXPECT_EQ(b->text(), QString::fromUtf8(label));
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->objectName(), "reportNavButton");
        EXPECT_EQ(b->toolTip(), QStringLiteral("Otwórz treść odpowiedniej sekcji raportu PDF"));
    }
    // Section buttons in their order, after a stretch, right of the action row.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w->report_text_nav->itemAt(i + 1)->widget(), w->report_text_buttons.at(buttons[i].first));
    }

    QStringList views, layers;
    for (int i = 0; i < w->view_mode->count(); ++i) views << w->view_mode->itemText(i);
    for (int i = 0; i < w->layer_mode->count(); ++i) layers << w->layer_mode->itemText(i);
    EXPECT_EQ(views, QStringList({"Mapa 2D", "Model 3D"}));
    EXPECT_EQ(layers, QStringList({"IR + obrysy", QStringLiteral("P0–P4"), "Defekty", "Serwis", "Termika",
                                   QStringLiteral("Klasa ΔTn"), "Historia"}));
    EXPECT_FALSE(w->defects_only->isChecked());
    EXPECT_TRUE(w->labels_tables->isChecked() && w->labels_rows->isChecked() && w->labels_panels->isChecked());
    EXPECT_TRUE(w->reset3d_btn->isHidden());
    EXPECT_TRUE(w->focus3d_btn->isHidden());
    EXPECT_EQ(w->stack->currentIndex(), 0);
    EXPECT_EQ(w->library_list->minimumHeight(), 210);

    QStringList menus;
    for (QAction* menu : w->menuBar()->actions()) {
        menus << menu->text();
        for (QAction* entry : menu->menu()->actions()) menus << "  " + entry->text();
    }
    EXPECT_EQ(menus, QStringList({"Plik", QStringLiteral("  Otwórz .solpak"), QStringLiteral("  Ostatnio otwierane"),
                                  QStringLiteral("  Wybierz folder raportów..."),
                                  QStringLiteral("  Odśwież bibliotekę"), "  ", QStringLiteral("  Eksportuj usterki…"),
                                  QStringLiteral("  Zlecenie serwisowe (PDF)…"), QStringLiteral("  Zapisz widok jako obraz…"),
                                  "  ", QStringLiteral("  Zakończ"), "Widok", QStringLiteral("  Legenda kolorów"),
                                  QStringLiteral("  Etykiety stałej wielkości"),
                                  QStringLiteral("  Wyraźne nakładki 3D"),
                                  QStringLiteral("  Progi klas ΔTn…"), QStringLiteral("  Zlecenie serwisowe: klasy ΔTn w priorytecie"),
                                  QStringLiteral("  Podsumowanie inspekcji"), "Filtry", "  Szukaj w usterkach", "  ",
                                  "  Najpilniejsze najpierw", "Inspekcje cykliczne",
                                  QStringLiteral("  Porównaj zaznaczone raporty"), "Pomoc", QStringLiteral("  Skróty klawiszowe"),
                                  "  O programie"}));
    EXPECT_TRUE(watcher.seen().isEmpty());  // a chosen library folder asks nothing
}

TEST(Shell, AboutBox) {
    QTemporaryDir folder;
    ModalWatcher watcher;
    auto w = make_window(folder.path());
    w->show_about_dialog();
    ASSERT_EQ(watcher.seen().size(), 1);
    const SeenBox& box = watcher.seen()[0];
    EXPECT_EQ(box.title, QStringLiteral("O programie — Heliodex"));
    EXPECT_TRUE(box.text.startsWith("<b>Heliodex 1.4.4</b><br>Aplikacja klienta"));
    EXPECT_TRUE(box.informative_text.contains(QStringLiteral("• praca offline po wczytaniu raportu")));
    EXPECT_TRUE(box.informative_text.contains("<b>ZELTRAK</b>"));
    // No logo.png beside the test program: the information icon stays.
    EXPECT_EQ(box.icon, QMessageBox::Information);
}

TEST(Shell, ApplicationLookAndIcon) {
    setup_application(*qApp);
    EXPECT_TRUE(qApp->styleSheet().contains("QMainWindow, QWidget { background: #111d27;"));
    EXPECT_TRUE(qApp->styleSheet().contains("QToolTip { background: #182632;"));
    EXPECT_EQ(qApp->applicationDisplayName(), QStringLiteral("Heliodex 1.4.4"));
    EXPECT_TRUE(app_icon().isNull());  // neither heliodex.ico nor logo.png beside the test program
    // The toolkit's standard buttons speak Polish too.
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), QStringLiteral("Tak"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), QStringLiteral("Nie"));
}

TEST(Shell, FailureInAHandlerReachesTheHookAndTheLoopGoesOn) {
    ModalWatcher watcher;
    Thrower thrower;
    bool later = false;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTimer::singleShot(50, [&] { later = true; });
    QElapsedTimer t;
    t.start();
    while (!later && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(later);
    ASSERT_FALSE(watcher.seen().isEmpty());
    const SeenBox& box = watcher.seen()[0];
    EXPECT_EQ(box.title, QStringLiteral("Heliodex — błąd"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_TRUE(box.text.contains("std::runtime_error"));
    EXPECT_TRUE(box.text.contains("zepsuty handler"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("Ślad wywołań")));

    // The program's own failure shows the trace of the place it was raised:
    // its innermost frame lies in the function that threw, long returned
    // when the hook is reached.
    watcher.clear();
    later = false;
    QCoreApplication::postEvent(&thrower, new QEvent(static_cast<QEvent::Type>(QEvent::User + 1)));
    QTimer::singleShot(50, [&] { later = true; });
    t.restart();
    while (!later && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(watcher.seen().isEmpty());
    ASSERT_FALSE(thrower.raised.empty());
    const QString text = watcher.seen()[0].text;
    EXPECT_TRUE(text.contains("heliodex::FormatError"));
    EXPECT_TRUE(text.contains(QStringLiteral("0x") + QString::number(reinterpret_cast<quintptr>(thrower.raised[0]), 16)))
        << text.toStdString();
}

// The program's window is shown before the 3D check runs: the check (which
// loads the graphics driver) comes once the window has painted, and the 3D
// page (with the 3D plugin and VTK) is built when it is first shown. A report
// opened before that, as one given on the command line, does not wait for
// either: its model joins the scene with the page.
TEST(Shell, WindowIsShownBeforeThe3DCheck) {
    const bool saved = VTK_AVAILABLE;
    QTemporaryDir folder;
    for (const bool open_at_once : {false, true}) {
        SCOPED_TRACE(open_at_once ? "opened at once" : "left alone");
        write_settings_text("{\"reports_folder\": \"" + folder.path().toUtf8() + "\"}");
        VTK_AVAILABLE = false;
        const std::unique_ptr<MainWindow> w = show_main_window();
        EXPECT_TRUE(vtk_check_pending());
        EXPECT_EQ(w->model3d->vtk_widget, nullptr);
        EXPECT_TRUE(w->model3d->findChildren<QLabel*>().isEmpty());  // neither the message nor the render window yet
        if (open_at_once) {
            w->load_report_path(write_package(folder, good_package("Teraz"), "teraz.solpak"));
            EXPECT_TRUE(vtk_check_pending());
        }
        QElapsedTimer t;
        t.start();
        while (vtk_check_pending() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(vtk_check_pending());
        EXPECT_EQ(w->model3d->vtk_widget, nullptr);  // the page has not been shown
        EXPECT_TRUE(w->model3d->findChildren<QLabel*>().isEmpty());
        w->view_mode->setCurrentText("Model 3D");
        QCoreApplication::processEvents();
        EXPECT_EQ(w->model3d->layout()->count(), 1);
        // What the check settled: the render window (with the 3D legend over
        // it), or the message without 3D support.
        if (VTK_AVAILABLE) {
            ASSERT_NE(w->model3d->vtk_widget, nullptr);
            EXPECT_NE(w->findChild<LayerLegends*>()->model_legend_widget, nullptr);
        } else {
            EXPECT_EQ(w->model3d->vtk_widget, nullptr);
        }
    }
    VTK_AVAILABLE = saved;
}
