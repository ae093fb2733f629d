#include "model3d_support.h"

#include "model3d_plugin_loader.h"
#include "model3d_view.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>

namespace heliodex {

void prepare_3d_surface_format() {
    QSurfaceFormat fmt;
    fmt.setRenderableType(QSurfaceFormat::OpenGL);
    fmt.setVersion(3, 2);
    fmt.setProfile(QSurfaceFormat::CoreProfile);
    fmt.setDepthBufferSize(24);
    fmt.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(fmt);
}

namespace {
int g_max_texture_size = 0;
}  // namespace

int settled_max_texture_size() { return g_max_texture_size; }

namespace {
bool g_check_pending = false;
}  // namespace

void defer_vtk_check() { g_check_pending = true; }

bool vtk_check_pending() { return g_check_pending; }

namespace {

// True when an OpenGL 3.2 (or newer) context can be created and made current.
bool can_create_gl32_context() {
    if (!QGuiApplication::instance()) return false;
    // Platforms without windows cannot host the OpenGL widget of the 3D view.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid()) return false;
    if (!context.makeCurrent(&surface)) return false;
    const QSurfaceFormat got = context.format();
    // The texture limit of the platform's OpenGL, for textures read before
    // the 3D page is first shown.
    GLint max_texture = 0;
    context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    g_max_texture_size = int(max_texture);
    context.doneCurrent();
    return got.renderableType() == QSurfaceFormat::OpenGL && got.version() >= qMakePair(3, 2);
}

}  // namespace

void settle_vtk_available() {
    g_check_pending = false;
    // The 3D plugin itself is loaded when the first view is built with 3D
    // support; here it only has to be there.
    VTK_AVAILABLE = model3d_plugin_present() && can_create_gl32_context();
}

}  // namespace heliodex
