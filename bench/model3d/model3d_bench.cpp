// Benchmarks of the 3D view under an X server with Mesa's software renderer:
// reading and building a 1,000,000-face textured mesh, the setters that
// rebuild the panel overlays (with their render), and one frame.
#include "bench_scene.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "vtk_gl_widget.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include <chrono>
#include <map>
#include <memory>

using namespace heliodex;

namespace {

// Members are destroyed in reverse order, so the view and the model go before the temporary folder
// is removed.
struct Shared {
    QTemporaryDir dir;
    std::filesystem::path model_path;
    std::unique_ptr<PlyModel> model;
    std::unique_ptr<Model3DView> view;
};
// Points at a local of main, set before the benchmarks run. The view is shared, so state left by
// one benchmark is met by the next.
Shared* g = nullptr;

// Writes and reads the mesh on first need and keeps it, so runs without a mesh don't pay for it.
// Call it before the timed loop, or the first pass would include that work.
void ensure_model() {
    if (g->model) return;
    g->model_path = bench3d::write_terrain(std::filesystem::path(g->dir.path().toStdString()), 1'000'000);
    g->model = std::make_unique<PlyModel>(_read_textured_ply(g->model_path));
}

void BM_ReadPly_1M(benchmark::State& state) {
    ensure_model();
    for (auto _ : state) benchmark::DoNotOptimize(_read_textured_ply(g->model_path));
    // The model's own count, since the generator rounds 1,000,000 down to 998,822.
    state.counters["faces"] = double(g->model->faces->size());
}

void BM_BuildScene_1M(benchmark::State& state) {
    ensure_model();
    for (auto _ : state) {
        g->view->_clear_scene();
        g->view->_build_model_actors(*g->model, g->model_path);
    }
}

// Differs from BM_BuildScene_1M by reset_view alone, so the gap between the two is the cost of
// that call and its render.
void BM_BuildScene_1M_WithFirstRender(benchmark::State& state) {
    ensure_model();
    for (auto _ : state) {
        g->view->_clear_scene();
        g->view->_build_model_actors(*g->model, g->model_path);
        g->view->reset_view();  // renders
    }
}

// Sets up the shared view before a timed loop. load gets just the project document; the mesh, when
// asked for, is built from the cached model, so the PLY file is not read again for each run.
void load_panels(std::size_t count, bool with_mesh) {
    g->view->_clear_scene();
    g->view->load(bench3d::panel_project(count), std::nullopt, nullptr);
    if (with_mesh) {
        ensure_model();
        g->view->_build_model_actors(*g->model, g->model_path);
    }
    g->view->_rebuild_panel_overlays();
    g->view->reset_view();
}

void BM_SetSelectedPanel(benchmark::State& state) {
    load_panels(std::size_t(state.range(0)), false);
    int k = 0;
    // Ids step by 37: P-1, P-38, P-75. As 37 shares no factor with 2500, 20000 or 100000, every
    // panel is selected before one repeats, and consecutive calls differ.
    for (auto _ : state) g->view->set_selected_panel(QString("P-%1").arg(1 + (k++ * 37) % state.range(0)));
}

void BM_SetMode(benchmark::State& state) {
    load_panels(std::size_t(state.range(0)), false);
    int k = 0;
    // The mode flips on each pass, so consecutive calls never ask for the same mode.
    for (auto _ : state) g->view->set_mode((k++ % 2) ? QString::fromUtf8("P0–P4") : QString::fromUtf8("Defekty"));
}

void BM_SetSelectedPanel_WithMesh(benchmark::State& state) {
    load_panels(std::size_t(state.range(0)), true);
    int k = 0;
    for (auto _ : state) g->view->set_selected_panel(QString("P-%1").arg(1 + (k++ * 37) % state.range(0)));
}

// A selection made elsewhere while the 3D page is not shown (the main window
// selects in the 3D view on every pick on the map or in the lists).
void BM_SetSelectedPanel_HiddenPage(benchmark::State& state) {
    load_panels(std::size_t(state.range(0)), false);
    g->view->hide();
    int k = 0;
    for (auto _ : state) g->view->set_selected_panel(QString("P-%1").arg(1 + (k++ * 37) % state.range(0)));
    // The view has to be visible again before the next benchmark, or that one would time a hidden
    // page.
    g->view->show();
    if (!QTest::qWaitForWindowExposed(g->view.get())) state.SkipWithError("the view was never shown");
}

// Reference: one frame of the overlays.
void BM_Frame_Overlays(benchmark::State& state) {
    load_panels(std::size_t(state.range(0)), false);
    g->view->set_selected_panel("P-101");
    for (auto _ : state) g->view->vtk_widget->render_window()->Render();
}

// Same panels and selection as BM_Frame_20000Overlays, so the gap between the two is the cost of
// having the mesh in the scene.
void BM_Frame_20000Overlays_1MMesh(benchmark::State& state) {
    load_panels(20000, true);
    g->view->set_selected_panel("P-101");
    for (auto _ : state) g->view->vtk_widget->render_window()->Render();
}

void BM_Frame_20000Overlays(benchmark::State& state) {
    load_panels(20000, false);
    g->view->set_selected_panel("P-101");
    for (auto _ : state) g->view->vtk_widget->render_window()->Render();
}

// A pick on a 1M- or 2M-face textured mesh at the centre of the view, with
// the cell locator the load builds, and (the reference) without it: every
// face tested.
void BM_PickMesh(benchmark::State& state) {
    const auto faces = std::size_t(state.range(0));
    // Static, so each size is written and read once and serves the runs with and without the
    // locator. A folder per size keeps one terrain.ply from overwriting another.
    static std::map<std::size_t, std::pair<std::filesystem::path, std::unique_ptr<PlyModel>>> models;
    auto& entry = models[faces];
    if (!entry.second) {
        entry.first = bench3d::write_terrain(
            std::filesystem::path(g->dir.path().toStdString()) / ("pick_" + std::to_string(faces)), faces);
        entry.second = std::make_unique<PlyModel>(_read_textured_ply(entry.first));
    }
    // A project without panels leaves just the mesh for the pick to meet.
    g->view->load(bench3d::panel_project(0), std::nullopt, nullptr);
    g->view->_clear_scene();
    const auto t0 = std::chrono::steady_clock::now();
    g->view->_build_model_actors(*entry.second, entry.first);
    state.counters["build_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g->view->reset_view();
    // Has to follow the build, which adds the locator; done earlier, the pick would still use it.
    if (state.range(1) == 0) g->view->picker->RemoveAllLocators();
    const QSize size = g->view->vtk_widget->device_size();
    int hits = 0;
    const int centre_x = size.width() / 2, centre_y = size.height() / 2;
    for (auto _ : state) hits += g->view->picker->Pick(centre_x, centre_y, 0.0, g->view->renderer);
    // A value of 0 means that every pick missed, so the times would not describe hitting the mesh.
    state.counters["hit"] = hits > 0 ? 1.0 : 0.0;
    state.counters["faces"] = double(entry.second->faces->size());
    g->view->_clear_scene();
}

}  // namespace

BENCHMARK(BM_PickMesh)->ArgNames({"faces", "locator"})->Args({1'000'000, 1})->Args({1'000'000, 0})->Args({2'000'000, 1})->Args({2'000'000, 0})->Unit(benchmark::kMillisecond);
// A fixed count replaces the library's own search for an iteration count, which keeps these slow
// passes few.
BENCHMARK(BM_ReadPly_1M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildScene_1M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BuildScene_1M_WithFirstRender)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SetSelectedPanel)->Arg(2500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetMode)->Arg(2500)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_Overlays)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetSelectedPanel_HiddenPage)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetSelectedPanel_WithMesh)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_20000Overlays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_20000Overlays_1MMesh)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Order matters here: the surface format is prepared before the QApplication exists, and
    // VTK_AVAILABLE is read after settle_vtk_available has run.
    prepare_3d_surface_format();
    QApplication app(argc, argv);
    settle_vtk_available();
    if (!VTK_AVAILABLE) {
        fprintf(stderr, "no OpenGL 3.2 context: run under an X server\n");
        return 1;
    }
    Shared shared;
    g = &shared;
    shared.view = std::make_unique<Model3DView>();
    // A fixed size keeps frame times comparable, as a software renderer's work grows with the
    // pixels it fills.
    shared.view->resize(1280, 800);
    shared.view->show();
    if (!QTest::qWaitForWindowExposed(shared.view.get())) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A widget must be destroyed while the QApplication still exists.
    shared.view.reset();
    return 0;
}
