#include "startup.h"

#include "app_style.h"
#include "command_line.h"
#include "errors.h"
#include "exit_after_paint.h"
#include "main_window.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "qt_text.h"
#include "working_dir.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif
#if defined(__GLIBC__)
#include <execinfo.h>
#endif
#ifdef Q_OS_WIN
#include <shobjidl.h>
#include <windows.h>
#endif

namespace heliodex {

namespace {

QString demangle(const char* name) {
#if defined(__GNUG__)
    int status = 0;
    char* real = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && real) {
        QString out = QString::fromLatin1(real);
        std::free(real);
        return out;
    }
#endif
    return QString::fromLatin1(name);
}

// The lines of a call trace given by its return addresses, innermost first.
QString trace_lines(void* const* frames, int n) {
    if (n <= 0) return QStringLiteral("  (ślad wywołań niedostępny)");
#if defined(__GLIBC__)
    char** symbols = backtrace_symbols(frames, n);
    if (!symbols) return QStringLiteral("  (ślad wywołań niedostępny)");
    QStringList lines;
    for (int i = 0; i < n; ++i) lines << QStringLiteral("  ") + QString::fromLocal8Bit(symbols[i]);
    std::free(symbols);
    return lines.join('\n');
#else
    QStringList lines;
    for (int i = 0; i < n; ++i) lines << QStringLiteral("  0x%1").arg(reinterpret_cast<quintptr>(frames[i]), 0, 16);
    return lines.join('\n');
#endif
}

// The call trace of the place the hook is reached from: for failures that
// carry no trace of their own; the frames of the handler that failed lie
// below the event dispatch shown here.
QString call_trace() {
    const std::vector<void*> frames = capture_call_trace();
    return trace_lines(frames.data(), static_cast<int>(frames.size()));
}

}  // namespace

QString format_failure(std::exception_ptr failure) {
    QString kind = QStringLiteral("nieznany wyjątek");
    QString description;
    QString trace;
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const PackageError& e) {
        // The program's own failures carry the trace of the place they were raised.
        kind = demangle(typeid(e).name());
        description = qt_display_text(e.what());
        trace = trace_lines(e.trace().data(), static_cast<int>(e.trace().size()));
    } catch (const std::exception& e) {
        kind = demangle(typeid(e).name());
        description = qt_display_text(e.what());  // may quote a package's texts
    } catch (...) {
    }
    return QStringLiteral("Nieobsłużony błąd programu.\nRodzaj: %1\nOpis: %2\nŚlad wywołań:\n%3")
        .arg(kind, description, trace.isEmpty() ? call_trace() : trace);
}

QString exception_hook(std::exception_ptr failure) {
    const QString text = format_failure(failure);
    bool shown = false;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        try {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Heliodex — błąd"), text, QMessageBox::Ok);
            box.setTextFormat(Qt::PlainText);
            box.exec();
            shown = true;
        } catch (...) {
        }
    }
    if (!shown) {
        QTextStream(stdout) << text << '\n';
    }
    QTextStream(stderr) << text << '\n';
    return text;
}

HeliodexApplication::HeliodexApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool HeliodexApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        exception_hook(std::current_exception());
    }
    return false;
}

void setup_application(QApplication& app) {
    // The toolkit's own texts (standard buttons, the file and folder dialogs)
    // in Polish like the rest of the program; without the translation they
    // stay in English.
    auto* toolkit_texts = new QTranslator(&app);
    if (toolkit_texts->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(toolkit_texts);
    } else {
        delete toolkit_texts;
    }
    app.setApplicationName(QString::fromUtf8(APP_NAME));
    app.setApplicationDisplayName(app_title());
    app.setStyleSheet(QString::fromUtf8(APP_QSS));
    const QIcon icon = app_icon();
    if (!icon.isNull()) app.setWindowIcon(icon);
#ifdef Q_OS_WIN
    SetCurrentProcessExplicitAppUserModelID(L"ZELTRAK.Heliodex.1.4.4");  // a failure is of no consequence
#endif
}

namespace {

// Runs the 3D check once the window has painted for the first time. The 3D
// page itself (and the 3D plugin with VTK) is built when it is first shown.
class AfterFirstPaint : public QObject {
public:
    explicit AfterFirstPaint(MainWindow& window) : QObject(&window), window_(window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            window_.removeEventFilter(this);
            // Runs after this paint has been shown.
            QTimer::singleShot(0, &window_, [] {
                if (vtk_check_pending()) settle_vtk_available();
            });
            deleteLater();
        }
        return false;
    }

private:
    MainWindow& window_;
};

}  // namespace

std::unique_ptr<MainWindow> show_main_window() {
    defer_vtk_check();
    auto window = std::make_unique<MainWindow>();
    new AfterFirstPaint(*window);
    window->show();
    return window;
}

int run_heliodex(int argc, char** argv) {
    // Help, version and a wrong line are answered before anything needs a
    // display or the settings: the toolkit's own options are set aside here
    // as the application object would take them out.
    const CommandLine early = parse_command_line(without_toolkit_options(raw_arguments(argc, argv)));
    if (const auto status = answer_without_window(early)) return *status;
    prepare_3d_surface_format();
    HeliodexApplication app(argc, argv);
    const CommandLine command = parse_command_line(QCoreApplication::arguments());
    if (const auto status = answer_without_window(command)) return *status;
    try {
        setup_application(app);
        // Working directories that earlier viewers, killed or cut off, left behind.
        remove_stale_working_dirs();
        const std::unique_ptr<MainWindow> window = show_main_window();
        const bool measured = exit_after_paint_requested();
        if (!command.package.isEmpty()) {
            // Opened from the running event loop, as a package chosen in the
            // open dialog is: the window is up and any box has it as parent.
            QTimer::singleShot(0, window.get(), [&window, measured, path = command.package] {
                window->load_report_path(path);
                if (measured) exit_after_next_paint(*window);
            });
        } else if (measured) {
            exit_after_next_paint(*window);
        }
        return app.exec();
    } catch (...) {
        exception_hook(std::current_exception());
        return 1;
    }
}

}  // namespace heliodex
