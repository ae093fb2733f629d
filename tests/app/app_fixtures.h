// Packages and windows for the tests of the main window.
#pragma once

#include "main_window.h"
#include "package_builder.h"

#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace heliodex::test {

// A small but complete package: manifest, project (1.2 names unless
// `old_format`), report entry, logo, map image.
tools::PackageBuilder good_package(const std::string& site = "Farma Zielona", bool old_format = false);

// Writes `builder` into `dir` as `name` and returns its path.
QString write_package(const QTemporaryDir& dir, const tools::PackageBuilder& builder, const QString& name);

// A package whose manifest names its 3D model by a number (`"model3d": 5`),
// written into `dir` as "zly.solpak"; returns its path.
QString write_model_named_by_number(const QTemporaryDir& dir);

// A main window built with a library folder already chosen (no start-up question).
std::unique_ptr<MainWindow> make_window(const QString& reports_folder);

// A window for `reports_folder`, shown at `size`, with `package` opened in it.
std::unique_ptr<MainWindow> open_window_at(const QString& reports_folder, const QString& package, QSize size);

// The settings file of this test program.
QString settings_file();
QString read_settings_text();
void write_settings_text(const QByteArray& text);
void remove_settings();  // and its backup

// Answers a file dialog with `path` as if typed into its name field.
void choose_file(QWidget* dialog, const QString& path);

}  // namespace heliodex::test
