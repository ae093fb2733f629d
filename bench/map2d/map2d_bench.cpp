// Benchmarks of the 2D map on generated farms: load, layer mode, selection
// and painting the whole map. Run under a display (xvfb-run).
#include "farm_generator.h"
#include "map2d_view.h"
#include "panel_rules.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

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

// Load followed by the event processing that shows the result (index, repaint).
void BM_LoadAndShow(benchmark::State& state) {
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

void BM_ViewRender(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        l.view->render(&painter);
    }
}

void BM_SceneRender(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        l.view->scene2d->render(&painter, QRectF(image.rect()), l.view->scene2d->sceneRect());
    }
}

// What each pointer move and press costs: the items under one point.
void BM_ItemsAtPoint(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    const QRectF r = l.view->scene2d->sceneRect();
    size_t i = 0;
    for (auto _ : state) {
        const QPointF pt(r.left() + r.width() * double((i * 37) % 100) / 100.0, r.top() + r.height() * 0.5);
        benchmark::DoNotOptimize(l.view->scene2d->items(pt));
        ++i;
    }
}

}  // namespace

BENCHMARK(BM_ItemsAtPoint)->Arg(2500)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(2500)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadAndShow)->Arg(2500)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetMode)->Arg(2500)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetSelectedPanel)->Arg(2500)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintViewport)->Arg(2500)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewRender)->Arg(2500)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneRender)->Arg(2500)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // --snapshot OUT.png N: save the full view of a farm of N panels instead.
    if (argc == 4 && std::string(argv[1]) == "--snapshot") {
        Loaded& l = loaded(std::stoi(argv[3]));
        l.view->set_selected_panel(l.ids[l.ids.size() / 2]);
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
