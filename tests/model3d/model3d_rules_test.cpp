// Rules of the 3D view that need no rendering (priority colours, centres,
// marker radius, info text, nearest panel), and the view without 3D support.
// Built and run with and without VTK.
#include "model3d_fixtures.h"
#include "model3d_support.h"
#include "model3d_view.h"
#include "modal_watcher.h"
#include "panel_rules.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace heliodex;
using namespace heliodex::test3d;

namespace {

// Views built for these tests show the message page, whatever the build.
struct NoVtk {
    bool saved = VTK_AVAILABLE;
    NoVtk() { VTK_AVAILABLE = false; }
    ~NoVtk() { VTK_AVAILABLE = saved; }
};

JsonPtr panel(const std::string& text) { return json(text); }

// A panel whose outline has n points, alternating between (0, 0, 0) and (2, 0, 0)
// or (2, 2, 0) (mean (1, 0, 0) or (1, 1, 0) for even n; every edge of length 2 or 2.83).
std::string long_outline(std::size_t n, const char* other = "[2,0,0]") {
    std::string out = R"({"polygon_3d":[)";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        out += (i % 2) ? other : "[0,0,0]";
    }
    return out + "]}";
}

}  // namespace

TEST(PriorityRgb, TableOfCases) {
    struct Case {
        const char* priority_json;  // the value of `priority`, or "" for none
        std::array<double, 3> rgb;
    } cases[] = {
        {"\"P4\"", {0.85, 0.1, 0.1}},   {"\"p4\"", {0.85, 0.1, 0.1}},     {"\"P1 / P4\"", {0.85, 0.1, 0.1}},
        {"\"P3\"", {0.95, 0.35, 0.1}},  {"\"P34\"", {0.95, 0.35, 0.1}},    {"\"p2\"", {1.0, 0.7, 0.1}},
        {"\"P1\"", {0.2, 0.7, 1.0}},    {"\"P0\"", {0.2, 0.85, 0.35}},    {"\"\"", {0.2, 0.85, 0.35}},
        {"null", {0.2, 0.85, 0.35}},    {"", {0.2, 0.85, 0.35}},          {"\"X\"", {0.2, 0.85, 0.35}},
    };
    for (const Case& c : cases) {
        const JsonPtr rec = panel(std::string("{") + (*c.priority_json ? std::string("\"priority\":") + c.priority_json : "") + "}");
        EXPECT_EQ(Model3DView::_priority_rgb(member(rec, "priority")), c.rgb) << c.priority_json;
    }
}

TEST(PanelCentre, CoordinateFirstThenOutlineMean) {
    struct Case {
        std::string json;
        std::optional<std::array<double, 3>> centre;
    } cases[] = {
        {R"({"coordinate_3d":[1,2,3,99],"polygon_3d":[[0,0,0],[4,0,0],[4,4,0]]})", {{1, 2, 3}}},
        {R"({"coordinate_3d":["1.5",2,3]})", {{1.5, 2, 3}}},
        // Square of side 2 with a repeated closing point: the closing point counts twice.
        {R"({"polygon_3d":[[0,0,0],[2,0,0],[2,2,0],[0,2,0],[0,0,0]]})", {{0.8, 0.8, 0}}},
        {R"({"coordinate_3d":[1,2],"polygon_3d":[[0,0,0],[3,0,0],[0,3,0]]})", {{1, 1, 0}}},
        {R"({"coordinate_3d":[1,"x",3],"polygon_3d":[[0,0,0],[3,0,0],[0,3,0]]})", {{1, 1, 0}}},
        {R"({"polygon_3d":[[0,0,0],[3,0],[0,3,0]]})", std::nullopt},
        {R"({"polygon_3d":[[0,0,0],[3,0,0,1],[0,3,0]]})", std::nullopt},
        {R"({"polygon_3d":[[0,0,0],[3,0,"a"],[0,3,0]]})", std::nullopt},
        {R"({"polygon_3d":[[0,0,0],[3,0,0]]})", std::nullopt},
        {R"({"coordinate_3d":0,"polygon_3d":null})", std::nullopt},
        {R"({})", std::nullopt},
        // An outline of more than 10,000 points is malformed for its panel.
        {long_outline(10'000, "[2,2,0]"), {{1, 1, 0}}},
        {long_outline(10'001, "[2,2,0]"), std::nullopt},
        {R"({"coordinate_3d":[5,6,7],)" + long_outline(10'001).substr(1), {{5, 6, 7}}},
    };
    for (const Case& c : cases) {
        const auto got = Model3DView::_panel_center_3d(*panel(c.json));
        ASSERT_EQ(got.has_value(), c.centre.has_value()) << c.json;
        if (!got) continue;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR((*got)[i], (*c.centre)[i], 1e-12) << c.json;
    }
}

TEST(SphereRadius, FromTheClosedOutline) {
    struct Case {
        std::string json;
        double radius;
    } cases[] = {
        {R"({"polygon_3d":[[0,0,0],[1,0,0],[1,2,0],[0,2,0]]})", 0.42},        // 1 x 2
        {R"({"polygon_3d":[[0,0,0],[0.5,0,0],[0.5,10,0],[0,10,0]]})", 1.6},   // 0.5 x 10
        {R"({"polygon_3d":[[0,0,0],[2,0,0],[2,2,0],[0,2,0],[0,0,0]]})", 0.84},  // closing point repeated
        {R"({"polygon_3d":[[0,0,0],[0,0,3]]})", 0.42 * 3},                   // two points
        {R"({"polygon_3d":[[1,1,1],[1,1,1],[1,1,1]]})", 0.25},               // all lengths zero
        {R"({"polygon_3d":[[0,0,0],[1,0],[1,1,0]]})", 0.25},                 // a point of two values
        {R"({"polygon_3d":[[0,0,0],[1,"x",0],[1,1,0]]})", 0.25},
        {R"({"polygon_3d":[[0,0,0]]})", 0.25},
        {R"({})", 0.25},
        {long_outline(10'000), 0.84},
        {long_outline(10'001), 0.25},
    };
    for (const Case& c : cases) EXPECT_NEAR(Model3DView::_sphere_radius(*panel(c.json)), c.radius, 1e-12) << c.json;
}

TEST(InfoText, LinesAndShortening) {
    const std::string d38(38, 'D');
    const std::string d39 = std::string(34, 'E') + " X" + std::string(3, 'Y');  // 39 characters
    // 39 characters of two bytes each: counted as characters, not bytes.
    std::string z39;
    for (int i = 0; i < 39; ++i) z39 += "ż";
    struct Case {
        std::string json;
        QString text;
    } cases[] = {
        {R"({"panel_id":" A-7 ","priority":"P3","defect":"HOTSPOT","table_id":" T1 ","row":2,"col":"5"})",
         "A-7\nP3 | HOTSPOT\nT1 / R2 / C5"},
        {R"({"panel_id":"A","priority":"P1","defect":")" + d38 + R"("})", QString::fromStdString("A\nP1 | " + d38)},
        // First 35 characters (the last of them a blank, removed), then "...".
        {R"({"panel_id":"A","priority":"P1","defect":")" + d39 + R"("})",
         QString::fromStdString("A\nP1 | " + std::string(34, 'E') + "...")},
        {R"({"panel_id":"A","defect":")" + z39 + R"("})",
         "A\n- | " + QString::fromStdString(z39).left(35) + "..."},
        {R"({"priority":"P2","table_id":0,"row":0,"col":0})", "P2 | BRAK DEFEKTU\nR0 / C0"},
        {R"({"panel_id":"","priority":null,"defect":"","row":null,"col":""})", "- | BRAK DEFEKTU"},
        {R"({"panel_id":7,"table_id":"  ","row":"","col":3})", "7\n- | BRAK DEFEKTU\nC3"},
    };
    for (const Case& c : cases) EXPECT_EQ(Model3DView::_selected_panel_text(*panel(c.json)), c.text) << c.json;
}

TEST(NearestPanel, EarlierWinsTiesAndPanelsWithoutCentreAreSkipped) {
    NoVtk no_vtk;
    Model3DView view;
    const JsonPtr project = json(R"({"panels":[
        {"panel_id":"none"},
        {"panel_id":"left","coordinate_3d":[-1,0,0]},
        {"panel_id":"right","polygon_3d":[[0.5,-1,0],[1.5,-1,0],[1.5,1,0],[0.5,1,0]]},
        {"panel_id":"far","coordinate_3d":[10,0,0]}]})");
    view.load(project, std::nullopt, nullptr);
    struct Case {
        std::array<double, 3> point;
        const char* id;
    } cases[] = {
        {{0, 0, 0}, "left"},  // both centres at distance 1: the earlier panel wins
        {{0.1, 0, 0}, "right"},
        {{-5, 3, 0}, "left"},
        {{100, 0, 0}, "far"},  // there is no distance limit
    };
    for (const Case& c : cases) {
        const JsonPtr got = view._nearest_panel_to_world_point(c.point);
        ASSERT_TRUE(got);
        EXPECT_EQ(panel_id_text(*got), c.id);
    }
    EXPECT_FALSE(view._nearest_panel_to_world_point({std::nan(""), 0, 0}));

    view.load(json(R"({"panels":[{"panel_id":"a"},{"panel_id":"b","polygon_3d":[[0,0,0],[1,1,1]]}]})"),
              std::nullopt, nullptr);
    EXPECT_FALSE(view._nearest_panel_to_world_point({0, 0, 0}));
}

TEST(WithoutVtk, MessagePageAndEveryOperationIsANoOp) {
    NoVtk no_vtk;
    test::ModalWatcher watcher;
    Model3DView view;
    EXPECT_EQ(view.vtk_widget, nullptr);
    EXPECT_FALSE(view.renderer);
    EXPECT_FALSE(view.interactor);
    EXPECT_FALSE(view.picker);
    EXPECT_EQ(view.info_overlay, nullptr);
    const auto labels = view.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_TRUE(labels[0]->text().startsWith(QString::fromUtf8("Nie udało się uruchomić modułu VTK.\n\n")));
    EXPECT_GT(labels[0]->text().size(), QString::fromUtf8("Nie udało się uruchomić modułu VTK.\n\n").size());
    EXPECT_TRUE(labels[0]->wordWrap());
    EXPECT_EQ(labels[0]->alignment(), Qt::AlignCenter);
    EXPECT_EQ(view.mode, QString::fromUtf8("P0–P4"));
    EXPECT_FALSE(view.defects_only);
    EXPECT_FALSE(view.selected_panel_id);
    EXPECT_TRUE(view.manifest && view.manifest->IsObject() && view.manifest->MemberCount() == 0);

    // A model of another format would show a box with 3D support: here load
    // only records the report.
    QTemporaryDir dir;
    const std::filesystem::path base(dir.path().toStdString());
    write_file(base / "model" / "scan.obj", "o x\n");
    const JsonPtr project = json(R"({"panels":[
        {"panel_id":"P-1","coordinate_3d":[1,2,3],"polygon_3d":[[0,0,0],[1,0,0],[1,1,0]]},
        {"panel_id":"P-1","priority":"P4"}]})");
    const JsonPtr manifest = json(R"({"model3d":"model/scan.obj"})");
    QSignalSpy clicked(&view, &Model3DView::panelClicked);
    EXPECT_NO_THROW(view.load(project, base, manifest));
    ASSERT_EQ(view.panels.size(), 2u);
    EXPECT_EQ(view.panel_record("P-1").get(), view.panels[1].get());  // the later record wins
    EXPECT_EQ(view.panel_by_id.size(), 1);
    EXPECT_EQ(view.panel_record("P-2"), nullptr);
    EXPECT_EQ(view.base_dir, base);
    EXPECT_EQ(view.manifest.get(), manifest.get());

    EXPECT_NO_THROW({
        view.reset_view();
        view.fit_model();
        view.set_selected_panel("P-1");
        view.focus_selected_panel();
        view.set_mode("Defekty");
        view.set_defects_only(true);
        view.render();
        view._rebuild_panel_overlays();
        view._show_selected_panel_label(view.panels[0]);
        view._on_left_click();
        view._clear_scene();
    });
    QCoreApplication::processEvents();
    EXPECT_TRUE(watcher.seen().isEmpty());
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(view.mesh_actors.empty());
    EXPECT_TRUE(view.panel_actors.empty());
    EXPECT_FALSE(view.selected_sphere_actor);
    EXPECT_EQ(view.findChildren<QLabel*>().size(), 1);

    // The next report's ids replace the last one's.
    view.load(json(R"({"panels":[{"panel_id":"Q"}]})"), base, nullptr);
    EXPECT_EQ(view.panel_record("P-1"), nullptr);
    EXPECT_EQ(view.panel_record("Q").get(), view.panels[0].get());
}

TEST(WithoutVtk, SettledFromTheBuildAndTheOpenGLContext) {
    const bool saved = VTK_AVAILABLE;
    settle_vtk_available();
#ifdef HELIODEX_HAVE_VTK
    // The tests run on an X server with Mesa: a 3.2 core context exists.
    EXPECT_TRUE(VTK_AVAILABLE);
#else
    EXPECT_FALSE(VTK_AVAILABLE);
#endif
    VTK_AVAILABLE = saved;
}
