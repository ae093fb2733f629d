// Benchmarks of the 2D map on generated farms: load, layer mode, selection
// and painting the whole map. Run under a display (xvfb-run).
#include "farm_generator.h"
#include "heap_use.h"
#include "map2d_view.h"
#include "panel_rules.h"

#include "map_geometry.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QImageReader>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <zlib.h>
#if defined(__linux__)
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <memory>

using namespace heliodex;
using heliodex::bench::heap_in_use;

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

// The load alone; `map_MB` is what the loaded map holds on the heap after its
// first paint, `doc_MB` the generated project document.
void BM_Load(benchmark::State& state) {
    const int n = int(state.range(0));
    const double before_doc = heap_in_use();
    bench::Farm farm = bench::make_farm(n);
    const double doc = heap_in_use() - before_doc;
    Map2DView view;
    view.resize(1600, 1000);
    view.show();
    QCoreApplication::processEvents();
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.load(workdir().path().toStdString(), nullptr, nullptr);  // nothing held from before
        QCoreApplication::processEvents();
        const double before = heap_in_use();
        state.ResumeTiming();
        view.load(workdir().path().toStdString(), farm.manifest, farm.project);
        state.PauseTiming();
        view.set_mode(QStringLiteral("P0–P4"));
        view.viewport()->repaint();
        held = heap_in_use() - before;
        state.ResumeTiming();
    }
    state.counters["items"] = double(view.scene2d->items().size());
    state.counters["map_MB"] = held / 1048576.0;
    state.counters["doc_MB"] = doc / 1048576.0;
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

// The first change to each layer whose colours are worked out from the
// records (they are kept for later changes), in a view loaded anew for each
// iteration; counters: the milliseconds of each.
void BM_FirstLayerVisit(benchmark::State& state) {
    const bench::Farm farm = bench::make_farm(int(state.range(0)));
    std::map<std::string, double> total;
    for (auto _ : state) {
        state.PauseTiming();
        Map2DView view;
        view.load(workdir().path().toStdString(), farm.manifest, farm.project);
        view.set_severity(SeverityRule{});
        state.ResumeTiming();
        const std::pair<QString, const char*> layers[] = {{QStringLiteral("Serwis"), "1_service_ms"},
                                                          {QStringLiteral("Termika"), "2_thermal_ms"},
                                                          {severity_layer_mode(), "3_severity_ms"}};
        for (const auto& [mode, name] : layers) {
            const std::clock_t c0 = std::clock();
            view.set_mode(mode);
            total[name] += 1000.0 * double(std::clock() - c0) / CLOCKS_PER_SEC;
        }
    }
    for (const auto& [name, ms] : total) state.counters[name] = benchmark::Counter(ms, benchmark::Counter::kAvgIterations);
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

// The pointer move's own handling (finding the outline, setting the hover and
// the pointer's shape), its repaint left to the end.
void BM_PointerMoveHandling(benchmark::State& state) {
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
        ++i;
    }
    QCoreApplication::processEvents();
    l.view->fitInView(l.view->sceneRect(), Qt::KeepAspectRatio);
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

// A place in the view that hovers `outline` (its centre, where it is the
// topmost outline), or nothing.
std::optional<QPoint> hover_point(Map2DView& view, const ClickablePolygon& outline) {
    QWidget* vp = view.viewport();
    const QPoint at = view.mapFromScene(outline.points_box().center());
    if (!vp->rect().contains(at)) return std::nullopt;
    QMouseEvent ev(QEvent::MouseMove, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(vp, &ev);
    QCoreApplication::processEvents();
    if (outline.opacity() != 1.0) return std::nullopt;
    return at;
}

// The outline nearest to `target` (scene units) that the pointer can hover,
// other than `besides`; its place in the view.
std::pair<const ClickablePolygon*, QPoint> hoverable_near(Map2DView& view, const QPointF& target,
                                                          const ClickablePolygon* besides = nullptr) {
    std::vector<std::pair<double, const ClickablePolygon*>> near;
    for (const ClickablePolygon* o : view.outlines()) {
        if (o == besides || !o->isVisible()) continue;
        const QPointF d = o->points_box().center() - target;
        near.emplace_back(QPointF::dotProduct(d, d), o);
    }
    const size_t tries = std::min<size_t>(near.size(), 64);
    std::partial_sort(near.begin(), near.begin() + tries, near.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < tries; ++i)
        if (const auto at = hover_point(view, *near[i].second))
            if (!besides || *at != view.mapFromScene(besides->points_box().center())) return {near[i].second, *at};
    return {nullptr, QPoint()};
}

// The pointer moving back and forth between two outlines of the fitted map,
// each move with the repaint of the outline it leaves and the one it enters.
void pointer_between(benchmark::State& state, bool far) {
    Loaded& l = loaded(int(state.range(0)));
    l.view->fitInView(l.view->sceneRect(), Qt::KeepAspectRatio);
    QCoreApplication::processEvents();
    const QRectF map = l.view->sceneRect();
    const auto [a, at_a] = hoverable_near(*l.view, far ? map.topLeft() + QPointF(map.width() * .15, map.height() * .15)
                                                        : map.center());
    const auto [b, at_b] =
        a ? hoverable_near(*l.view,
                           far ? map.topLeft() + QPointF(map.width() * .85, map.height() * .85)
                               : a->points_box().center(),
                           a)
          : std::pair<const ClickablePolygon*, QPoint>{nullptr, QPoint()};
    if (!a || !b) {
        state.SkipWithError("no two outlines to put the pointer on");
        return;
    }
    QWidget* vp = l.view->viewport();
    size_t i = 0;
    for (auto _ : state) {
        const QPointF local((i++ % 2) ? at_a : at_b);
        QMouseEvent ev(QEvent::MouseMove, local, vp->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &ev);
        QCoreApplication::processEvents();
    }
    const QPointF apart = b->points_box().center() - a->points_box().center();
    state.counters["apart_px"] = std::hypot(l.view->transform().m11() * apart.x(), l.view->transform().m22() * apart.y());
    if (far) state.SetLabel("ref=BM_PointerStep/" + std::to_string(state.range(0)));
}

// The hover passes to an outline far away (opposite corners of the map).
void BM_PointerJump(benchmark::State& state) { pointer_between(state, true); }
// Reference: the hover passes to the neighbouring outline.
void BM_PointerStep(benchmark::State& state) { pointer_between(state, false); }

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

// The same with the labels of a constant size on screen ("Widok → Etykiety
// stałej wielkości"): each step thins every layer anew against the layers
// above it, beside the step with the labels as part of the map.
void BM_WheelZoomStepConstantLabels(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    l.view->set_constant_size_labels(true);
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
    l.view->set_constant_size_labels(false);
    state.SetLabel("ref=BM_WheelZoomStep/" + std::to_string(state.range(0)));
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
// flags, the reload in the layer and filter of the window, repaint.
void BM_LabelToggleReload(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    bool on = true;
    for (auto _ : state) {
        on = !on;
        l.view->set_label_visibility(true, true, on);
        l.view->reload(QStringLiteral("P0–P4"), false);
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

// The map's part of a defect-list click: selection and the repaint of what
// it changed (the event loop paints the regions marked for it).
void BM_SelectRepaint(benchmark::State& state) {
    Loaded& l = loaded(int(state.range(0)));
    QCoreApplication::processEvents();
    size_t i = 0;
    for (auto _ : state) {
        l.view->set_selected_panel(l.ids[(i++ * 7919) % l.ids.size()]);
        QCoreApplication::processEvents();
    }
}

// A PNG of `side` x `side` black RGB pixels, written row by row (QImage
// cannot hold 20,000 x 20,000 pixels in one piece on every machine).
QString huge_png(int side) {
    QString path = workdir().filePath(QString("huge_%1.png").arg(side));
    if (QFile::exists(path)) return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    auto u32 = [](QByteArray& out, quint32 v) {
        out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    auto chunk = [&](const char* type, const QByteArray& data) {
        QByteArray c;
        u32(c, quint32(data.size()));
        const QByteArray body = QByteArray(type, 4) + data;
        c += body;
        u32(c, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
        f.write(c);
    };
    f.write("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    u32(ihdr, quint32(side));
    u32(ihdr, quint32(side));
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    chunk("IHDR", ihdr);
    z_stream zs{};
    deflateInit(&zs, 1);
    const std::vector<unsigned char> row(size_t(side) * 3 + 1, 0);
    std::vector<unsigned char> buf(1 << 20);
    QByteArray idat;
    auto pump = [&](int flush) {
        do {
            zs.next_out = buf.data();
            zs.avail_out = uInt(buf.size());
            deflate(&zs, flush);
            idat.append(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    };
    for (int r = 0; r < side; ++r) {
        zs.next_in = const_cast<unsigned char*>(row.data());
        zs.avail_in = uInt(row.size());
        pump(Z_NO_FLUSH);
    }
    zs.avail_in = 0;
    pump(Z_FINISH);
    deflateEnd(&zs);
    chunk("IDAT", idat);
    chunk("IEND", {});
    return path;
}

// Reference for a huge map image: the same file decoded straight to the
// size the view holds.
void BM_RefScaledDecode(benchmark::State& state) {
    const QString path = huge_png(int(state.range(0)));
    for (auto _ : state) {
        QImageReader reader(path);
        const int side = Map2DView::MAP_IMAGE_MAX_SIDE;
        reader.setScaledSize(reader.size().scaled(side, side, Qt::KeepAspectRatio));
        benchmark::DoNotOptimize(reader.read());
    }
}

// A map of one panel over a huge map image, loaded and painted; `held_MB` is
// what the heap holds after it.
void BM_HugeMapImageLoad(benchmark::State& state) {
    const QString path = huge_png(int(state.range(0)));
    const std::string name = QFileInfo(path).fileName().toStdString();
    auto manifest = parse_json(R"({"maps": {"preview": ")" + name + R"("}})", "manifest");
    auto project = parse_json(R"({"panels": [{"panel_id": "A", "polygon_2d": [[10,10],[50,10],[50,30]]}]})", "project");
    Map2DView view;
    view.resize(1600, 1000);
    view.show();
    QCoreApplication::processEvents();
    double peak = 0;
    for (auto _ : state) {
        const double before = heap_in_use();
        view.load(workdir().path().toStdString(), manifest, project);
        peak = std::max(peak, heap_in_use() - before);
        view.viewport()->repaint();
        peak = std::max(peak, heap_in_use() - before);
    }
    state.counters["held_MB"] = peak / 1048576.0;
#if defined(__linux__)
    // The process's peak: run this benchmark alone for the open's peak.
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxrss_MB"] = double(usage.ru_maxrss) / 1024.0;
#endif
    state.counters["image_w"] = view._pixmap_item ? view._pixmap_item->pixmap().width() : 0;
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
BENCHMARK(BM_PointerMoveHandling)->SIZES->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerStep)->Arg(100000)->Arg(400000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerJump)->Arg(100000)->Arg(400000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefQPainterOutlines)->SIZES->Iterations(5);
BENCHMARK(BM_FullRepaint)->SIZES->Iterations(5);
BENCHMARK(BM_WheelZoomStep)->SIZES->Iterations(6);
BENCHMARK(BM_WheelZoomStepConstantLabels)->SIZES->Iterations(6);
BENCHMARK(BM_RefPolygonsFromJsonAndDraw)->SIZES->Iterations(3);
BENCHMARK(BM_LoadAndFirstPaint)->SIZES->Iterations(3);
BENCHMARK(BM_Load)->SIZES->Iterations(3);
BENCHMARK(BM_LabelToggleReload)->SIZES->Iterations(6);
BENCHMARK(BM_LayerChangeRepaint)->SIZES->Iterations(10);
BENCHMARK(BM_SelectRepaint)->SIZES->Iterations(10);
BENCHMARK(BM_SetMode)->SIZES;
BENCHMARK(BM_RefScaledDecode)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_HugeMapImageLoad)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SetSelectedPanel)->SIZES;
BENCHMARK(BM_FirstLayerVisit)->SIZES->Iterations(2);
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
