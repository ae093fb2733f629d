// Benchmarks of the model load around the PLY reader, under an X server with
// Mesa's software renderer:
// - a two-face model with a 20,000² or 8,192² PNG texture, built and drawn
//   once (the texture decoded within bounds and uploaded), beside Qt's own
//   scaled or full read of the same file;
// - a 1,000,000-face model with a distinct texture number per face and no
//   images, beside the same model with one texture number.
// Each benchmark reports the process's peak memory so far (run them one by
// one with --benchmark_filter for a peak of each).
#include "model3d_support.h"
#include "model3d_view.h"
#include "texture_image.h"
#include "vtk_gl_widget.h"

#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <vtkGenericOpenGLRenderWindow.h>

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

using namespace heliodex;

namespace {

struct Shared {
    QTemporaryDir dir;
    std::unique_ptr<Model3DView> view;
};
Shared* g = nullptr;

std::filesystem::path folder() { return std::filesystem::path(g->dir.path().toStdString()); }

double peak_rss_mb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0.0;
}

void put32(std::ofstream& out, std::uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.write(b, 4);
}

void chunk(std::ofstream& out, const char* type, const unsigned char* data, std::size_t size) {
    put32(out, std::uint32_t(size));
    out.write(type, 4);
    if (size) out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(type), 4));
    if (size) crc = std::uint32_t(crc32(crc, data, uInt(size)));
    put32(out, crc);
}

// An RGB PNG of side × side pixels (stripes of two colours), written row by
// row so that a 20,000² image costs no more than a row of memory to make.
void write_striped_png(const std::filesystem::path& path, std::uint32_t side) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write("\x89PNG\r\n\x1a\n", 8);
    unsigned char ihdr[13] = {};
    for (int i = 0; i < 4; ++i) ihdr[i] = ihdr[4 + i] = static_cast<unsigned char>(side >> (24 - 8 * i));
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // RGB
    chunk(out, "IHDR", ihdr, 13);
    z_stream z{};
    deflateInit(&z, 1);
    std::vector<unsigned char> row(1 + std::size_t(side) * 3), buffer(1 << 16);
    for (std::uint32_t y = 0; y <= side; ++y) {
        const bool last = y == side;
        if (!last) {
            row[0] = 0;
            for (std::uint32_t x = 0; x < side; ++x) {
                const bool a = ((x / 256) + (y / 256)) % 2;
                row[1 + x * 3] = a ? 200 : 40;
                row[2 + x * 3] = a ? 120 : 90;
                row[3 + x * 3] = a ? 40 : 160;
            }
            z.next_in = row.data();
            z.avail_in = uInt(row.size());
        }
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t produced = buffer.size() - z.avail_out;
            if (produced) chunk(out, "IDAT", buffer.data(), produced);
        } while (z.avail_out == 0 || (last && z.avail_in > 0));
    }
    deflateEnd(&z);
    chunk(out, "IEND", nullptr, 0);
}

// Two faces over a 10 × 10 square with texture 0.
PlyModel square(const std::string& texture) {
    PlyModel m;
    m.vertices = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0};
    PlyFaces f;
    f.vertex_count = {3, 3};
    f.texcoord_count = {6, 6};
    f.vertex_indices = {0, 1, 2, 0, 2, 3};
    f.texcoord = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    f.texnumber = {0, 0};
    m.faces = std::move(f);
    m.texture_files = {texture};
    m.kind = "mesh";
    return m;
}

std::filesystem::path texture_of_side(int side) {
    const std::filesystem::path path = folder() / ("tex_" + std::to_string(side) + ".png");
    if (!std::filesystem::exists(path)) write_striped_png(path, std::uint32_t(side));
    return path;
}

void BM_TexturedModel_LoadAndFirstFrame(benchmark::State& state) {
    const auto path = texture_of_side(int(state.range(0)));
    const PlyModel model = square(path.filename().string());
    for (auto _ : state) {
        g->view->_clear_scene();
        g->view->_build_model_actors(model, folder() / "scan.ply");
        g->view->reset_view();  // the first frame uploads the texture
    }
    state.counters["decoded_side"] =
        g->view->texture_sources.empty() ? 0.0 : double(g->view->texture_sources.front().decoded.width());
    state.counters["peak_rss_mb"] = peak_rss_mb();
    g->view->_clear_scene();
    g->view->render();
}

// Reference: Qt reading the same file at the size the view decodes it to.
void BM_Reference_QtReadAtPlannedSize(benchmark::State& state) {
    const auto path = texture_of_side(int(state.range(0)));
    const TexturePlan plan = plan_texture(path, g->view->_texture_max_side());
    for (auto _ : state) {
        QImageReader reader(QString::fromStdString(path.string()), "png");
        reader.setAllocationLimit(1024);
        if (plan.target != plan.declared) reader.setScaledSize(plan.target);
        benchmark::DoNotOptimize(reader.read());
    }
    state.counters["decoded_side"] = double(plan.target.width());
    state.counters["peak_rss_mb"] = peak_rss_mb();
}

// Reference: one frame of the empty scene.
void BM_Reference_OneFrame(benchmark::State& state) {
    g->view->_clear_scene();
    g->view->reset_view();
    for (auto _ : state) g->view->vtk_widget->render_window()->Render();
}

// A 1,000,000-face grid (500 × 1000 cells) written as a PLY file; texture
// number per face: distinct (the face number) or 0. No images beside it.
std::filesystem::path write_grid(bool distinct) {
    const std::filesystem::path path = folder() / (distinct ? "distinct.ply" : "one.ply");
    if (std::filesystem::exists(path)) return path;
    const std::uint32_t nx = 500, ny = 1000, nv = (nx + 1) * (ny + 1), nf = nx * ny * 2;
    std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(nv) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(nf) +
                      "\nproperty list uchar int vertex_indices\nproperty list uchar float texcoord\n"
                      "property int texnumber\nend_header\n";
    const std::size_t header = out.size();
    out.resize(header + std::size_t(nv) * 12 + std::size_t(nf) * 42);
    char* w = out.data() + header;
    for (std::uint32_t j = 0; j <= ny; ++j)
        for (std::uint32_t i = 0; i <= nx; ++i) {
            const float xyz[3] = {float(i) * 0.1f, float(j) * 0.1f, 0.f};
            std::memcpy(w, xyz, 12);
            w += 12;
        }
    std::int32_t face = 0;
    for (std::uint32_t j = 0; j < ny; ++j)
        for (std::uint32_t i = 0; i < nx; ++i) {
            const std::uint32_t a = j * (nx + 1) + i, b = a + 1, c = a + nx + 2, d = a + nx + 1;
            for (const std::array<std::uint32_t, 3>& tri : {std::array<std::uint32_t, 3>{a, b, c}, {a, c, d}}) {
                *w++ = 3;
                std::memcpy(w, tri.data(), 12);
                w += 12;
                *w++ = 6;
                const float uv[6] = {0, 0, 1, 0, 1, 1};
                std::memcpy(w, uv, 24);
                w += 24;
                const std::int32_t tex = distinct ? face : 0;
                std::memcpy(w, &tex, 4);
                w += 4;
                ++face;
            }
        }
    std::ofstream(path, std::ios::binary).write(out.data(), std::streamsize(out.size()));
    return path;
}

void BM_Load_1MFaces(benchmark::State& state) {
    const auto path = write_grid(state.range(0) != 0);
    for (auto _ : state) g->view->_load_ply_model(path);
    state.counters["mesh_actors"] = double(g->view->mesh_actors.size());
    g->view->_clear_scene();
}

}  // namespace

BENCHMARK(BM_Reference_OneFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TexturedModel_LoadAndFirstFrame)->Arg(8192)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reference_QtReadAtPlannedSize)->Arg(8192)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load_1MFaces)->ArgName("distinct_texnumbers")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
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
    shared.view->resize(1280, 800);
    shared.view->show();
    if (!QTest::qWaitForWindowExposed(shared.view.get())) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.view.reset();
    return 0;
}
