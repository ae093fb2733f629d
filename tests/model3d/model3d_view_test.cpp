// The 3D view with VTK, rendered by Mesa under an X server: scene building,
// textures, pictures read back from the framebuffer, overlays, markers, the
// info label, picking and the model load with its message boxes.
#include "history_class.h"
#include "model3d_fixtures.h"
#include "model3d_view.h"
#include "modal_watcher.h"
#include "panel_rules.h"
#include "view_palette.h"
#include "vtk_command.h"
#include "vtk_gl_widget.h"

#include <QApplication>
#include <QLabel>
#include <QStackedLayout>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellData.h>
#include <vtkCellPicker.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageReader2.h>
#include <vtkInteractorObserver.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTexture.h>
#include <vtkUnsignedCharArray.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

using namespace heliodex;
using namespace heliodex::test3d;
namespace fs = std::filesystem;

namespace {

// Turns the global flag on for one scope and puts the old value back on exit. The member
// initializer reads the flag before the constructor body sets it, so the restored value is the one
// from before.
struct WithVtk {
    bool saved = VTK_AVAILABLE;
    WithVtk() { VTK_AVAILABLE = true; }
    ~WithVtk() { VTK_AVAILABLE = saved; }
};

// googletest builds a new fixture object for each test, so the tests share neither the view nor
// the temporary folder. Members are destroyed in reverse order of declaration: with_vtk stands
// first and therefore restores the flag last, after everything that was built while it was set.
class ViewTest : public ::testing::Test {
protected:
    // The window has to be exposed before a test draws, reads pixels or sends mouse events. If the
    // wait fails, the fatal assertion ends SetUp early and googletest skips the test body, so no
    // test runs with an empty base path.
    void SetUp() override {
        view = std::make_unique<Model3DView>();
        view->resize(800, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        base = fs::path(dir.path().toStdString());
    }
    // Destroys the view while the temporary folder and the VTK flag are both still in place,
    // instead of leaving it to the order of the members.
    void TearDown() override { view.reset(); }

    // Renders first, so the picture shows the scene and camera as they are at this call. A test
    // that changes either must call this again before it compares pixels.
    QImage frame() {
        view->render();
        return view->vtk_widget->grabFramebuffer();
    }
    // VTK display coordinates of a world point.
    std::array<double, 2> display_of(double x, double y, double z) {
        double d[3];
        // The third value, the depth, is dropped. The result depends on the current camera and
        // window size, so coordinates must be computed again after a camera move or a resize.
        vtkInteractorObserver::ComputeWorldToDisplay(view->renderer, x, y, z, d);
        return {d[0], d[1]};
    }
    // Reads the pixel of img where a world point is drawn. VTK counts rows from the bottom and
    // QImage from the top, hence the flip: with a height of 600, VTK row 0 is image row 599. The
    // image must have been taken with the camera that is active now, or the wrong pixel is read.
    QColor pixel_at_world(const QImage& img, double x, double y, double z) {
        const auto d = display_of(x, y, z);
        const int h = view->vtk_widget->device_size().height();
        return img.pixelColor(int(std::lround(d[0])), h - 1 - int(std::lround(d[1])));
    }
    // A left click through the interactor at VTK display coordinates.
    void vtk_click(double x, double y) {
        // This only stores the position in the interactor; the two events that follow read it from
        // there. Press and release share one position, so the pair counts as a click and not as a
        // drag.
        view->interactor->SetEventInformation(int(std::lround(x)), int(std::lround(y)), 0, 0);
        view->interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent, nullptr);
        view->interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent, nullptr);
    }
    // Returns what a click at these display coordinates would hit, or nullptr for the background.
    // It uses a picker of its own with the same tolerance as the view's picker, 0.004, so that
    // both agree on near misses. The returned pointer carries no reference: it is good only while
    // the scene holds the prop.
    vtkProp* prop_under(double x, double y) {
        vtkCellPicker* p = vtkCellPicker::New();
        p->SetTolerance(0.004);
        vtkProp* hit = p->Pick(x, y, 0, view->renderer) ? p->GetViewProp() : nullptr;
        p->Delete();
        return hit;
    }

    WithVtk with_vtk;
    QTemporaryDir dir;
    fs::path base;
    std::unique_ptr<Model3DView> view;
};

// A model of one square 0..10 x 0..10 in the plane z = 0, texture 0.
PlyModel ground_model(std::vector<std::string> textures = {"ground.png"}) {
    std::vector<float> v;
    std::vector<Face> f;
    // The last two arguments are the height z and the texture number. The square adds four
    // vertices and two triangles; other tests rely on that when they use vertices 0..3, faces 0
    // and 1, and positions 0..5 of the flat index list.
    add_square(v, f, 0, 0, 10, 10, 0, 0);
    return mesh_model(v, f, std::move(textures));
}

// Compares channel by channel, so one channel out of tolerance fails the match however close the
// others are. The tolerance takes up rounding in the renderer; callers widen it for JPEG colours.
bool near_colour(const QColor& c, int r, int g, int b, int tol = 12) {
    return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol && std::abs(c.blue() - b) <= tol;
}

// Panels over the ground model: A is defective (P4), B is not (P1), C has
// only a centre, D has an outline that cannot be drawn.
const char* kProject = R"({"panels":[
  {"panel_id":"A","priority":"P4","defect":"HOTSPOT","table_id":"T1","row":1,"col":2,
   "coordinate_3d":[2,2,0.01],"polygon_3d":[[1,1,0.01],[3,1,0.01],[3,3,0.01],[1,3,0.01]]},
  {"panel_id":"B","priority":"P1","defect":"BRAK DEFEKTU",
   "polygon_3d":[[6,6,0.01],[8,6,0.01],[8,8,0.01],[6,8,0.01]]},
  {"panel_id":"C","priority":"P2","defect":"CRACK","coordinate_3d":[8.5,2,0]},
  {"panel_id":"D","priority":"P3","defect":"X","polygon_3d":[[4,4,0],[5,4],[5,5,0]]}]})";

}  // namespace

TEST_F(ViewTest, ConstructionBuildsTheRenderWindowLabelRendererAndPicker) {
    ASSERT_NE(view->vtk_widget, nullptr);
    EXPECT_EQ(view->vtk_widget->parentWidget(), view.get());
    ASSERT_NE(view->info_overlay, nullptr);
    EXPECT_EQ(view->info_overlay->parentWidget(), view->vtk_widget);
    EXPECT_FALSE(view->info_overlay->isVisible());
    EXPECT_TRUE(view->info_overlay->wordWrap());
    EXPECT_EQ(view->info_overlay->minimumWidth(), 220);
    EXPECT_EQ(view->info_overlay->maximumWidth(), 430);
    EXPECT_EQ(view->info_overlay->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_TRUE(view->info_overlay->styleSheet().contains("border: 1px solid #e58a24;"));

    ASSERT_TRUE(view->renderer);
    // GetBackground is the colour at the bottom of the gradient and GetBackground2 the one at the
    // top. Times 255 they give the pixels checked at the end of the test: 0.035 and 0.075 become 9
    // and 19 at the bottom, and 0.12 becomes 31 at the top.
    double c[3];
    view->renderer->GetBackground(c);
    EXPECT_DOUBLE_EQ(c[0], 0.035);
    EXPECT_DOUBLE_EQ(c[2], 0.075);
    view->renderer->GetBackground2(c);
    EXPECT_DOUBLE_EQ(c[1], 0.12);
    EXPECT_TRUE(view->renderer->GetGradientBackground());
    EXPECT_TRUE(view->vtk_widget->render_window()->HasRenderer(view->renderer));

    ASSERT_TRUE(view->interactor);
    auto* style = vtkInteractorStyleTrackballCamera::SafeDownCast(view->interactor->GetInteractorStyle());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetDefaultRenderer(), view->renderer.get());
    ASSERT_TRUE(view->picker);
    EXPECT_DOUBLE_EQ(view->picker->GetTolerance(), 0.004);
    for (unsigned long ev : {vtkCommand::LeftButtonPressEvent, vtkCommand::StartInteractionEvent,
                             vtkCommand::MouseWheelForwardEvent, vtkCommand::MouseWheelBackwardEvent,
                             vtkCommand::MiddleButtonPressEvent, vtkCommand::RightButtonPressEvent}) {
        EXPECT_TRUE(view->interactor->HasObserver(ev)) << ev;
    }
    // Gradient background: dark blue-grey, lighter at the top.
    const QImage img = frame();
    // Image row 0 is the top row. The samples lie two pixels inside the edges, where the gradient
    // has moved hardly at all from its end colours, so a tolerance of 4 is enough.
    const QColor top = img.pixelColor(img.width() / 2, 2);
    const QColor bottom = img.pixelColor(img.width() / 2, img.height() - 3);
    EXPECT_TRUE(near_colour(top, 23, 31, 38, 4)) << top.name().toStdString();
    EXPECT_TRUE(near_colour(bottom, 9, 14, 19, 4)) << bottom.name().toStdString();
}

TEST_F(ViewTest, TexturedMeshIsDrawnWithItsTexturesUnlit) {
    // Texture 0 named by the file (with a foreign folder), texture 1 found as
    // stem_0_1.jpg, texture 2 without any image, faces of -1 never drawn.
    std::vector<float> v;
    std::vector<Face> f;
    // Four squares side by side along x, each 5 wide, with textures 0, 1, 2 and -1. The middle of
    // each one, at x = 2.5, 7.5, 12.5 and -2.5, is sampled further down.
    add_square(v, f, 0, 0, 5, 10, 0, 0);
    add_square(v, f, 5, 0, 10, 10, 0, 1);
    add_square(v, f, 10, 0, 15, 10, 0, 2);
    add_square(v, f, -5, 0, 0, 10, 0, -1);
    // The list names only texture 0. Just the file name after the last separator counts, and
    // backslashes are separators too, so red.png is found beside the model. Texture 1 lies beyond
    // the list and is found by the number in its name.
    const PlyModel model = mesh_model(v, f, {"C:\\Users\\someone\\proj\\red.png"});
    write_image(base / "red.png", QColor(255, 0, 0), "PNG");
    write_image(base / "Scan_0_1.jpg", QColor(0, 0, 255), "JPG");
    view->_build_model_actors(model, base / "Scan.ply");
    // One actor per texture that has an image, so 0 and 1 give two actors. Neither the texture
    // without an image nor the faces of -1 add one.
    ASSERT_EQ(view->mesh_actors.size(), 2u);
    EXPECT_EQ(view->mesh_actor_set.size(), 2u);
    ASSERT_EQ(view->texture_refs.size(), 2u);
    ASSERT_EQ(view->texture_sources.size(), 2u);
    EXPECT_EQ(view->texture_sources[0].format, "png");
    EXPECT_EQ(view->texture_sources[1].format, "jpeg");
    EXPECT_EQ(view->texture_sources[1].path, base / "Scan_0_1.jpg");
    for (const auto& a : view->mesh_actors) {
        EXPECT_FALSE(a->GetProperty()->GetLighting());
        EXPECT_TRUE(a->GetTexture()->GetInterpolate());
        auto* poly = vtkPolyData::SafeDownCast(a->GetMapper()->GetInput());
        ASSERT_NE(poly, nullptr);
        EXPECT_EQ(poly->GetNumberOfPolys(), 2);
        // Two triangles with three corners give 6 points, where shared corners would give 4. With
        // points of their own, two triangles that meet at a corner can carry different texture
        // coordinates there.
        EXPECT_EQ(poly->GetNumberOfPoints(), 6);  // every corner its own point
        ASSERT_NE(poly->GetPointData()->GetTCoords(), nullptr);
        EXPECT_STREQ(poly->GetPointData()->GetTCoords()->GetName(), "TextureCoordinates");
    }
    view->reset_view();
    const QImage img = frame();
    EXPECT_TRUE(near_colour(pixel_at_world(img, 2.5, 5, 0), 255, 0, 0)) << pixel_at_world(img, 2.5, 5, 0).name().toStdString();
    // The blue texture is a JPEG, whose colours come back slightly changed, so the tolerance is
    // doubled to 24.
    EXPECT_TRUE(near_colour(pixel_at_world(img, 7.5, 5, 0), 0, 0, 255, 24));
    // Texture 2 has no image and texture -1 is never drawn: background there.
    EXPECT_LT(pixel_at_world(img, 12.5, 5, 0).lightness(), 45);
    // The limit of 45 separates the background from a drawn texture: the brightest background
    // colour, (23, 31, 38), has a lightness of about 30, while pure red or blue has about 127.
    EXPECT_LT(pixel_at_world(img, -2.5, 5, 0).lightness(), 45);
}

TEST_F(ViewTest, TextureLookupOrder) {
    struct Case {
        // The texture names as the PLY file lists them. The number n indexes this list; when it
        // lies outside the list or its file is not found, the names built from the model's stem
        // are tried in the order jpg, jpeg, png.
        std::vector<std::string> texture_files;
        std::vector<std::string> existing;  // files beside the model
        int n;
        std::optional<std::string> found;
    } cases[] = {
        {{"tex.png"}, {"tex.png", "scan_0_0.jpg"}, 0, "tex.png"},
        {{"/other/computer/tex.jpeg"}, {"tex.jpeg"}, 0, "tex.jpeg"},
        {{"D:\\photos\\tex.JPG"}, {"tex.JPG"}, 0, "tex.JPG"},
        {{"sub/tex.png"}, {"sub/tex.png"}, 0, std::nullopt},  // only beside the model
        {{"missing.png"}, {"scan_0_0.png", "scan_0_0.jpeg"}, 0, "scan_0_0.jpeg"},
        {{"missing.png"}, {"scan_0_0.png"}, 0, "scan_0_0.png"},
        {{"missing.png"}, {"scan_0_0.jpg", "scan_0_0.png"}, 0, "scan_0_0.jpg"},
        {{"a.png"}, {"scan_0_2.jpg", "a.png"}, 2, "scan_0_2.jpg"},  // beyond the list: stem_0_n.jpg first
        {{}, {"scan_0_2.png"}, 2, "scan_0_2.png"},
        {{}, {}, 0, std::nullopt},
        {{"tex.png"}, {"tex.png"}, -1, std::nullopt},
        {{".."}, {"scan_0_0.png"}, 0, "scan_0_0.png"},      // never a folder
        {{"dir/"}, {"dir/x.png"}, 0, std::nullopt},
        // The numbered names are exact: no leading zero, no sign, no other stem.
        {{}, {"scan_0_01.jpg", "scan_0_+1.jpg", "scan2_0_1.jpg", "scan_0_1.jpg.png"}, 1, std::nullopt},
        {{}, {"scan_0_10.jpeg", "scan_0_1.png"}, 10, "scan_0_10.jpeg"},
        {{}, {"scan_0_2147483647.png"}, 2147483647, "scan_0_2147483647.png"},
        {{"scan_0_0.jpg/"}, {"scan_0_0.jpg/x.png"}, 0, std::nullopt},  // a folder is not an image
    };
    int i = 0;
    for (const Case& c : cases) {
        // Every case gets a folder of its own, so the files of one cannot satisfy the lookup of
        // another. The counter goes up here, which means that the messages below number the cases
        // from 1.
        const fs::path folder = base / ("case" + std::to_string(i++)) / "model";
        fs::create_directories(folder);
        // The content is a single letter and no image: the lookup decides by name and file type
        // alone, and decoding comes later, when an actor is made.
        for (const auto& e : c.existing) write_file(folder / e, "x");
        PlyModel m = ground_model(c.texture_files);
        const auto got = Model3DView::_texture_image_path(m, folder / "scan.ply", c.n);
        // A fatal check, because the next line dereferences both optionals: once this has passed,
        // a found path implies an expected one.
        ASSERT_EQ(got.has_value(), c.found.has_value()) << i;
        if (got) { EXPECT_EQ(*got, folder / *c.found) << i; }
    }
    // The stem keeps its letter case.
    write_file(base / "CaseM" / "Scan.B_0_0.png", "x");
    // Only the last extension is cut off, so Scan.B.PLY has the stem Scan.B and the file looked
    // for is Scan.B_0_0.png.
    EXPECT_EQ(Model3DView::_texture_image_path(ground_model({}), base / "CaseM" / "Scan.B.PLY", 0),
              base / "CaseM" / "Scan.B_0_0.png");
}

TEST_F(ViewTest, ImageFormatChosenByLowerCaseExtension) {
    struct Case {
        const char* name;
        // The expected format. Only png, in either letter case, selects the PNG reader; other
        // extensions, and a name without one, are read as JPEG.
        const char* reader;
    } cases[] = {{"t.png", "png"},   {"t.PNG", "png"},   {"t.jpg", "jpeg"}, {"t.jpeg", "jpeg"},
                 {"t.JPEG", "jpeg"}, {"t.bmp", "jpeg"}, {"t", "jpeg"}};
    const PlyModel m = ground_model();
    for (const Case& c : cases) {
        // The content matches the reader the name selects.
        write_image(base / c.name, QColor(10, 200, 30), std::string(c.reader) == "png" ? "PNG" : "JPG");
        // _make_textured_actor appends to this list. Without the clear, the size check below would
        // fail from the second case on, and entry 0 would still describe the first file.
        view->texture_sources.clear();
        const auto actor = view->_make_textured_actor(m.vertices, *m.faces, {0, 1}, base / c.name);
        ASSERT_TRUE(actor);
        ASSERT_EQ(view->texture_sources.size(), 1u);
        EXPECT_EQ(view->texture_sources[0].format, c.reader) << c.name;
        EXPECT_EQ(view->texture_sources[0].path, base / c.name);
        EXPECT_NE(actor->GetTexture(), nullptr) << c.name;
    }
}

TEST_F(ViewTest, VertexIndexOutOfRangeFails) {
    PlyModel m = ground_model();
    // The index list is flat with three entries per triangle, so position 4 is the second corner
    // of face 1. Building faces 0 and 1 must throw, while building face 0 alone must not, since
    // only the chosen faces are checked. No t.png exists here, which shows that a missing image
    // does not throw either.
    m.faces->vertex_indices[4] = 4;  // the model has vertices 0..3
    EXPECT_THROW(view->_make_textured_actor(m.vertices, *m.faces, {0, 1}, base / "t.png"), std::exception);
    EXPECT_NO_THROW(view->_make_textured_actor(m.vertices, *m.faces, {0}, base / "t.png"));
}

TEST_F(ViewTest, PointCloudWithAndWithoutColours) {
    // A dense grid of points over the view, drawn in their own colours or in
    // the default grey-blue.
    std::vector<float> v;
    std::vector<std::uint8_t> rgb;
    // 301 x 301 points, 1/30 apart, fill the square 0..10. They lie dense enough that points of
    // size 2.2 cover much of the middle of the picture.
    for (int i = 0; i <= 300; ++i)
        for (int j = 0; j <= 300; ++j) {
            v.insert(v.end(), {float(i) / 30.0f, float(j) / 30.0f, 0.0f});
            rgb.insert(rgb.end(), {std::uint8_t(20), std::uint8_t(200), std::uint8_t(60)});
        }
    struct Case {
        bool coloured;
        // The colour expected on screen. The second row is the default used when the model brings
        // no colours.
        int r, g, b;
    } cases[] = {{true, 20, 200, 60}, {false, 199, 209, 219}};
    for (const Case& c : cases) {
        PlyModel m;
        m.vertices = v;
        if (c.coloured) m.colors = rgb;
        m.kind = "point_cloud";
        // Removes the cloud of the case before. Otherwise there would be two actors, and the old
        // points would mix with the new ones at the same places.
        view->_clear_scene();
        view->_build_model_actors(m, base / "cloud.ply");
        ASSERT_EQ(view->mesh_actors.size(), 1u);
        EXPECT_FLOAT_EQ(view->mesh_actors[0]->GetProperty()->GetPointSize(), 2.2f);
        EXPECT_TRUE(view->texture_refs.empty());
        view->reset_view();
        const QImage img = frame();
        int matching = 0, total = 0;
        // Samples the middle third of the picture in both directions, every third pixel. An 800 x
        // 600 image gives 89 x 67 = 5963 samples, and more than 1987 of them must match. The share
        // is kept low because gaps between the points show the background.
        for (int y = img.height() / 3; y < 2 * img.height() / 3; y += 3)
            for (int x = img.width() / 3; x < 2 * img.width() / 3; x += 3) {
                ++total;
                if (near_colour(img.pixelColor(x, y), c.r, c.g, c.b, 6)) ++matching;
            }
        EXPECT_GT(matching, total / 3) << c.coloured;
    }
}

TEST_F(ViewTest, MeshWithoutDrawableTextureFallsBackToPointCloud) {
    std::vector<float> v;
    std::vector<Face> f;
    // No face here can be drawn: the first square has texture -1 and the second a number without
    // an image. The listed a.png does not help, as no face uses texture 0 and the file is not
    // written.
    add_square(v, f, 0, 0, 10, 10, 0, -1);
    add_square(v, f, 0, 0, 10, 10, 1, 3);  // texture 3: no image anywhere
    PlyModel m = mesh_model(v, f, {"a.png"});
    // The size fits because both arrays hold three values per vertex: 8 vertices give 24
    // coordinates and 24 colour bytes.
    m.colors = std::vector<std::uint8_t>(v.size(), 7);
    view->_build_model_actors(m, base / "scan.ply");
    ASSERT_EQ(view->mesh_actors.size(), 1u);
    EXPECT_TRUE(view->texture_refs.empty());
    EXPECT_EQ(view->mesh_actors[0]->GetMapper()->GetColorMode(), VTK_COLOR_MODE_DIRECT_SCALARS);
    // The cloud takes all vertices of the model, 4 + 4 = 8, whatever faces they belong to.
    EXPECT_EQ(view->mesh_actors[0]->GetMapper()->GetInput()->GetNumberOfPoints(), 8);
}

TEST_F(ViewTest, OverlayAppearanceFilterAndModes) {
    const JsonPtr project = json(kProject);
    view->load(project, std::nullopt, nullptr);
    // Reads the RGBA colour of each cell, four bytes per tuple. If the actor has no byte scalars
    // on its cells, the result is an empty list, which then fails the comparison instead of
    // crashing.
    auto colours_of = [&](vtkActor* a) {
        auto* arr = vtkUnsignedCharArray::SafeDownCast(a->GetMapper()->GetInput()->GetCellData()->GetScalars());
        std::vector<std::array<int, 4>> out;
        for (vtkIdType i = 0; arr && i < arr->GetNumberOfTuples(); ++i)
            out.push_back({arr->GetValue(i * 4), arr->GetValue(i * 4 + 1), arr->GetValue(i * 4 + 2), arr->GetValue(i * 4 + 3)});
        return out;
    };
    // Lists the panels behind an actor in cell order. That order matters, because a pick yields a
    // cell number that has to lead back to the right panel. An actor missing from the map makes
    // at() throw.
    auto ids_of = [&](vtkActor* a) {
        std::vector<std::string> ids;
        for (const JsonPtr& p : view->panel_actor_map.at(a)) ids.push_back(panel_id_text(*p));
        return ids;
    };

    view->set_mode("P0–P4");
    // A and B have outlines; C has none; D's outline has a point of two values.
    ASSERT_EQ(view->panel_actors.size(), 1u);
    vtkActor* merged = view->panel_actors[0];
    EXPECT_EQ(ids_of(merged), (std::vector<std::string>{"A", "B"}));
    // The fourth value is the opacity in bytes: 0.22 x 255 = 56.1 gives 56, and 0.04 x 255 = 10.2
    // gives 10. One actor can show panels of different opacity only because the alpha sits in the
    // cell colours and not in the actor's property.
    const std::vector<std::array<int, 4>> expected{{217, 26, 26, 56}, {51, 179, 255, 10}};  // P4 at 0.22, P1 at 0.04
    EXPECT_EQ(colours_of(merged), expected);
    EXPECT_TRUE(merged->GetProperty()->GetEdgeVisibility());
    EXPECT_FLOAT_EQ(merged->GetProperty()->GetLineWidth(), 2.0f);
    EXPECT_EQ(merged->GetMapper()->GetColorMode(), VTK_COLOR_MODE_DIRECT_SCALARS);
    EXPECT_EQ(merged->GetMapper()->GetScalarMode(), VTK_SCALAR_MODE_USE_CELL_DATA);
    EXPECT_EQ(merged->GetMapper()->GetInput()->GetNumberOfCells(), 2);
    EXPECT_EQ(merged->GetMapper()->GetInput()->GetCell(0)->GetNumberOfPoints(), 4);

    // The layer mode changes nothing.
    for (const char* m : {"Defekty", "Serwis", "Termika", "IR + obrysy"}) {
        view->set_mode(QString::fromUtf8(m));
        ASSERT_EQ(view->panel_actors.size(), 1u);
        EXPECT_EQ(colours_of(view->panel_actors[0]), expected) << m;
    }
    EXPECT_EQ(view->mode, "IR + obrysy");

    // The selected panel: white, 0.42, width 5, drawn whether defective or not.
    for (const char* id : {"A", "B"}) {
        view->set_selected_panel(id);
        ASSERT_EQ(view->panel_actors.size(), 2u) << id;
        vtkActor* sel = view->panel_actors[1];
        EXPECT_EQ(ids_of(sel), std::vector<std::string>{id});
        double rgb[3];
        sel->GetProperty()->GetColor(rgb);
        EXPECT_EQ(std::vector<double>(rgb, rgb + 3), std::vector<double>({1.0, 1.0, 1.0}));
        EXPECT_DOUBLE_EQ(sel->GetProperty()->GetOpacity(), 0.42);
        EXPECT_FLOAT_EQ(sel->GetProperty()->GetLineWidth(), 5.0f);
        EXPECT_TRUE(sel->GetProperty()->GetEdgeVisibility());
        EXPECT_EQ(ids_of(view->panel_actors[0]).size(), 1u);
    }

    // Filter on: the non-defective B disappears, also when selected.
    view->set_defects_only(true);
    ASSERT_EQ(view->panel_actors.size(), 1u);
    EXPECT_EQ(ids_of(view->panel_actors[0]), std::vector<std::string>{"A"});
    view->set_defects_only(false);
    EXPECT_EQ(view->panel_actors.size(), 2u);

    // An id that no panel has: nothing white, the previous markers stay.
    vtkActor* sphere = view->selected_sphere_actor;
    view->set_selected_panel("nope");
    ASSERT_EQ(view->panel_actors.size(), 1u);
    EXPECT_EQ(ids_of(view->panel_actors[0]), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(view->selected_sphere_actor.get(), sphere);
    EXPECT_TRUE(view->info_overlay->isVisible());
}

TEST_F(ViewTest, MarkersOfTheSelectedPanel) {
    const JsonPtr project = json(R"({"panels":[
      {"panel_id":"sq","polygon_3d":[[0,0,0],[2,0,0],[2,2,0],[0,2,0],[0,0,0]]},
      {"panel_id":"two","coordinate_3d":[5,5,5],"polygon_3d":[[0,0,0],[0,3,0]]},
      {"panel_id":"twonocentre","polygon_3d":[[0,0,0],[0,3,0]]}]})");
    view->load(project, std::nullopt, nullptr);

    view->set_selected_panel("sq");
    ASSERT_TRUE(view->selected_outline_actor);
    auto* loop = vtkPolyData::SafeDownCast(view->selected_outline_actor->GetMapper()->GetInput());
    ASSERT_NE(loop, nullptr);
    // Five points give five segments. This outline repeats its first point at the end, so the
    // closing segment has no length; it is counted all the same.
    EXPECT_EQ(loop->GetNumberOfLines(), 5);  // closed: the last point back to the first
    double rgb[3];
    vtkProperty* op = view->selected_outline_actor->GetProperty();
    op->GetColor(rgb);
    EXPECT_EQ(std::vector<double>(rgb, rgb + 3), std::vector<double>({1.0, 1.0, 1.0}));
    EXPECT_FLOAT_EQ(op->GetLineWidth(), 5.0f);
    EXPECT_DOUBLE_EQ(op->GetOpacity(), 1.0);
    EXPECT_FALSE(op->GetLighting());

    ASSERT_TRUE(view->selected_sphere_actor);
    auto* sphere = vtkSphereSource::SafeDownCast(view->selected_sphere_actor->GetMapper()->GetInputAlgorithm());
    ASSERT_NE(sphere, nullptr);
    // The radius is 0.42 times the longer side of the outline: 0.42 x 2 = 0.84. The panel without
    // coordinate_3d gets the mean of its listed points as centre, and the repeated corner counts
    // twice: (0 + 2 + 2 + 0 + 0) / 5 = 0.8, not 1.
    EXPECT_NEAR(sphere->GetRadius(), 0.84, 1e-12);
    double c[3];
    sphere->GetCenter(c);
    EXPECT_NEAR(c[0], 0.8, 1e-12);
    EXPECT_NEAR(c[1], 0.8, 1e-12);
    EXPECT_NEAR(c[2], 0.0, 1e-12);
    EXPECT_EQ(sphere->GetThetaResolution(), 32);
    EXPECT_EQ(sphere->GetPhiResolution(), 24);
    vtkProperty* sp = view->selected_sphere_actor->GetProperty();
    sp->GetDiffuseColor(rgb);
    EXPECT_EQ(std::vector<double>(rgb, rgb + 3), std::vector<double>({1.0, 0.82, 0.05}));
    EXPECT_DOUBLE_EQ(sp->GetOpacity(), 0.58);
    EXPECT_DOUBLE_EQ(sp->GetAmbient(), 0.75);
    EXPECT_DOUBLE_EQ(sp->GetDiffuse(), 0.25);
    EXPECT_DOUBLE_EQ(sp->GetSpecular(), 0.15);

    // Two points: no overlay and no outline, a sphere only with coordinate_3d.
    view->set_selected_panel("two");
    EXPECT_FALSE(view->selected_outline_actor);
    ASSERT_TRUE(view->selected_sphere_actor);
    sphere = vtkSphereSource::SafeDownCast(view->selected_sphere_actor->GetMapper()->GetInputAlgorithm());
    // The outline spans 0 in x and 3 in y, so the longer side is 3. Two points are enough for the
    // size, but the centre comes from coordinate_3d, not from their mean.
    EXPECT_NEAR(sphere->GetRadius(), 0.42 * 3, 1e-12);
    sphere->GetCenter(c);
    EXPECT_EQ(std::vector<double>(c, c + 3), std::vector<double>({5, 5, 5}));
    view->set_selected_panel("twonocentre");
    EXPECT_FALSE(view->selected_sphere_actor);
    EXPECT_FALSE(view->selected_outline_actor);
    EXPECT_TRUE(view->panel_actors.size() <= 1u);
    // Only one marker of each kind is ever in the scene.
    view->set_selected_panel("sq");
    view->set_selected_panel("sq");
    // Counts the two current markers and any other actor fed by a sphere source. A sphere left
    // behind by the first of the two selections would make this 3.
    int in_scene = 0;
    vtkActorCollection* actors = view->renderer->GetActors();
    actors->InitTraversal();
    while (vtkActor* a = actors->GetNextActor())
        if (a == view->selected_sphere_actor.get() || a == view->selected_outline_actor.get() ||
            vtkSphereSource::SafeDownCast(a->GetMapper()->GetInputAlgorithm()))
            ++in_scene;
    EXPECT_EQ(in_scene, 2);
}

// A view shown for the first time (a page of the window that was not shown
// before) lays its render widget out before the label of a selection made
// while it was hidden is placed.
TEST(ViewFirstShow, LabelOfAnEarlierSelectionSitsAtTheTopRight) {
    // Declared before the window, so the flag is restored only after the window and the view
    // inside it are gone.
    WithVtk with_vtk;
    QWidget window;
    // The stacked layout shows one page at a time, and the first one added is current. The view
    // therefore stays hidden until setCurrentWidget. The layout hands the pages to the window as
    // children, which deletes them.
    auto* pages = new QStackedLayout(&window);
    pages->setContentsMargins(0, 0, 0, 0);
    auto* map_page = new QWidget;
    auto* view = new Model3DView;
    pages->addWidget(map_page);
    pages->addWidget(view);
    window.resize(520, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->load(json(kProject), std::nullopt, nullptr);
    // The selection is made on a page that has not been laid out yet, so a label position worked
    // out at this moment would use a wrong width. The checks below need the position for the final
    // width of 520.
    view->set_selected_panel("A");
    pages->setCurrentWidget(view);
    QCoreApplication::processEvents();
    QLabel* label = view->info_overlay;
    ASSERT_TRUE(label && label->isVisible());
    ASSERT_EQ(view->vtk_widget->width(), 520);
    EXPECT_EQ(label->x(), 520 - label->width() - 14);
    EXPECT_EQ(label->y(), 14);
}

TEST_F(ViewTest, InfoLabelPlacementResizeAndHiding) {
    const JsonPtr project = json(kProject);
    view->load(project, std::nullopt, nullptr);
    view->set_selected_panel("A");
    QLabel* label = view->info_overlay;
    ASSERT_TRUE(label->isVisible());
    // Three lines: the panel id, then priority and defect, then table, row and column.
    EXPECT_EQ(label->text(), "A\nP4 | HOTSPOT\nT1 / R1 / C2");
    EXPECT_EQ(label->y(), 14);
    EXPECT_EQ(label->x(), view->vtk_widget->width() - label->width() - 14);
    EXPECT_GE(label->width(), 220);

    // The label follows the right edge with a gap of 14 pixels. processEvents lets the layout and
    // the resize events run before the position is read.
    view->resize(500, 400);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->vtk_widget->width(), 500);
    EXPECT_EQ(label->x(), 500 - label->width() - 14);
    view->resize(200, 300);  // narrower than the label: never closer than 14 to the left edge
    QCoreApplication::processEvents();
    // The plain formula gives at most 200 - 220 - 14 = -34 for a label at least 220 wide, so the
    // lower limit of 14 takes over.
    EXPECT_EQ(label->x(), 14);
    view->resize(800, 600);
    QCoreApplication::processEvents();

    // A selection made while the view is hidden (the map page is shown) is
    // placed at the top right once the view is shown at its new size.
    view->hide();
    view->set_selected_panel("A");
    view->resize(700, 500);
    view->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->x(), 700 - label->width() - 14);
    EXPECT_EQ(label->y(), 14);

    for (unsigned long ev : {vtkCommand::MouseWheelForwardEvent, vtkCommand::MouseWheelBackwardEvent,
                             vtkCommand::MiddleButtonPressEvent, vtkCommand::RightButtonPressEvent,
                             vtkCommand::StartInteractionEvent}) {
        // Selecting again shows the label that the round before has hidden. Each event must hide
        // only the label: the markers and the selected id stay.
        view->set_selected_panel("A");
        ASSERT_TRUE(label->isVisible());
        view->interactor->SetEventInformation(5, 5);
        view->interactor->InvokeEvent(ev, nullptr);
        EXPECT_FALSE(label->isVisible()) << ev;
        EXPECT_TRUE(view->selected_sphere_actor);
        EXPECT_TRUE(view->selected_outline_actor);
        EXPECT_EQ(view->selected_panel_id, QString("A"));
        // The releases end a pan or zoom that the press may have started in the camera style.
        // Without them that state would carry over into the next round.
        view->interactor->InvokeEvent(vtkCommand::MiddleButtonReleaseEvent, nullptr);
        view->interactor->InvokeEvent(vtkCommand::RightButtonReleaseEvent, nullptr);
    }
    // A real wheel turn on the widget hides it too.
    view->set_selected_panel("A");
    // An angle of 120 is one notch of a usual wheel, as Qt counts in eighths of a degree. This
    // goes through the widget's own event handling, which the events invoked on the interactor
    // above bypass.
    QWheelEvent wheel(QPointF(100, 100), view->vtk_widget->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->vtk_widget, &wheel);
    EXPECT_FALSE(label->isVisible());
}

TEST_F(ViewTest, PickingOverlaysModelMarkersAndBackground) {
    write_image(base / "m" / "ground.png", QColor(90, 90, 90));
    // Loading with neither folder nor manifest sets the panels and no model. The mesh is then
    // added directly, and the overlays have to be built by hand, since a load without a model
    // draws none.
    view->load(json(kProject), std::nullopt, nullptr);
    view->_build_model_actors(ground_model(), base / "m" / "scan.ply");
    view->_rebuild_panel_overlays();
    view->reset_view();
    frame();

    std::vector<std::string> clicked;
    QObject::connect(view.get(), &Model3DView::panelClicked,
                     [&](const JsonPtr& p) { clicked.push_back(panel_id_text(*p)); });

    // On B's overlay.
    auto d = display_of(7, 7, 0.01);
    vtk_click(d[0], d[1]);
    ASSERT_EQ(clicked, std::vector<std::string>{"B"});
    EXPECT_EQ(view->selected_panel_id, QString("B"));
    EXPECT_TRUE(view->info_overlay->isVisible());
    ASSERT_EQ(view->panel_actors.size(), 2u);
    EXPECT_EQ(panel_id_text(*view->panel_actor_map.at(view->panel_actors[1]).at(0)), "B");

    // On the model, nearest to C's centre (C has no overlay).
    d = display_of(9, 1, 0);
    ASSERT_TRUE(view->mesh_actor_set.count(prop_under(d[0], d[1])));
    vtk_click(d[0], d[1]);
    ASSERT_EQ(clicked.size(), 2u);
    EXPECT_EQ(clicked[1], "C");
    EXPECT_EQ(view->selected_panel_id, QString("C"));

    // With the filter on, a click on the model near B selects the hidden B.
    view->set_defects_only(true);
    // From (7, 9) the centre of B is 2 away and that of C more than 7. The filter hides B's
    // overlay but does not take it out of this search, so B gets its markers while the only
    // overlay actor is still the one with A.
    d = display_of(7, 9, 0);
    vtk_click(d[0], d[1]);
    ASSERT_EQ(clicked.size(), 3u);
    EXPECT_EQ(clicked[2], "B");
    EXPECT_TRUE(view->selected_sphere_actor);
    EXPECT_EQ(view->panel_actors.size(), 1u);
    view->set_defects_only(false);

    // On the sphere marker, on the outline marker, on the background: nothing.
    view->set_selected_panel("A");
    // Renders once more so that the new markers are drawn before they are picked.
    frame();
    // A's marker has its centre at (2, 2, 0.01) and a radius of 0.42 x 2 = 0.84, so this point
    // lies inside the sphere, and the ray through it meets the sphere.
    d = display_of(2, 2, 0.5);
    ASSERT_EQ(prop_under(d[0], d[1]), view->selected_sphere_actor.get());
    vtk_click(d[0], d[1]);
    bool outline_hit = false;
    // Walks along three sides of A's outline, x or y from 1 to 3 in steps of 0.1, until the picker
    // reports the outline marker. No fixed point is used, because the sphere or the overlay may be
    // hit first at some places.
    for (double t = 0.0; t <= 1.0 && !outline_hit; t += 0.05) {
        for (const auto& [x, y] : std::vector<std::pair<double, double>>{{1 + 2 * t, 1}, {3, 1 + 2 * t}, {1, 1 + 2 * t}}) {
            d = display_of(x, y, 0.01);
            if (prop_under(d[0], d[1]) == view->selected_outline_actor.get()) {
                outline_hit = true;
                vtk_click(d[0], d[1]);
                break;
            }
        }
    }
    EXPECT_TRUE(outline_hit);
    ASSERT_EQ(prop_under(3, 3), nullptr);
    vtk_click(3, 3);
    // Still the three clicks from before: a hit on a marker or on the background emits nothing,
    // and set_selected_panel does not emit either.
    EXPECT_EQ(clicked.size(), 3u);
    EXPECT_EQ(view->selected_panel_id, QString("A"));
}

TEST_F(ViewTest, RealMouseClickOnTheWidget) {
    write_image(base / "m" / "ground.png", QColor(90, 90, 90));
    view->load(json(kProject), std::nullopt, nullptr);
    view->_build_model_actors(ground_model(), base / "m" / "scan.ply");
    view->_rebuild_panel_overlays();
    view->reset_view();
    frame();
    QSignalSpy spy(view.get(), &Model3DView::panelClicked);
    const auto d = display_of(2, 2, 0.01);
    // VTK positions are device pixels counted from the bottom, Qt mouse positions are logical
    // pixels counted from the top. So the row is flipped first and then divided by the pixel
    // ratio: height 600, ratio 1 and VTK row 250 give Qt row 349.
    const double dpr = view->vtk_widget->devicePixelRatioF();
    const int h = view->vtk_widget->device_size().height();
    const QPoint qt_pos(int(std::lround(d[0] / dpr)), int(std::lround((h - 1 - d[1]) / dpr)));
    // The press leaves everything to the camera style; the release picks.
    QTest::mousePress(view->vtk_widget, Qt::LeftButton, {}, qt_pos);
    auto* style = vtkInteractorStyleTrackballCamera::SafeDownCast(view->interactor->GetInteractorStyle());
    EXPECT_EQ(style->GetState(), VTKIS_ROTATE);
    EXPECT_EQ(spy.count(), 0);
    QTest::mouseRelease(view->vtk_widget, Qt::LeftButton, {}, qt_pos);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(panel_id_text(*spy.at(0).at(0).value<JsonPtr>()), "A");
    EXPECT_EQ(style->GetState(), VTKIS_NONE);
    EXPECT_TRUE(view->info_overlay->isVisible());
    // A press on the background starts a turn, which hides it.
    QTest::mousePress(view->vtk_widget, Qt::LeftButton, {}, QPoint(3, 3));
    // The same press both starts the turn and hides the label. The release that follows hits no
    // panel, so the count stays at 1 and the markers remain.
    EXPECT_EQ(style->GetState(), VTKIS_ROTATE);
    EXPECT_FALSE(view->info_overlay->isVisible());
    QTest::mouseRelease(view->vtk_widget, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(view->selected_sphere_actor);
}

TEST_F(ViewTest, ADragFromAnOverlayKeepsTheSelectionAClickSelects) {
    view->load(json(kProject), std::nullopt, nullptr);
    view->_rebuild_panel_overlays();
    view->reset_view();
    frame();
    view->set_selected_panel("B");
    const auto d = display_of(2, 2, 0.01);  // over the overlay of A
    const double dpr = view->vtk_widget->devicePixelRatioF();
    const int h = view->vtk_widget->device_size().height();
    const QPoint on_a(int(std::lround(d[0] / dpr)), int(std::lround((h - 1 - d[1]) / dpr)));
    // The limit comes from Qt's setting and not from a fixed number, so the moves below stay on
    // the intended side of it wherever the test runs.
    const int drag = QApplication::startDragDistance();
    struct Case {
        const char* what;
        // The second case ends where it began and must still count as a drag, so the path matters
        // and not just the last position. The third has a sum of dx and dy of exactly the limit:
        // for 10 it moves (5, 5), about 7.1 in a straight line. It shows that the sum is measured
        // and that the limit itself is already a drag.
        std::vector<QPoint> moves;  // pointer moves with the button held, then the release at the last
        bool selects;
    } cases[] = {
        {"drag to the right", {on_a + QPoint(drag, 0), on_a + QPoint(4 * drag, 0)}, false},
        {"drag that comes back to the press", {on_a + QPoint(0, 3 * drag), on_a}, false},
        {"drag by exactly the drag distance", {on_a + QPoint(drag / 2, drag - drag / 2)}, false},
        {"click with a small tremor", {on_a + QPoint(1, 1)}, true},
        {"click without a move", {on_a}, true},
    };
    for (const Case& c : cases) {
        // Starts every case with B selected, so that a selection of A can only come from this
        // case's click.
        view->set_selected_panel("B");
        QSignalSpy spy(view.get(), &Model3DView::panelClicked);
        QTest::mousePress(view->vtk_widget, Qt::LeftButton, {}, on_a);
        for (const QPoint& p : c.moves) QTest::mouseMove(view->vtk_widget, p);
        QTest::mouseRelease(view->vtk_widget, Qt::LeftButton, {}, c.moves.back());
        EXPECT_EQ(spy.count(), c.selects ? 1 : 0) << c.what;
        EXPECT_EQ(view->selected_panel_id, QString(c.selects ? "A" : "B")) << c.what;
        // The drags have turned the camera, and on_a was computed just once, before the loop.
        // Going back to the default view puts A under that point again.
        view->reset_view();
    }
}

TEST_F(ViewTest, FocusMovesTheCameraInParallel) {
    view->load(json(R"({"panels":[
      {"panel_id":"a","coordinate_3d":[4,5,6]},
      {"panel_id":"b","polygon_3d":[[0,0,0],[1,0,0],[1,1,0]]},
      {"panel_id":"c","coordinate_3d":["x",1,2]}]})"),
               std::nullopt, nullptr);
    vtkCamera* cam = view->renderer->GetActiveCamera();
    cam->SetPosition(10, 0, 0);
    cam->SetFocalPoint(0, 0, 0);
    cam->SetViewUp(0, 0, 1);
    // Position, focal point and view-up in one array of nine numbers, so that one comparison
    // covers the whole camera pose.
    auto state = [&] {
        std::array<double, 9> s{};
        cam->GetPosition(s.data());
        cam->GetFocalPoint(s.data() + 3);
        cam->GetViewUp(s.data() + 6);
        return s;
    };
    // None of these gives a point to focus on: b has just an outline, c has a text among its
    // coordinates, and the last id belongs to no panel. The camera must stay exactly where it was.
    for (const char* id : {"b", "c", "missing"}) {
        const auto before = state();
        view->set_selected_panel(id);
        view->focus_selected_panel();
        EXPECT_EQ(state(), before) << id;
    }
    // The focal point goes from the origin to (4, 5, 6), and the position moves by the same step:
    // (10, 0, 0) becomes (14, 5, 6). Direction, distance and view-up are unchanged.
    view->set_selected_panel("a");
    view->focus_selected_panel();
    const auto after = state();
    EXPECT_EQ(std::vector<double>(after.begin(), after.end()),
              std::vector<double>({14, 5, 6, 4, 5, 6, 0, 0, 1}));
}

TEST_F(ViewTest, ResetViewFramesTheSceneFromTheDefaultAngle) {
    write_image(base / "ground.png", QColor(90, 90, 90));
    view->_build_model_actors(ground_model(), base / "scan.ply");
    vtkCamera* cam = view->renderer->GetActiveCamera();
    // Whatever the camera did before (a turn, a focus, an earlier reset).
    cam->Azimuth(70);
    cam->Elevation(-40);
    view->reset_view();
    view->reset_view();
    view->fit_model();
    double fp[3], pos[3];
    cam->GetFocalPoint(fp);
    cam->GetPosition(pos);
    EXPECT_NEAR(fp[0], 5, 1e-9);
    EXPECT_NEAR(fp[1], 5, 1e-9);
    // The vector from the focal point to the camera. For a turn of 35° and a rise of 28° its
    // direction is (sin 35 cos 28, sin 28, cos 35 cos 28), about (0.51, 0.47, 0.72). So the
    // arcsine of y gives the rise back, and atan2 of x and z the turn.
    const double dx = pos[0] - fp[0], dy = pos[1] - fp[1], dz = pos[2] - fp[2];
    const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Looking down from +z, turned 35° about the view-up, then raised 28°.
    EXPECT_NEAR(std::asin(dy / dist) * 180 / M_PI, 28.0, 1e-6);
    EXPECT_NEAR(std::atan2(dx, dz) * 180 / M_PI, 35.0, 1e-6);
    // The view-up is perpendicular to the line of sight, so their dot product is zero.
    EXPECT_NEAR(cam->GetViewUp()[0] * dx + cam->GetViewUp()[1] * dy + cam->GetViewUp()[2] * dz, 0.0, 1e-9);
}

// --- Loading models from the working directory -----------------------------------

TEST_F(ViewTest, LoadHandlesMissingOutsideAndForeignModels) {
    test::ModalWatcher watcher;
    write_image(base / "model" / "ground.png", QColor(90, 90, 90));
    write_file(base / "model" / "scan.PLY", ply_bytes(ground_model()));
    write_file(base / "model" / "scan.obj", "o x\n");
    // Two files without an extension in the sense of std::filesystem: a plain name, and a name
    // that is nothing but a dot and letters, whose extension is empty as well. Both must be
    // reported as having none.
    write_file(base / "model" / "scan", "x");
    write_file(base / "model" / ".ply", "x");
    write_file(base / "outside.ply", ply_bytes(ground_model()));
    const JsonPtr project = json(kProject);
    // Pastes the argument in as raw JSON, so a text needs its own quotes. That is what lets the
    // last check pass the number 5.
    auto manifest = [](const std::string& model) { return json(R"({"model3d":)" + model + "}"); };

    struct Case {
        std::string model;  // JSON value of model3d
        bool with_base;
        std::size_t mesh_actors;
        QString box;  // expected box text, or empty for none
    } cases[] = {
        {R"("model/scan.PLY")", true, 1, ""},
        {R"("")", true, 0, ""},
        {R"("model/scan.PLY")", false, 0, ""},
        {R"("model/scan.PLY")", true, 1, ""},
        {R"("model/missing.ply")", true, 0, ""},
        {R"("model/../../outside.ply")", true, 0, ""},
        {R"("/etc/passwd.ply")", true, 0, ""},
        {R"("model/scan.obj")", true, 0,
         QString::fromUtf8("Viewer 0.4.0 wczytuje obecnie rzeczywiste modele fotogrametryczne PLY.\n"
                           "Plik w paczce ma format: .obj")},
        {R"("model/scan")", true, 0,
         QString::fromUtf8("Viewer 0.4.0 wczytuje obecnie rzeczywiste modele fotogrametryczne PLY.\n"
                           "Plik w paczce ma format: brak rozszerzenia")},
        {R"("model/.ply")", true, 0,
         QString::fromUtf8("Viewer 0.4.0 wczytuje obecnie rzeczywiste modele fotogrametryczne PLY.\n"
                           "Plik w paczce ma format: brak rozszerzenia")},
    };
    for (const Case& c : cases) {
        watcher.clear();
        // All cases load into the same view, so each one also tests that the load clears what the
        // case before has left. The good model comes a second time after two loads without a mesh,
        // to show that the view recovers.
        view->load(project, c.with_base ? std::optional<fs::path>(base) : std::nullopt, manifest(c.model));
        // Runs the event loop for a moment, so that a message box opened from a later event is
        // recorded before the watcher is read.
        QTest::qWait(60);
        EXPECT_EQ(view->mesh_actors.size(), c.mesh_actors) << c.model;
        if (c.box.isEmpty()) {
            EXPECT_TRUE(watcher.seen().isEmpty()) << c.model;
        } else {
            ASSERT_EQ(watcher.seen().size(), 1) << c.model;
            EXPECT_EQ(watcher.seen()[0].title, "Model 3D");
            EXPECT_EQ(watcher.seen()[0].text, c.box);
            EXPECT_EQ(watcher.seen()[0].icon, int(QMessageBox::Information));
        }
        if (c.mesh_actors) {
            // The overlays are drawn with the model and the camera is reset.
            EXPECT_EQ(view->panel_actors.size(), 1u);
            EXPECT_EQ(view->texture_refs.size(), 1u);
        } else {
            // The project has drawable panels, but without a mesh the load draws no overlays for
            // them either.
            EXPECT_TRUE(view->panel_actors.empty());
            EXPECT_TRUE(view->texture_refs.empty());
        }
    }
    // A model3d that is not a text fails the load itself.
    EXPECT_THROW(view->load(project, base, manifest("5")), std::exception);
}

TEST_F(ViewTest, LoadFailuresShowTheWarningAndLeaveAnEmptyScene) {
    test::ModalWatcher watcher;
    write_image(base / "ground.png", QColor(90, 90, 90));
    write_file(base / "good.ply", ply_bytes(ground_model()));
    PlyModel bad = ground_model();
    // Position 5 is the last corner of the second triangle, and the model has vertices 0..3. Faces
    // are counted from 0, hence face 1 and vertex 9 in the expected message.
    bad.faces->vertex_indices[5] = 9;
    write_file(base / "bad_index.ply", ply_bytes(bad));
    write_file(base / "broken.ply", "not a ply at all");
    const JsonPtr project = json(kProject);

    struct Case {
        const char* file;
        const char* description_start;
    } cases[] = {
        {"bad_index.ply", "Ściana 1 wskazuje wierzchołek 9"},
        {"broken.ply", "Nieprawidłowy PLY — brak end_header."},
    };
    for (const Case& c : cases) {
        // A good model and a selection come first, so that the failing load has a mesh, overlays,
        // markers and a label to remove. An empty scene at the end would otherwise prove nothing.
        view->load(project, base, json(R"({"model3d":"good.ply"})"));
        view->set_selected_panel("A");
        ASSERT_EQ(view->mesh_actors.size(), 1u);
        watcher.clear();
        view->load(project, base, json(std::string(R"({"model3d":")") + c.file + "\"}"));
        QTest::qWait(60);
        ASSERT_EQ(watcher.seen().size(), 1) << c.file;
        EXPECT_EQ(watcher.seen()[0].title, "Model 3D");
        EXPECT_EQ(watcher.seen()[0].icon, int(QMessageBox::Warning));
        const QString prefix = QString::fromUtf8("Nie udało się wczytać rzeczywistego modelu 3D:\n\n");
        // Only the start is compared; the description may go on after it.
        EXPECT_TRUE(watcher.seen()[0].text.startsWith(prefix + QString::fromUtf8(c.description_start)))
            << watcher.seen()[0].text.toStdString();
        EXPECT_TRUE(view->mesh_actors.empty());
        EXPECT_TRUE(view->panel_actors.empty());
        EXPECT_FALSE(view->selected_sphere_actor);
        EXPECT_FALSE(view->info_overlay->isVisible());
        EXPECT_EQ(view->selected_panel_id, QString("A"));  // kept across loads
        // Nothing of the failed model stays in the renderer.
        EXPECT_EQ(view->renderer->GetActors()->GetNumberOfItems(), 0);
    }
}

TEST_F(ViewTest, TranslucentOverlaysOverTheTexturedMesh) {
    write_image(base / "ground.png", QColor(40, 40, 40));
    view->load(json(kProject), std::nullopt, nullptr);
    view->_build_model_actors(ground_model(), base / "scan.ply");
    view->set_selected_panel("B");
    view->reset_view();
    const QImage img = frame();
    // This point lies under none of the panels, so it gives the plain texture colour that the two
    // others are measured against.
    const QColor bare = pixel_at_world(img, 5, 1.5, 0);
    const QColor defect = pixel_at_world(img, 1.5, 1.5, 0.01);  // A: red at 0.22 (edge-free spot)
    const QColor selected = pixel_at_world(img, 6.5, 6.5, 0.01);  // B: white at 0.42
    EXPECT_TRUE(near_colour(bare, 40, 40, 40, 3)) << bare.name().toStdString();
    // Plain blending of red 217 at 0.22 over 40 gives about 0.22 x 217 + 0.78 x 40 = 79, well
    // above the limit of 55. The limit leaves room for shading.
    EXPECT_GT(defect.red(), bare.red() + 15) << defect.name().toStdString();
    EXPECT_LT(defect.green(), defect.red());
    EXPECT_GT(selected.lightness(), bare.lightness() + 40) << selected.name().toStdString();
    // Translucent: the mesh still shows through the white overlay.
    EXPECT_LT(selected.lightness(), 200);
}

TEST_F(ViewTest, ASelectionDrawsOnce) {
    view->load(json(kProject), std::nullopt, nullptr);
    view->set_mode(QString::fromUtf8("P0–P4"));
    view->reset_view();
    int renders = 0;
    // The render window sends StartEvent at the beginning of every render, so the counter sees
    // each drawing, whichever method asked for it.
    const unsigned long tag = observe(view->vtk_widget->render_window(), vtkCommand::StartEvent,
                                      [&renders](vtkObject*, unsigned long, void*) { ++renders; });
    // The main window answers a pick by selecting the same panel again.
    QObject::connect(view.get(), &Model3DView::panelClicked,
                     [&](const JsonPtr& p) { view->set_selected_panel(QString::fromStdString(panel_id_text(*p))); });
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"set_selected_panel", [&] { view->set_selected_panel("B"); }},
        {"set_mode", [&] { view->set_mode("Serwis"); }},
        {"set_defects_only", [&] { view->set_defects_only(false); }},
        {"pick", [&] {
             // The position is computed when the case runs, with the camera as it is then.
             const auto d = display_of(2, 2, 0.01);
             vtk_click(d[0], d[1]);
         }},
    };
    for (const Case& c : cases) {
        renders = 0;
        c.run();
        EXPECT_EQ(renders, 1) << c.what;
    }
    EXPECT_EQ(view->selected_panel_id, QString("A"));
    // The callback refers to the local counter, while the view lives on until TearDown. A render
    // after this function has returned would write to a variable that is gone.
    view->vtk_widget->render_window()->RemoveObserver(tag);
}

TEST_F(ViewTest, AnOutlineOfMillionsOfPointsIsMalformedForItsPanelOnly) {
    std::string project = R"({"panels":[{"panel_id":"A","priority":"P4","defect":"X",
        "polygon_3d":[[1,1,0],[3,1,0],[3,3,0],[1,3,0]]},{"panel_id":"HUGE","priority":"P4","defect":"X",
        "polygon_3d":[)";
    // Each point takes 8 characters with its comma, so the string grows to its full size of about
    // 16 MB in one allocation. The 16 extra ones hold the closing brackets.
    project.reserve(project.size() + 2'000'000 * 8 + 16);
    for (int i = 0; i < 2'000'000; ++i) project += (i % 2) ? "[5,6,0]," : "[4,4,0],";
    // Overwrites the comma after the last point with the bracket that closes the outline.
    project.back() = ']';
    project += "}]}";
    view->load(json(project), std::nullopt, nullptr);
    view->_rebuild_panel_overlays();
    // The huge outline is dropped on its own: A, which comes from the same project, still has its
    // overlay, and the actor maps to A alone.
    ASSERT_EQ(view->panel_actors.size(), 1u);
    const auto& cells = view->panel_actor_map.at(view->panel_actors[0].get());
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(panel_id_text(*cells[0]), "A");
    // Selected, it gets neither an outline marker nor a sphere (no centre).
    view->set_selected_panel("HUGE");
    EXPECT_FALSE(view->selected_outline_actor);
    EXPECT_FALSE(view->selected_sphere_actor);
    EXPECT_TRUE(view->info_overlay->isVisible());
}

TEST_F(ViewTest, OverlaysAreRebuiltOnlyWhenWhatTheyShowChangesAndThePageIsShown) {
    view->load(json(kProject), std::nullopt, nullptr);
    view->set_mode(QString::fromUtf8("P0–P4"));
    view->set_selected_panel("A");
    // Returns the id of the panel drawn as selected, or an empty text if there is none. The white
    // actor is told apart by its opacity of 0.42 and by the scalar colours being off; the merged
    // actor takes its colours from the cells.
    const auto selected_actor = [&]() -> std::string {
        for (const auto& a : view->panel_actors)
            if (a->GetProperty()->GetOpacity() == 0.42 && !a->GetMapper()->GetScalarVisibility())
                return panel_id_text(*view->panel_actor_map.at(a.get()).front());
        return "";
    };
    ASSERT_EQ(selected_actor(), "A");
    // The layer mode changes nothing the overlays show: they stay as built.
    const std::vector<const vtkProp*> before = [&] {
        std::vector<const vtkProp*> v;
        for (const auto& a : view->panel_actors) v.push_back(a.get());
        return v;
    }();
    view->set_mode("Serwis");
    ASSERT_EQ(view->panel_actors.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(view->panel_actors[i].get(), before[i]);

    // Selections made while the page is not shown are drawn when it is shown,
    // the markers with them.
    auto sphere_centre = [&] {
        // Reads the centre from the source behind the current marker, since the marker may have
        // been replaced since the last call.
        auto* source = vtkSphereSource::SafeDownCast(view->selected_sphere_actor->GetMapper()->GetInputAlgorithm());
        return std::array<double, 3>{source->GetCenter()[0], source->GetCenter()[1], source->GetCenter()[2]};
    };
    ASSERT_TRUE(view->selected_sphere_actor);
    const std::array<double, 3> centre_a = sphere_centre();
    view->hide();
    view->set_selected_panel("B");
    // While hidden, the view takes the new selection but leaves overlays and markers as they are.
    // Setting the filter does not trigger the rebuild either; it comes with show().
    EXPECT_EQ(selected_actor(), "A");
    EXPECT_EQ(sphere_centre(), centre_a);
    view->set_defects_only(false);
    EXPECT_EQ(selected_actor(), "A");
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_EQ(selected_actor(), "B");
    ASSERT_TRUE(view->selected_sphere_actor);
    EXPECT_NE(sphere_centre(), centre_a);
    EXPECT_TRUE(view->info_overlay->isVisible());
    ASSERT_EQ(view->panel_actors.size(), 2u);  // A with the others, the selected B
    view->reset_view();
    const QImage img = frame();
    const QColor b = pixel_at_world(img, 7, 7, 0.01);
    // No mesh is loaded here, so without the overlay this pixel would be background, whose
    // lightness is about 30 at most.
    EXPECT_GT(b.lightness(), 45) << b.name().toStdString();  // the white overlay of B is drawn
}

TEST_F(ViewTest, ClassLayerColoursOverlaysByTheirClass) {
    // A: ΔT 24 at 800 W/m² is 30 (pilna); B: no ΔT (brak klasy).
    const JsonPtr project = json(R"({"panels":[
      {"panel_id":"A","priority":"P4","defect":"HOTSPOT","temperature":{"delta_reference_c":24},
       "polygon_3d":[[1,1,0.01],[3,1,0.01],[3,3,0.01],[1,3,0.01]]},
      {"panel_id":"B","priority":"P1","defect":"BRAK DEFEKTU",
       "polygon_3d":[[6,6,0.01],[8,6,0.01],[8,8,0.01],[6,8,0.01]]}]})");
    view->load(project, std::nullopt, nullptr);
    // Fetches the merged actor anew on every call, because a rebuild may replace it. Cells follow
    // the order of the panels, so 0 is A and 1 is B; no panel is selected that could leave the
    // merged actor. The alpha is not compared.
    auto first_rgb = [&](int cell) {
        vtkActor* merged = view->panel_actors.at(0);
        auto* arr = vtkUnsignedCharArray::SafeDownCast(merged->GetMapper()->GetInput()->GetCellData()->GetScalars());
        return QColor(arr->GetValue(cell * 4), arr->GetValue(cell * 4 + 1), arr->GetValue(cell * 4 + 2));
    };
    view->set_mode("P0–P4");
    const QColor p4 = first_rgb(0);
    // The rule is set while another layer is shown, so the colour must not change yet. It is kept,
    // however, and the switch of mode below uses it.
    view->set_severity(SeverityRule{800.0, {}});
    EXPECT_EQ(first_rgb(0), p4);  // the specified layers ignore the rule
    view->set_mode(severity_layer_mode());
    EXPECT_EQ(first_rgb(0), severity_qcolor(SeverityClass::Urgent));
    EXPECT_EQ(first_rgb(1), severity_qcolor(SeverityClass::None));
    // The value of A is 24 x 1000 / 800 = 30, which is now below both thresholds, so the class
    // falls from urgent to monitor. The mode stays the same: the new rule alone must cause the
    // rebuild.
    view->set_severity(SeverityRule{800.0, {40, 50}});  // new thresholds: rebuilt
    EXPECT_EQ(first_rgb(0), severity_qcolor(SeverityClass::Monitor));
    view->set_mode("Termika");
    EXPECT_EQ(first_rgb(0), p4);
}

TEST_F(ViewTest, HistoryLayerColoursOverlaysByTheirClassAndResolvedAsAnOutline) {
    // One panel of each class, in the order of the enumeration, and one the
    // classes do not name (drawn as a panel without a class).
    std::string panels;
    // Each panel is 1 wide and starts 1.2 after the one before, so H1 covers 1.2 to 2.2 and a gap
    // of 0.2 keeps the outlines apart.
    for (int i = 0; i < 7; ++i) {
        const double x = 1.2 * i;
        panels += (i ? "," : "") + std::string(R"({"panel_id":"H)") + std::to_string(i) +
                  R"(","priority":"P3","defect":"HOTSPOT","polygon_3d":[[)" + std::to_string(x) + ",1,0.01],[" +
                  std::to_string(x + 1) + ",1,0.01],[" + std::to_string(x + 1) + ",2,0.01],[" + std::to_string(x) +
                  ",2,0.01]]}";
    }
    view->load(json(R"({"panels":[)" + panels + "]}"), std::nullopt, nullptr);
    const std::array classes{HistoryClass::None,     HistoryClass::New,      HistoryClass::Persistent,
                             HistoryClass::Worsened, HistoryClass::Improved, HistoryClass::Resolved};
    QHash<QString, HistoryClass> by_id;
    // Covers H0 to H5. H6 is left out on purpose of the map and must look the same as H0, which is
    // given the class None.
    for (size_t i = 0; i < classes.size(); ++i) by_id.insert(QStringLiteral("H%1").arg(i), classes[i]);
    // Reads the current merged actor, one colour with alpha per panel. It is called again after
    // each change because the actor may have been rebuilt.
    auto cells = [&] {
        vtkActor* merged = view->panel_actors.at(0);
        EXPECT_TRUE(merged->GetProperty()->GetEdgeVisibility());
        auto* arr = vtkUnsignedCharArray::SafeDownCast(merged->GetMapper()->GetInput()->GetCellData()->GetScalars());
        std::vector<QColor> out;
        for (vtkIdType i = 0; arr && i < arr->GetNumberOfTuples(); ++i)
            out.emplace_back(arr->GetValue(i * 4), arr->GetValue(i * 4 + 1), arr->GetValue(i * 4 + 2), arr->GetValue(i * 4 + 3));
        return out;
    };
    view->set_mode("P0–P4");
    // The colours by priority serve as the reference twice: for a layer that ignores the classes,
    // and for the history layer when it has no classes at all.
    const std::vector<QColor> by_priority = cells();
    ASSERT_EQ(by_priority.size(), 7u);

    view->set_history_classes(by_id);
    EXPECT_EQ(cells(), by_priority);  // another layer ignores the classes
    view->set_mode(history_layer_mode());
    const std::vector<QColor> shown = cells();
    ASSERT_EQ(shown.size(), 7u);
    for (size_t i = 0; i < shown.size(); ++i) {
        const HistoryClass c = i < classes.size() ? classes[i] : HistoryClass::None;
        SCOPED_TRACE(i);
        // rgb() leaves the alpha out, so colour and opacity are checked separately and a failure
        // tells which of them is wrong.
        EXPECT_EQ(shown[i].rgb(), QColor::fromRgb(opaque_rgb(history_rgb(int(c)))).rgb());
        // A defect of the open inspection is filled; a resolved one is all but
        // its outline, and a panel without a class fainter still.
        const int alpha = c == HistoryClass::None ? 10 : c == HistoryClass::Resolved ? 31 : 77;
        // Of 255, 77 is about 0.30, 31 about 0.12 and 10 about 0.04. The last is the same faint
        // fill that a panel without a defect has in the priority layer.
        EXPECT_EQ(shown[i].alpha(), alpha);
    }
    // No classes (the history not read yet): the panels keep their colours.
    view->set_history_classes({});
    EXPECT_EQ(cells(), by_priority);
}
