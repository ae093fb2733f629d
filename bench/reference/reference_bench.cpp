// References for the map and the 3D view, measured in the same run as their
// workloads (scripts/bench.sh pairs them by bench/references.txt):
// - the outlines of a generated farm drawn with QPainter alone into a
//   1500 × 900 image, one antialiased polygon each, pen and brush set each
//   time (what a full repaint of the map must at least do);
// - the same after parsing the project document and building the polygons
//   (what a map load with its first paint must at least do);
// - one render of the empty 3D scene of a 1280 × 800 view (the least any
//   3D frame costs with Mesa's software renderer).
// Run under a display (xvfb-run).
#include "json.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "panel_rules.h"
#include "sample_package.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#ifdef HELIODEX_BENCH_VTK
#include "vtk_gl_widget.h"

#include <QTest>
#include <vtkGenericOpenGLRenderWindow.h>
#endif

#include <map>
#include <memory>
#include <vector>

using namespace heliodex;

namespace {

const std::string& project_text(int panels) {
    static std::map<int, std::string> cache;
    auto it = cache.find(panels);
    if (it != cache.end()) return it->second;
    return cache[panels] = tools::sample_project_json(tools::large_farm(panels));
}

// The 2D outlines of every panel, fitted into the image as the map's fit does.
std::vector<QPolygonF> outlines(const JsonPtr& project, const QSize& image) {
    std::vector<QPolygonF> out;
    QRectF bounds;
    for (const JsonPtr& panel : project_panels(project)) {
        const JsonValue* points = member(*panel, "polygon_2d");
        if (!points || !points->IsArray()) continue;
        QPolygonF polygon;
        for (const auto& p : points->GetArray()) {
            if (p.IsArray() && p.Size() >= 2 && p[0].IsNumber() && p[1].IsNumber()) {
                polygon << QPointF(p[0].GetDouble(), p[1].GetDouble());
            }
        }
        bounds = bounds.united(polygon.boundingRect());
        out.push_back(std::move(polygon));
    }
    const double k = std::min(image.width() / bounds.width(), image.height() / bounds.height());
    QTransform t;
    t.scale(k, k);
    t.translate(-bounds.left(), -bounds.top());
    for (QPolygonF& p : out) p = t.map(p);
    return out;
}

void paint(const std::vector<QPolygonF>& polygons, QImage& image) {
    static const QColor colours[] = {QColor("#4caf50"), QColor("#ffc107"), QColor("#ff9800"), QColor("#f44336"),
                                     QColor("#b71c1c")};
    image.fill(QColor("#111d27"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    std::size_t i = 0;
    for (const QPolygonF& polygon : polygons) {
        const QColor c = colours[i++ % 5];
        p.setPen(QPen(c, 1.2));
        QColor fill = c;
        fill.setAlpha(90);
        p.setBrush(fill);
        p.drawPolygon(polygon);
    }
}

void BM_Ref_PainterOutlines(benchmark::State& state) {
    QImage image(1500, 900, QImage::Format_ARGB32_Premultiplied);
    const std::vector<QPolygonF> polygons =
        outlines(parse_json(project_text(static_cast<int>(state.range(0))), "project.json"), image.size());
    for (auto _ : state) paint(polygons, image);
}
BENCHMARK(BM_Ref_PainterOutlines)->Arg(2500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Ref_JsonPolygonsAndPaint(benchmark::State& state) {
    const std::string& text = project_text(static_cast<int>(state.range(0)));
    QImage image(1500, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) paint(outlines(parse_json(text, "project.json"), image.size()), image);
}
BENCHMARK(BM_Ref_JsonPolygonsAndPaint)->Arg(2500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

#ifdef HELIODEX_BENCH_VTK
Model3DView* g_view = nullptr;

void BM_Ref_EmptySceneRender(benchmark::State& state) {
    if (!g_view) {
        state.SkipWithError("no OpenGL 3.2 context");
        return;
    }
    for (auto _ : state) g_view->vtk_widget->render_window()->Render();
}
BENCHMARK(BM_Ref_EmptySceneRender)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    prepare_3d_surface_format();
    QApplication app(argc, argv);
    settle_vtk_available();
#ifdef HELIODEX_BENCH_VTK
    std::unique_ptr<Model3DView> view;
    if (VTK_AVAILABLE) {
        view = std::make_unique<Model3DView>();
        view->resize(1280, 800);
        view->show();
        if (QTest::qWaitForWindowExposed(view.get())) g_view = view.get();
    }
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
