// Finding the 3D plugin: linked in (tests, benchmarks), or the module beside
// the program. Only the program's own folder is searched, never a path that
// comes from outside.
#pragma once

#include <QString>

namespace heliodex {

class Model3DBackend;

// The file name of the 3D plugin's module ("heliodex_model3d_vtk.so", ".dll").
QString model3d_plugin_file_name();

// Whether the 3D plugin can be looked for: linked in, or its module's file
// lies in the folder searched. Loads nothing.
bool model3d_plugin_present();

// The VTK part of the 3D view, loading the plugin the first time; none when
// the plugin is missing or cannot be loaded (the view then says that it runs
// without 3D support).
Model3DBackend* model3d_backend();

// For tests only: search `folder` for the module instead of the program's
// folder, and forget a module found before (a plugin linked in still wins).
// An empty folder goes back to the program's folder.
void set_model3d_plugin_folder_for_tests(const QString& folder);

}  // namespace heliodex
