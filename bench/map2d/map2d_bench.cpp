// Benchmarks of the 2D map on generated farms: load, layer mode, selection
// and painting the whole map. Run under a display (xvfb-run).
#include "farm_generator.h"
#include "map2d_view.h"
#include "panel_rules.h"

#include "map_geometry.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <memory>

using namespace heliodex;

namespace {

struct Loaded {
    bench::Farm farm;
    std::unique_ptr<Map2DView> view;
    std::vector<QString> ids;
};

QTemporaryDir& workdir() {
    static QTemporaryDir dir;
    return dir;
}

// One loaded view per farm size, shared by the benchmarks that do not load.
std::map<int, std::unique_ptr<Loaded>>& loaded_cache() {
    static std::map<int, std::unique_ptr<Loaded>> cache;
    return cache;
}

Loaded& loaded(int n) {
    auto& slot = loaded_cache()[n];
    if (!slot) {
        slot = std::make_unique<Loaded>();
        slot->farm = bench::make_farm(n);
        slot->view = std::make_unique<Map2DView>();
        slot->view->resize(1600, 1000);
        slot->view->show();
        QCoreApplication::processEvents();
        slot->view->load(workdir().path().toStdString(), slot->farm.manifest, slot->farm.project);
        slot->view->set_mode(QStringLiteral("P0–P4"));
        QCoreApplication::processEvents();
        for (const JsonPtr& p : slot->view->_panels) slot->ids.push_back(QString::fromStdString(panel_id_text(*p)));
    }
    return *slot;
}

void BM_Load(benchmark::State& state) {
    const int n = int(state.range(0));
    bench::Farm farm = bench::make_farm(n);
    Map2DView view;
    view.resize(1600, 1000);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.load(workdir().path().toStdString(), farm.manifest, farm.project);
    }
    state.counters["items"] = double(view.scene2d->items().size());
}

[[maybe_unused]] void BM_LoadAndShow(benchmark::State& state) {
    const int n = int(state.range(0));
    bench::Farm farm = bench::make_farm(n);
    Map2DView view;
    view.resize(1600, 1000);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.load(workdir().path().toStdString(), farm.manifest, farm.project);
        view.set_mode(QStringLiteral("P0–P4"));
        view.set_defects_only(false);
        QCoreApplication::processEvents();
    }
}

void BM_SetMode(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    const QString modes[] = {QStringLiteral("IR + obrysy"), QStringLiteral("P0–P4"), QStringLiteral("Defekty"),
                             QStringLiteral("Serwis"), QStringLiteral("Termika")};
    int i = 0;
    for (auto _ : state) l.view->set_mode(modes[i++ % 5]);
    l.view->set_mode(QStringLiteral("P0–P4"));
    QCoreApplication::processEvents();
}

void BM_SetSelectedPanel(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        l.view->set_selected_panel(l.ids[(i * 7919) % l.ids.size()]);
        ++i;
    }
    QCoreApplication::processEvents();
}

// The toolkit's own paint of the shown viewport, into an image.
void BM_PaintViewport(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    l.view->resize(1600, 1000);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        l.view->viewport()->render(&image);
    }
    state.counters["vp_w"] = l.view->viewport()->width();
}

[[maybe_unused]] void BM_ViewRender(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        l.view->render(&painter);
    }
}

[[maybe_unused]] void BM_SceneRender(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        l.view->scene2d->render(&painter, QRectF(image.rect()), l.view->scene2d->sceneRect());
    }
}

// A pointer move over the fitted map and the repaint it causes (hover
// opacity of the outline under the pointer).
void BM_PointerMove(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    l.view->fitInView(l.view->sceneRect(), Qt::KeepAspectRatio);
    QCoreApplication::processEvents();
    QWidget* vp = l.view->viewport();
    size_t i = 0;
    for (auto _ : state) {
        const QPointF local(vp->width() * double((i * 37) % 100) / 100.0, vp->height() * double((i * 53) % 100) / 100.0);
        QMouseEvent ev(QEvent::MouseMove, local, vp->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
        QCoreApplication::processEvents();
        ++i;
    }
}

// The same zoomed in so that outlines are drawn as polygons.
void BM_PointerMoveZoomed(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    l.view->fitInView(l.view->sceneRect(), Qt::KeepAspectRatio);
    l.view->scale(12, 12);
    QCoreApplication::processEvents();
    QWidget* vp = l.view->viewport();
    size_t i = 0;
    for (auto _ : state) {
        const QPointF local(vp->width() * double((i * 37) % 100) / 100.0, vp->height() * double((i * 53) % 100) / 100.0);
        QMouseEvent ev(QEvent::MouseMove, local, vp->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
        QCoreApplication::processEvents();
        ++i;
    }
    l.view->fitInView(l.view->sceneRect(), Qt::KeepAspectRatio);
}

// Reference for the pointer: the boxes of all outlines in a uniform grid,
// and one look-up of the boxes under a point.
void BM_RefGridLookup(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    std::vector<QRectF> boxes;
    for (const JsonPtr& p : l.view->_panels) {
        QRectF r;
        for (const auto& e : member(*p, "polygon_2d")->GetArray()) r |= QRectF(*read_map_point(e), QSizeF(1e-9, 1e-9));
        boxes.push_back(r);
    }
    const double cell = 64, w = l.farm.width, h = l.farm.height;
    const int cols = int(w / cell) + 1, rows = int(h / cell) + 1;
    std::vector<std::vector<int>> grid(size_t(cols) * rows);
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (int r = std::max(0, int(boxes[i].top() / cell)); r <= std::min(rows - 1, int(boxes[i].bottom() / cell)); ++r)
            for (int c = std::max(0, int(boxes[i].left() / cell)); c <= std::min(cols - 1, int(boxes[i].right() / cell)); ++c)
                grid[size_t(r) * cols + c].push_back(int(i));
    }
    size_t i = 0;
    for (auto _ : state) {
        const QPointF pt(w * double((i * 37) % 100) / 100.0, h * double((i * 53) % 100) / 100.0);
        int hit = -1;
        const int c = std::clamp(int(pt.x() / cell), 0, cols - 1), r = std::clamp(int(pt.y() / cell), 0, rows - 1);
        for (int k : grid[size_t(r) * cols + c]) if (boxes[size_t(k)].contains(pt)) hit = k;
        benchmark::DoNotOptimize(hit);
        ++i;
    }
}

// A full repaint of the fitted view (outlines, labels), on screen.
void BM_FullRepaint(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    l.view->fitInView(l.view->sceneRect(), Qt::KeepAspectRatio);
    QCoreApplication::processEvents();
    for (auto _ : state) l.view->viewport()->repaint();
}

// A wheel step (in and out in turn, about the fitted view) and its repaint.
void BM_WheelZoomStep(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    l.view->fitInView(l.view->sceneRect(), Qt::KeepAspectRatio);
    QCoreApplication::processEvents();
    QWidget* vp = l.view->viewport();
    const QPointF pos = QRectF(vp->rect()).center();
    int i = 0;
    for (auto _ : state) {
        const QPoint angle(0, (i++ % 2) ? -120 : 120);
        QWheelEvent ev(pos, vp->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
        QApplication::sendEvent(vp, &ev);
        vp->repaint();
    }
}

// Load, the layer and filter the open applies, and the first paint.
void BM_LoadAndFirstPaint(benchmark::State& state) {
    const int n = int(state.range(0));
    bench::Farm farm = bench::make_farm(n);
    Map2DView view;
    view.resize(1600, 1000);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.load(workdir().path().toStdString(), farm.manifest, farm.project);
        view.set_mode(QStringLiteral("P0–P4"));
        view.set_defects_only(false);
        view.viewport()->repaint();
    }
}

// The map's part of the "Panele" tick box in the main window: new label
// flags, reload, layer and filter again, repaint.
void BM_LabelToggleReload(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    bool on = true;
    for (auto _ : state) {
        on = !on;
        l.view->set_label_visibility(true, true, on);
        l.view->reload();
        l.view->set_mode(QStringLiteral("P0–P4"));
        l.view->set_defects_only(false);
        l.view->viewport()->repaint();
    }
    l.view->set_label_visibility(true, true, true);
    l.view->reload();
}

// The map's part of a layer change: re-colour and repaint.
void BM_LayerChangeRepaint(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    const QString modes[] = {QStringLiteral("IR + obrysy"), QStringLiteral("P0–P4"), QStringLiteral("Defekty"),
                             QStringLiteral("Serwis"), QStringLiteral("Termika")};
    int i = 0;
    for (auto _ : state) {
        l.view->set_mode(modes[i++ % 5]);
        l.view->viewport()->repaint();
    }
}

// The map's part of a defect-list click: selection and repaint.
void BM_SelectRepaint(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        l.view->set_selected_panel(l.ids[(i++ * 7919) % l.ids.size()]);
        l.view->viewport()->repaint();
    }
}

// Fits the farm into an image of 1500 x 900 the way the view fits it.
QTransform fit_transform(const bench::Farm& farm, const QSize& size) {
    const double s = std::min(size.width() / (farm.width + 40), size.height() / (farm.height + 65));
    return QTransform::fromScale(s, s);
}

void draw_one_by_one(QPainter& p, const std::vector<QPolygonF>& polys, const std::vector<QRgb>& colours) {
    for (size_t i = 0; i < polys.size(); ++i) {
        QColor c = QColor::fromRgb(colours[i]);
        p.setPen(QPen(c, 0.8));
        c.setAlpha(38);
        p.setBrush(c);
        p.drawPolygon(polys[i], Qt::OddEvenFill);
    }
}

std::vector<QPolygonF> read_polygons(const std::vector<JsonPtr>& panels, std::vector<QRgb>* colours) {
    std::vector<QPolygonF> polys;
    polys.reserve(panels.size());
    for (const JsonPtr& p : panels) {
        QPolygonF poly;
        for (const auto& e : member(*p, "polygon_2d")->GetArray()) poly.append(*read_map_point(e));
        polys.push_back(std::move(poly));
        if (colours) colours->push_back(QColor::fromString(QLatin1StringView(priority_color(member(*p, "priority")))).rgb());
    }
    return polys;
}

// Reference: QPainter drawing the outlines one by one (pen and brush set for
// each) into a 1500 x 900 antialiased image of the fitted farm.
void BM_RefQPainterOutlines(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    std::vector<QRgb> colours;
    const auto polys = read_polygons(l.view->_panels, &colours);
    QImage image(1500, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(fit_transform(l.farm, image.size()));
        draw_one_by_one(p, polys, colours);
    }
}

// Reference for the load: the polygons read from the JSON and drawn as above.
void BM_RefPolygonsFromJsonAndDraw(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    const std::vector<JsonPtr> panels = project_panels(l.farm.project);
    QImage image(1500, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        std::vector<QRgb> colours;
        const auto polys = read_polygons(panels, &colours);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(fit_transform(l.farm, image.size()));
        draw_one_by_one(p, polys, colours);
    }
}

}  // namespace

#define SIZES Arg(2500)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_RefGridLookup)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerMove)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerMoveZoomed)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefQPainterOutlines)->SIZES->Iterations(5);
BENCHMARK(BM_FullRepaint)->SIZES->Iterations(5);
BENCHMARK(BM_WheelZoomStep)->SIZES->Iterations(6);
BENCHMARK(BM_RefPolygonsFromJsonAndDraw)->SIZES->Iterations(3);
BENCHMARK(BM_LoadAndFirstPaint)->SIZES->Iterations(3);
BENCHMARK(BM_Load)->SIZES->Iterations(3);
BENCHMARK(BM_LabelToggleReload)->SIZES->Iterations(6);
BENCHMARK(BM_LayerChangeRepaint)->SIZES->Iterations(10);
BENCHMARK(BM_SelectRepaint)->SIZES->Iterations(10);
BENCHMARK(BM_SetMode)->SIZES;
BENCHMARK(BM_SetSelectedPanel)->SIZES;
BENCHMARK(BM_PaintViewport)->SIZES;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // --snapshot OUT.png N [ZOOM]: save the view of a farm of N panels
    // instead, fitted and then zoomed by ZOOM about the centre.
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--snapshot") {
        Loaded& l = loaded(std::stoi(argv[3]));
        l.view->set_selected_panel(l.ids[l.ids.size() / 2]);
        l.view->fitInView(l.view->sceneRect(), Qt::KeepAspectRatio);
        if (argc == 5) l.view->scale(std::stod(argv[4]), std::stod(argv[4]));
        QCoreApplication::processEvents();
        const bool ok = l.view->grab().save(QString::fromLocal8Bit(argv[2]));
        loaded_cache().clear();
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    loaded_cache().clear();  // the views go before the application object
    return 0;
}
