// Map image choice, the missing-map message, the scene rectangle and the
// limits on image size.
#include "map_test_util.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImageReader>

#include <filesystem>
#include <fstream>

namespace heliodex::test {
namespace {

// Writes generated images into the test's base directory, loads manifests that name them, and
// checks what the scene then holds: a pixmap item or, in its place, this message. Image dimensions
// identify which file was taken and show whether it was decoded at full size or smaller. Files are
// written before each load, because the paths in the manifest are resolved against that directory.
// The expected scene rectangles follow from the items' bounds plus fixed margins.
const QString kMessage = QString::fromUtf8(
    "Brak podglądu mapy w tym pakiecie.\nWyeksportuj ponownie projekt przez Plenavo 0.29.0 lub nowszy.");

// Returns the first rich text item in the scene, or null when there is none.
// QGraphicsSimpleTextItem is not derived from QGraphicsTextItem, so items of that class cannot be
// mistaken for the message.
QGraphicsTextItem* message_item(QGraphicsScene* scene) {
    for (QGraphicsItem* item : scene->items()) {
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) return t;
    }
    return nullptr;
}

struct ImageCase {
    const char* name;
    std::string maps;       // the value of "maps", or "" for no member
    int expected_width;     // width of the image shown; 0 for the message
};

class MapImageChoice : public MapTest, public ::testing::WithParamInterface<ImageCase> {};

// Runs once for each ImageCase. Entries that are empty, null or zero are passed over; the first
// other entry is final, so a missing or unreadable file there gives the message even when a later
// entry names a good image.
TEST_P(MapImageChoice, PicksFirstNonEmptyPathWithoutFallingThrough) {
    // Widths tell the images apart.
    std::filesystem::create_directories(base() / "maps");
    write_image(base() / "maps" / "preview.png", 110, 50, Qt::darkGreen);
    write_image(base() / "maps" / "ir.png", 120, 50, Qt::darkRed);
    write_image(base() / "maps" / "rgb.jpg", 130, 50, Qt::darkBlue, "JPG");
    // Lies beside base() and is a readable image, so the climbing cases get the message because
    // the path is refused, not because the file is absent.
    write_image(base().parent_path() / "outside_map.png", 140, 50, Qt::gray);
    // A good image inside base(), reached by its absolute path: the expected message can only come
    // from the path being absolute.
    std::filesystem::path outside_abs = base() / "maps" / "ir.png";
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the load.
        std::ofstream(base() / "maps" / "not_an_image.png") << "plain text";
    }
    std::string maps = GetParam().maps;
    const std::string abs_token = "$ABS";
    // The absolute path is known only at run time, hence the token in the case table. Forward
    // slashes from generic_string() need no escaping inside the JSON string.
    if (auto pos = maps.find(abs_token); pos != std::string::npos) maps.replace(pos, abs_token.size(), outside_abs.generic_string());
    // An empty string drops the "maps" member altogether, which is a different input from the
    // "null" and "{}" cases.
    load(maps.empty() ? "{}" : "{\"maps\": " + maps + "}", project_of({rect_panel("A", 10, 10, 20, 10)}));

    const int w = GetParam().expected_width;
    if (w) {
        ASSERT_NE(view->_pixmap_item, nullptr);
        EXPECT_EQ(view->_pixmap_item->pixmap().width(), w);
        EXPECT_EQ(view->_pixmap_item->pos(), QPointF(0, 0));
        EXPECT_EQ(view->_pixmap_item->zValue(), 0);
        EXPECT_EQ(message_item(view->scene2d), nullptr);
    } else {
        EXPECT_EQ(view->_pixmap_item, nullptr);
        QGraphicsTextItem* msg = message_item(view->scene2d);
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(msg->toPlainText(), kMessage);
        EXPECT_EQ(msg->pos(), QPointF(20, 20));
        EXPECT_EQ(msg->defaultTextColor(), QColor("#9fb0bc"));
        EXPECT_EQ(msg->zValue(), 0);
        EXPECT_EQ(msg->font(), QFont());
    }
}

// The lambda makes each case's name the suffix of its test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapImageChoice,
    ::testing::Values(
        ImageCase{"preview", R"({"preview": "maps/preview.png", "ir": "maps/ir.png"})", 110},
        ImageCase{"missing_preview_does_not_fall_to_ir", R"({"preview": "maps/gone.png", "ir": "maps/ir.png"})", 0},
        ImageCase{"unreadable_preview", R"({"preview": "maps/not_an_image.png", "rgb": "maps/rgb.jpg"})", 0},
        ImageCase{"empty_preview_skipped", R"({"preview": "", "ir": "maps/ir.png"})", 120},
        ImageCase{"null_and_zero_skipped", R"({"preview": null, "ir": 0, "rgb": "maps/rgb.jpg"})", 130},
        ImageCase{"backslashes", R"({"ir": "maps\\ir.png"})", 120},
        ImageCase{"climbs_out", R"({"preview": "../outside_map.png"})", 0},
        ImageCase{"climbs_out_midway", R"({"preview": "maps/../../outside_map.png"})", 0},
        ImageCase{"absolute", R"({"preview": "$ABS"})", 0},
        ImageCase{"number_is_no_path", R"({"preview": 7, "ir": "maps/ir.png"})", 0},
        ImageCase{"no_maps", "", 0},
        ImageCase{"maps_null", "null", 0},
        ImageCase{"maps_empty_object", "{}", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A string, an array, a non-zero number or true in place of the object is an error that throws,
// whereas a null "maps" merely shows the message.
TEST_F(MapTest, MapsOfAnotherKindEndTheLoadWithADescription) {
    for (const char* maps : {"\"maps/a.png\"", "[1]", "5", "true"}) {
        manifest = json(std::string("{\"maps\": ") + maps + "}");
        project = json(project_of({rect_panel("A", 0, 0, 10, 10)}));
        try {
            view->load(base(), manifest, project);
            // Records the failure without leaving the loop, so the remaining kinds are still
            // tried.
            ADD_FAILURE() << "no failure for maps " << maps;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("maps"), std::string::npos) << e.what();
        }
        // Inputs were stored before the failure: the map can still be reloaded.
        EXPECT_TRUE(view->has_loaded());
    }
}

TEST_F(MapTest, SceneRectangleIsItemsGrownByMarginsAndFitted) {
    show();
    write_image(base() / "map.png", 200, 100, Qt::black);
    view->set_label_visibility(false, false, false);
    load(R"({"maps": {"preview": "map.png"}})", project_of({rect_panel("A", 10, 10, 20, 10)}));
    // The 200 x 100 image grows by 20 at the left, right and bottom and by 45 at the top: width
    // 200 + 40 = 240, height 100 + 65 = 165. Labels are switched off because they would add to the
    // bounds.
    EXPECT_EQ(view->scene2d->sceneRect(), QRectF(-20, -45, 240, 165));

    // An outline reaching beyond the image widens it by its half pen width.
    load(R"({"maps": {"preview": "map.png"}})",
         project_of({rect_panel("B", 150, 80, 100, 40, R"(, "defect": "HOT-SPOT")")}));
    // Panel B ends at (250, 120), and half of its 2.2 wide pen adds 1.1 on both axes.
    EXPECT_EQ(view->scene2d->sceneRect(), QRectF(0, 0, 251.1, 121.1).adjusted(-20, -45, 20, 20));
    EXPECT_EQ(view->scene2d->sceneRect(), view->scene2d->itemsBoundingRect().adjusted(-20, -45, 20, 20));

    // Fitted: the whole rectangle visible and centred, one side filling the viewport.
    const QRect vp = view->viewport()->rect();
    // Mapping to the viewport rounds to whole pixels, which is why the checks below carry a
    // tolerance.
    const QRectF shown = view->mapFromScene(view->scene2d->sceneRect()).boundingRect();
    EXPECT_TRUE(QRectF(vp).adjusted(-1, -1, 1, 1).contains(shown)) << shown.width() << "x" << shown.height();
    // The fit keeps the aspect ratio, so only one of the two sides has to come close to the
    // viewport's.
    EXPECT_TRUE(std::abs(shown.width() - vp.width()) < 8 || std::abs(shown.height() - vp.height()) < 8);
    EXPECT_NEAR(shown.center().x(), QRectF(vp).center().x(), 2.0);
    EXPECT_NEAR(shown.center().y(), QRectF(vp).center().y(), 2.0);
}

TEST_F(MapTest, WithoutMapsTheViewIsFittedToMessageAndOutlines) {
    view->set_label_visibility(false, false, false);
    load("{}", project_of({rect_panel("A", 900, 700, 50, 30)}));
    QGraphicsTextItem* msg = message_item(view->scene2d);
    ASSERT_NE(msg, nullptr);
    // The message fixes the top left corner and the distant panel the bottom right one, so both
    // must count towards the bounds.
    const QRectF items = msg->sceneBoundingRect() | view->panel_items.value("A")->sceneBoundingRect();
    EXPECT_EQ(view->scene2d->sceneRect(), items.adjusted(-20, -45, 20, 20));
    EXPECT_EQ(view->scene2d->sceneRect().topLeft(), QPointF(0, -25));  // message at (20, 20)
}

// A 16,000 x 16,000 orthomosaic is beyond Qt's default image limit (256 MB
// decoded) and must load anyway; the limit is raised for the map image only.
TEST_F(MapTest, LargeOrthomosaicLoadsBeyondTheDefaultLimit) {
    const auto file = base() / "big.png";
    write_raw_png(file, 16000, 16000, 16000);
    const int default_limit = QImageReader::allocationLimit();
    // Qt takes a limit of 0 as no limit at all, and the refusal checked below would then not
    // happen.
    ASSERT_GT(default_limit, 0);
    ASSERT_LT(default_limit, 1024);
    // The control: a plain reader fails on this file, so the success further down is due to what
    // the view does around its own read.
    EXPECT_TRUE(QImageReader(QString::fromStdString(file.string())).read().isNull())
        << "the default limit is expected to refuse this image";

    load(R"({"maps": {"preview": "big.png"}})", project_of({rect_panel("A", 10, 10, 20, 10)}));
    ASSERT_NE(view->_pixmap_item, nullptr);
    // Held at the largest side the view needs, drawn over the image's own 16,000 units.
    EXPECT_EQ(view->_pixmap_item->pixmap().size(), QSize(Map2DView::MAP_IMAGE_MAX_SIDE, Map2DView::MAP_IMAGE_MAX_SIDE));
    // The scene bounds include the item's scaling, so they give the original size although the
    // pixmap is smaller.
    EXPECT_EQ(view->_pixmap_item->sceneBoundingRect(), QRectF(0, 0, 16000, 16000));
    EXPECT_EQ(QImageReader::allocationLimit(), default_limit) << "the limit is put back after the map image";
    view->reload();  // drop nothing twice, and the big image loads again
    ASSERT_NE(view->_pixmap_item, nullptr);
    // Destroys the view, so nothing after this point in the test may use it.
    view.reset();
}

// Images beyond what the view can show are decoded smaller and drawn scaled
// back: outlines, margins and fit stay in image pixels.
TEST_F(MapTest, LargeImagesAreHeldSmallerOverTheirOwnSize) {
    struct Case {
        const char* file;
        quint32 w, h;
        // The size of the pixmap kept in memory, as opposed to w and h, the size in the file.
        QSize held;
    };
    const int side = Map2DView::MAP_IMAGE_MAX_SIDE;
    // The longer side is brought down to the limit and the other follows: twice the limit by 300
    // becomes the limit by 150, and 500 by four times the limit becomes 125 by the limit. An image
    // exactly at the limit or below it is left alone, never enlarged.
    const Case cases[] = {{"wide.png", quint32(side) * 2, 300, QSize(side, 150)},
                          {"tall.png", 500, quint32(side) * 4, QSize(125, side)},
                          {"at_limit.png", quint32(side), quint32(side) / 2, QSize(side, side / 2)},
                          {"small.png", 640, 480, QSize(640, 480)}};
    view->set_label_visibility(false, false, false);
    for (const Case& c : cases) {
        write_raw_png(base() / c.file, c.w, c.h, c.h);
        load(std::string(R"({"maps": {"preview": ")") + c.file + "\"}}", project_of({rect_panel("A", 10, 10, 20, 10)}));
        ASSERT_NE(view->_pixmap_item, nullptr) << c.file;
        EXPECT_EQ(view->_pixmap_item->pixmap().size(), c.held) << c.file;
        EXPECT_EQ(view->_pixmap_item->sceneBoundingRect(), QRectF(0, 0, c.w, c.h)) << c.file;
        EXPECT_EQ(view->scene2d->sceneRect(), QRectF(0, 0, c.w, c.h).adjusted(-20, -45, 20, 20)) << c.file;
    }
    QSize full;
    // An explicit limit of 1000 replaces the default one, and the last argument receives the size
    // before shrinking.
    const QImage held = Map2DView::read_map_image(base() / "wide.png", 1000, &full);
    EXPECT_EQ(held.size(), QSize(side * 2, 300).scaled(1000, 1000, Qt::KeepAspectRatio));
    EXPECT_EQ(full, QSize(side * 2, 300));
}

TEST_F(MapTest, AbsurdImageDimensionsAreRefusedAsAnUnloadableImage) {
    struct Case {
        const char* file;
        quint32 w, h;
    };
    for (const Case& c : {Case{"huge.png", 200000, 200000}, Case{"wide.png", 40000, 40000}}) {
        // Only the header claims the large size, so the test needs neither the disk space nor the
        // time for a real image.
        write_raw_png(base() / c.file, c.w, c.h, 2);  // the header lies: two rows of data
        load(std::string(R"({"maps": {"preview": ")") + c.file + "\"}}", project_of({rect_panel("A", 1, 1, 5, 5)}));
        EXPECT_EQ(view->_pixmap_item, nullptr) << c.file;
        EXPECT_NE(message_item(view->scene2d), nullptr) << c.file;
        // The outlines are built even when the image is refused.
        EXPECT_EQ(view->panel_items.size(), 1);
        EXPECT_TRUE(Map2DView::read_map_image(base() / c.file).isNull());
    }
}

TEST_F(MapTest, HandMadePngOfSmallSizeLoads) {
    // The writer used above produces images Qt reads when the size is sane.
    write_raw_png(base() / "small.png", 64, 32, 32);
    // A project without panels still gets its map image.
    load(R"({"maps": {"preview": "small.png"}})", project_of({}));
    ASSERT_NE(view->_pixmap_item, nullptr);
    EXPECT_EQ(view->_pixmap_item->pixmap().size(), QSize(64, 32));
}

}  // namespace
}  // namespace heliodex::test
