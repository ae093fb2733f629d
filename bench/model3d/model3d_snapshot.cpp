// Draws a sample scene (textured terrain, panel overlays, a selected panel
// with its markers and label) and saves the whole view as a PNG file.
// Usage: model3d_snapshot [out.png] [model.ply]  (needs an X server)
// With a model file, that model (its textures beside it) is drawn instead,
// from the default camera, with any notice of skipped textures.
#include "bench_scene.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "vtk_gl_widget.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCamera.h>
#include <vtkRenderer.h>

using namespace heliodex;

int main(int argc, char** argv) {
    prepare_3d_surface_format();
    QApplication app(argc, argv);
    settle_vtk_available();
    if (!VTK_AVAILABLE) return 1;
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("/tmp/3d.png");
    QTemporaryDir dir;
    const std::filesystem::path base(dir.path().toStdString());
    Model3DView view;
    view.resize(1200, 800);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) return 1;
    if (argc > 2) {
        const std::filesystem::path model = std::filesystem::absolute(argv[2]);
        auto manifest = parse_json("{\"model3d\":\"" + model.filename().string() + "\"}", "manifest");
        view.load(parse_json(R"({"panels":[]})", "project"), model.parent_path(), manifest);
        view.render();
        QTest::qWait(200);
        QImage img = view.vtk_widget->grabFramebuffer();
        QPainter p(&img);
        if (view.texture_notice && view.texture_notice->isVisible())
            view.texture_notice->render(&p, view.texture_notice->pos());
        p.end();
        return img.save(out) ? 0 : 1;
    }
    bench3d::write_terrain(base / "model", 20000);
    auto manifest = parse_json(R"({"model3d":"model/terrain.ply"})", "manifest");
    view.load(bench3d::panel_project(240), base, manifest);
    view.set_mode(QString::fromUtf8("P0–P4"));
    view.set_selected_panel("P-58");
    view.focus_selected_panel();
    view.renderer->GetActiveCamera()->Zoom(1.4);
    view.renderer->ResetCameraClippingRange();
    view.render();
    QTest::qWait(200);
    // The 3D picture with the label widget drawn over it.
    QImage img = view.vtk_widget->grabFramebuffer();
    QPainter p(&img);
    if (view.info_overlay->isVisible()) view.info_overlay->render(&p, view.info_overlay->pos());
    p.end();
    return img.save(out) ? 0 : 1;
}
