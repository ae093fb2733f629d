/*
 * Finds the VTK backend and remembers the outcome for the whole process. model3d_backend asks the
 * statically linked plugins first and then loads the module file from the folder searched, while
 * model3d_plugin_present only checks that one of the two is there. Both go through the same
 * LoaderState, and in a build without VTK both report nothing.
 */
#include "model3d_plugin_loader.h"

#include "model3d_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace heliodex {

namespace {

struct LoaderState {
    QString test_folder;
    bool tried = false;
    Model3DBackend* backend = nullptr;
};

LoaderState& state() {
    static LoaderState s;
    return s;
}

#ifdef HELIODEX_HAVE_VTK
Model3DBackend* linked_in_backend() {
    for (QObject* root : QPluginLoader::staticInstances()) {
        if (auto* plugin = qobject_cast<Model3DPlugin*>(root)) return plugin->backend();
    }
    return nullptr;
}

QString module_path() {
    const QString folder =
        state().test_folder.isEmpty() ? QCoreApplication::applicationDirPath() : state().test_folder;
    return QDir(folder).filePath(model3d_plugin_file_name());
}
#endif

}  // namespace

QString model3d_plugin_file_name() {
#if defined(Q_OS_WIN)
    return QStringLiteral("heliodex_model3d_vtk.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("heliodex_model3d_vtk.dylib");
#else
    return QStringLiteral("heliodex_model3d_vtk.so");
#endif
}

bool model3d_plugin_present() {
#ifdef HELIODEX_HAVE_VTK
    if (state().backend || linked_in_backend()) return true;
    return QFileInfo(module_path()).isFile();
#else
    return false;  // a build without 3D support makes no plugin
#endif
}

Model3DBackend* model3d_backend() {
#ifdef HELIODEX_HAVE_VTK
    LoaderState& s = state();
    if (s.tried) return s.backend;
    // Set before the search, so that a failed attempt is remembered too: later calls return null
    // without looking at the disk again.
    s.tried = true;
    s.backend = linked_in_backend();
    if (s.backend) return s.backend;
    const QString path = module_path();
    if (!QFileInfo(path).isFile()) return nullptr;
    // Never unloaded: the views keep the backend and the VTK objects it made.
    QPluginLoader loader(path);
    // instance() is null when the module does not load, and the cast of null is null, so the
    // backend stays unset.
    if (auto* plugin = qobject_cast<Model3DPlugin*>(loader.instance())) s.backend = plugin->backend();
    return s.backend;
#else
    return nullptr;
#endif
}

void set_model3d_plugin_folder_for_tests(const QString& folder) {
    LoaderState& s = state();
    s.test_folder = folder;
    s.tried = false;
    // Only the pointer is forgotten; a module already loaded stays loaded.
    s.backend = nullptr;
}

}  // namespace heliodex
