// The panel card on real widgets: texts of a panel record, the three images
// and their scaling to the width of the pane.
#include "panel_card.h"
#include "panel_history_section.h"

#include "modal_watcher.h"
#include "package_builder.h"
#include "paths.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using heliodex::JsonPtr;
using heliodex::PanelCard;

namespace {

JsonPtr json(const std::string& text) { return heliodex::parse_json(text, "test"); }

// Creates the folders on the way and writes in binary mode, so that line ends are not translated.
// The stream closes on return, which means the file is complete before the card reads it.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Asks for PNG data whatever the file is called, so the ending of the path does not choose the
// encoding.
void write_image(const fs::path& path, int w, int h, const QColor& colour) {
    write_file(path, heliodex::tools::image_bytes(w, h, colour, "PNG"));
}

// Handling one event may post further ones, such as layout requests or the card's delayed
// rescaling, so the queue is worked through several times.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Reads the middle pixel, well away from the edges, where scaling could blend colours. Without a
// pixmap the colour is invalid and the comparison fails.
QColor centre_colour(const QLabel* label) {
    const QImage img = label->pixmap().toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// A card that is shown, with a viewport of exactly `width` pixels (no
// vertical scroll bar takes part of it).
struct ShownCard {
    // The scroll bar is switched off before the card is sized and shown, and the events are
    // handled at once, so the viewport has its final width before a test asks for an image.
    explicit ShownCard(int width, int height = 900) {
        card.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        card.resize(width, height);
        card.show();
        settle();
    }
    // Declared before the card, so it is built first and destroyed last and is there for the
    // card's whole life.
    heliodex::test::ModalWatcher watcher;
    PanelCard card;
};

// A working directory with a folder beside it, so that paths may climb out.
struct WorkDir {
    WorkDir() : dir(tmp.path().toStdString() + "/work") { fs::create_directories(dir); }
    // Must stay above dir: members are initialised in the order of declaration, and dir is built
    // from tmp.path(). The folder and its contents are removed when the object goes.
    QTemporaryDir tmp;
    fs::path dir;
};

}  // namespace

TEST(PanelCardLayout, InitialWidgetsTextsAndStyles) {
    PanelCard card;
    EXPECT_FALSE(card.base_dir.has_value());
    // The body follows the width of the viewport, which the image sizes in the tests below depend
    // on.
    EXPECT_TRUE(card.widgetResizable());
    EXPECT_EQ(card.frameShape(), QFrame::NoFrame);
    ASSERT_NE(card.widget(), nullptr);
    EXPECT_EQ(card.widget()->objectName(), "panelCardBody");

    auto* layout = qobject_cast<QVBoxLayout*>(card.widget()->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(12, 12, 12, 12));
    EXPECT_EQ(layout->spacing(), 8);

    // One expected label. A null style stands for the common box style of the three image labels,
    // and wrap is then not compared.
    struct Row {
        QWidget* widget;
        const char* text;
        const char* style;
        bool wrap;
    };
    const QString box = "background:#0c151d;border:1px solid #2d4050;border-radius:8px;";
    const Row rows[] = {
        {card.eyebrow, "ANALIZA PANELU", "font-size:10px;font-weight:700;color:#d9822b;", false},
        {card.title, "Wybierz panel", "font-size:20px;font-weight:700;color:#f2f6f9;", true},
        {card.subtitle, "", "font-size:11px;color:#aebdca;", true},
        {card.metrics, "Brak danych.",
         "background:#111d27;border:1px solid #334a5b;border-radius:8px;padding:8px;color:#d8e2e9;", true},
        {card.gallery_title, "GRAFIKI ANALITYCZNE", "font-size:10px;font-weight:700;color:#90a4b4;padding-top:4px;", false},
        {card.source_title, "Termogram źródłowy (R-JPEG)", "font-weight:700;", false},
        {card.source_info, "Obrys badanego modułu, Tmin i Tmax", "font-size:10px;color:#9fb0bc;", true},
        {card.image_source, "Brak termogramu źródłowego w pakiecie.", nullptr, false},
        {card.roi_title, "Rozkład temperatur całego modułu", "font-weight:700;", false},
        {card.roi_info, "Wyprostowany ROI, skala radiometryczna w °C • margines ramy wyłączony z analizy",
         "font-size:10px;color:#9fb0bc;", true},
        {card.image_secondary, "Brak grafiki ROI w pakiecie.", nullptr, false},
        {card.hist_title, "Rozkład temperatur w obrębie ROI", "font-weight:700;", false},
        {card.image_histogram, "Brak histogramu temperatur w pakiecie.", nullptr, false},
        {card.comment_title, "KOMENTARZ", "font-size:10px;font-weight:700;color:#90a4b4;", false},
    };
    // The rows sit in the layout in this order, the section "Historia" below
    // the temperatures, then the comment box, then a stretch.
    ASSERT_EQ(layout->count(), 17);
    // The history section takes index 4, between the metrics and the gallery title, so the labels
    // after it sit one place further down than their row number.
    EXPECT_EQ(layout->itemAt(4)->widget(), card.history);
    EXPECT_TRUE(card.history->isHidden());  // until the window gives it a history
    for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(rows[i].text);
        auto* label = qobject_cast<QLabel*>(rows[i].widget);
        ASSERT_NE(label, nullptr);
        // Skips the history section: row 3 (metrics) is item 3, row 4 (gallery title) is item 5
        // and row 13 (comment title) is item 14. With the section, the comment box and the stretch
        // that makes 17 items.
        EXPECT_EQ(layout->itemAt(i < 4 ? i : i + 1)->widget(), label);
        EXPECT_EQ(label->text(), QString::fromUtf8(rows[i].text));
        EXPECT_EQ(label->styleSheet(), rows[i].style ? QString::fromUtf8(rows[i].style) : box);
        if (rows[i].style) {
            EXPECT_EQ(label->wordWrap(), rows[i].wrap);
        }
    }
    EXPECT_EQ(layout->itemAt(15)->widget(), card.comment_box);
    EXPECT_NE(layout->itemAt(16)->spacerItem(), nullptr);
    // The stretch takes up spare height at the bottom, so the rows above it stay together at the
    // top.
    EXPECT_EQ(layout->stretch(16), 1);

    // The minimum heights hold while a label shows only its message, so the box of a missing image
    // does not collapse to one line of text.
    const std::pair<QLabel*, int> images[] = {
        {card.image_source, 250}, {card.image_secondary, 260}, {card.image_histogram, 150}};
    for (auto [label, min_h] : images) {
        EXPECT_EQ(label->minimumHeight(), min_h);
        EXPECT_EQ(label->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(label->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    }
    EXPECT_TRUE(card.comment_box->isReadOnly());
    EXPECT_EQ(card.comment_box->minimumHeight(), 100);
    EXPECT_EQ(card.comment_box->maximumHeight(), 150);
    EXPECT_TRUE(card.comment_box->toPlainText().isEmpty());
    // Nothing is stored before the first panel; the tests below use this map to tell a label with
    // an image from one with a message.
    EXPECT_TRUE(card._image_pixmaps.empty());
}

TEST(PanelCardTexts, MetricsForTemperatureAndPlaceCases) {
    struct Case {
        const char* name;
        const char* panel;
        const char* metrics;
    };
    // The records are not normalised first, so the card itself has to cope with both sets of
    // names. In the first case the stored delta of -0.04 wins over Tmax - Tref, which would be
    // -8.54. In the third there is none, and 60 - 40 = 20 is shown. For the place, a missing or
    // null value gives a dash, an empty text stays blank, and 0 and 0.0 are kept as written.
    const Case cases[] = {
        {"1.2 names, text and near-zero values",
         R"({"temperature":{"min_c":20,"avg_c":45.25,"max_c":"31.46","reference_c":40,"delta_reference_c":-0.04},
             "table_id":"T1","row":3,"col":"7"})",
         "Tmin: 20.0 °C    Tavg: 45.2 °C    Tmax: 31.5 °C\nTref: 40.0 °C    ΔT: -0.0 °C\n"
         "Stół: T1    Rząd: 3    Kolumna: 7"},
        {"1.1 names: the neighbour difference is the delta",
         R"({"temperature":{"max_c":60,"string_reference_c":40,"delta_neighbor_c":5}})",
         "Tmin: -    Tavg: -    Tmax: 60.0 °C\nTref: 40.0 °C    ΔT: 5.0 °C\nStół: -    Rząd: -    Kolumna: -"},
        {"1.1 names without a delta: Tmax - Tref",
         R"({"temperature":{"max_c":60,"string_reference_c":40}})",
         "Tmin: -    Tavg: -    Tmax: 60.0 °C\nTref: 40.0 °C    ΔT: 20.0 °C\nStół: -    Rząd: -    Kolumna: -"},
        {"text reference", R"({"temperature":{"max_c":50,"reference_c":"40.5"}})",
         "Tmin: -    Tavg: -    Tmax: 50.0 °C\nTref: 40.5 °C    ΔT: 9.5 °C\nStół: -    Rząd: -    Kolumna: -"},
        {"unreadable maximum", R"({"temperature":{"max_c":"n/a","reference_c":40}})",
         "Tmin: -    Tavg: -    Tmax: -\nTref: 40.0 °C    ΔT: -\nStół: -    Rząd: -    Kolumna: -"},
        {"empty temperature object", R"({"temperature":{}})",
         "Tmin: -    Tavg: -    Tmax: -\nTref: -    ΔT: -\nStół: -    Rząd: -    Kolumna: -"},
        {"no temperature at all", R"({})",
         "Tmin: -    Tavg: -    Tmax: -\nTref: -    ΔT: -\nStół: -    Rząd: -    Kolumna: -"},
        {"present but empty place, zero kept", R"({"table_id":"","row":0,"col":0.0})",
         "Tmin: -    Tavg: -    Tmax: -\nTref: -    ΔT: -\nStół:     Rząd: 0    Kolumna: 0.0"},
        {"null place counts as none", R"({"table_id":null,"row":"","col":12})",
         "Tmin: -    Tavg: -    Tmax: -\nTref: -    ΔT: -\nStół: -    Rząd:     Kolumna: 12"},
    };
    // One card serves the whole table, so a value left over from the case before would show up in
    // the next.
    PanelCard card;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card.show_panel(json(c.panel));
        EXPECT_EQ(card.metrics->text(), QString::fromUtf8(c.metrics));
    }
}

TEST(PanelCardTexts, TitleAndSubtitleFallbacks) {
    struct Case {
        const char* panel;
        const char* title;
        const char* subtitle;
    };
    // An empty text, null, 0 and false count as not given and bring up the fallback. The texts " "
    // and "0" are not empty and are shown as they are: the last subtitle starts with three blanks,
    // one from the priority and two from the separator.
    const Case cases[] = {
        {R"({})", "Panel", "-  •  BRAK DEFEKTU  •  -"},
        {R"({"panel_id":"A-12","priority":"P2"})", "A-12", "P2  •  BRAK DEFEKTU  •  -"},
        {R"({"panel_id":0,"priority":"","defect":null,"service_status":false})", "Panel", "-  •  BRAK DEFEKTU  •  -"},
        {R"({"panel_id":17,"priority":"P4","defect":"HOTSPOT","service_status":"DO NAPRAWY"})", "17",
         "P4  •  HOTSPOT  •  DO NAPRAWY"},
        {R"({"panel_id":"<b>x</b>","priority":" ","defect":"0"})", "<b>x</b>", "   •  0  •  -"},
    };
    PanelCard card;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        card.show_panel(json(c.panel));
        EXPECT_EQ(card.title->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(card.subtitle->text(), QString::fromUtf8(c.subtitle));
    }
    // Texts of the package are never taken for markup.
    EXPECT_EQ(card.title->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.subtitle->textFormat(), Qt::PlainText);
    EXPECT_EQ(card.metrics->textFormat(), Qt::PlainText);
}

TEST(PanelCardTexts, CommentIsPlainTextAndReplacedEveryTime) {
    PanelCard card;
    card.show_panel(json(R"({"report_comment":"<b>Gorący</b> punkt & <a href='x'>link</a>\nlinia 2"})"));
    // The tags come back letter for letter, which they would not if the comment were set as HTML.
    EXPECT_EQ(card.comment_box->toPlainText(), "<b>Gorący</b> punkt & <a href='x'>link</a>\nlinia 2");

    // Each of these follows a panel that had a comment or the placeholder, so the box must be
    // rewritten even when the record has nothing to say.
    for (const char* empty : {R"({})", R"({"report_comment":""})", R"({"report_comment":null})"}) {
        SCOPED_TRACE(empty);
        card.show_panel(json(empty));
        EXPECT_EQ(card.comment_box->toPlainText(), "Brak komentarza do panelu.");
    }
    // A number is turned into text instead of being treated as a missing comment.
    card.show_panel(json(R"({"report_comment":12.5})"));
    EXPECT_EQ(card.comment_box->toPlainText(), "12.5");
}

TEST(PanelCardTexts, SomethingOtherThanAnObjectIsIgnored) {
    PanelCard card;
    card.show_panel(json(R"({"panel_id":"X1","priority":"P3","report_comment":"c"})"));
    // Kept to compare with after each refused value: the card must go on showing the whole of
    // panel X1, not a mixture of old texts and fallbacks.
    const QString metrics = card.metrics->text();
    for (const char* other : {"[1,2]", "null", "\"X2\"", "12"}) {
        SCOPED_TRACE(other);
        card.show_panel(json(other));
        EXPECT_EQ(card.title->text(), "X1");
        EXPECT_EQ(card.subtitle->text(), QString::fromUtf8("P3  •  BRAK DEFEKTU  •  -"));
        EXPECT_EQ(card.metrics->text(), metrics);
        EXPECT_EQ(card.comment_box->toPlainText(), "c");
    }
    // A null pointer is ignored in the same way as a value of the wrong type.
    card.show_panel(JsonPtr());
    EXPECT_EQ(card.title->text(), "X1");
}

TEST(PanelCardImages, StatesOfEachImageLabel) {
    WorkDir work;
    write_image(work.dir / "media/src.png", 40, 30, Qt::red);
    write_image(work.dir / "media/roi.jpg", 40, 30, Qt::green);
    // The file exists and can be opened, so only decoding it can fail.
    write_file(work.dir / "media/broken.png", "this is no image");
    // A readable image beside the working directory. If the card followed the path it would show
    // blue, so the message proves that the path was refused and not that the file was missing.
    write_image(work.tmp.path().toStdString() + "/outside.png", 40, 30, Qt::blue);
    const std::string outside_abs = heliodex::path_to_utf8(fs::path(work.tmp.path().toStdString()) / "outside.png");
    write_image(work.dir / "media/hist.png", 40, 30, Qt::yellow);

    // The two messages keep two states apart: this one means that the record names no image, the
    // other that it names something which could not be shown.
    const QString none = "Brak grafiki w pakiecie.";
    const QString unreadable = "Nie można odczytać grafiki.";
    struct Case {
        std::string name;
        std::string media;  // the panel's media member, as JSON
        QString source, roi, hist;  // expected text; empty when an image shows
    };
    // Empty values such as 0 and null count as no image, but 5, true and an array are not empty
    // and are reported as unreadable. Dot steps are judged by where they lead:
    // "./media/../media/src.png" stays inside and loads, while "media/../../outside.png" ends
    // beside the working directory and is refused.
    const Case cases[] = {
        {"three images", R"({"source_annotated":"media/src.png","thermal_roi":"media/roi.jpg","histogram":"media/hist.png"})",
         "", "", ""},
        {"no media", "null", none, none, none},
        {"media that is not an object", "\"media/src.png\"", none, none, none},
        {"empty paths", R"({"source_annotated":"","thermal_roi":null,"histogram":0})", none, none, none},
        {"missing file and not an image",
         R"({"source_annotated":"media/nothere.png","thermal_roi":"media/broken.png"})", unreadable, unreadable, none},
        {"path climbing out and absolute path",
         R"({"source_annotated":"../outside.png","thermal_roi":")" + outside_abs + R"(","histogram":"media/../../outside.png"})",
         unreadable, unreadable, unreadable},
        {"a value that is not a text", R"({"source_annotated":5,"thermal_roi":["media/roi.jpg"],"histogram":true})",
         unreadable, unreadable, unreadable},
        {"dot steps that stay inside", R"({"annotated_source":"./media/../media/src.png"})", "", none, none},
    };
    ShownCard shown(500);
    PanelCard& card = shown.card;
    // Has to come before the first panel, because without a working directory the card treats the
    // paths as naming nothing.
    card.set_base_dir(work.dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        card.show_panel(json(R"({"panel_id":"P","media":)" + c.media + "}"));
        const std::pair<QLabel*, QString> expected[] = {
            {card.image_source, c.source}, {card.image_secondary, c.roi}, {card.image_histogram, c.hist}};
        for (const auto& [label, text] : expected) {
            // Three signs have to agree for each label: no text, an entry in the map of stored
            // pixmaps and a pixmap on the label. If they drifted apart, a later resize could bring
            // back the image of an earlier panel.
            EXPECT_EQ(label->text(), text);
            EXPECT_EQ(card._image_pixmaps.count(label) == 1, text.isEmpty());
            EXPECT_EQ(!label->pixmap().isNull(), text.isEmpty());
        }
        // The height limit is recorded on every attempt, image or not.
        EXPECT_EQ(card._image_limits.at(card.image_source), 520);
        EXPECT_EQ(card._image_limits.at(card.image_secondary), 520);
        EXPECT_EQ(card._image_limits.at(card.image_histogram), 230);
    }
    // The images shown are the files named.
    card.show_panel(json(
        R"({"media":{"source_annotated":"media/src.png","thermal_roi":"media/roi.jpg","histogram":"media/hist.png"}})"));
    EXPECT_EQ(centre_colour(card.image_source), QColor(Qt::red));
    EXPECT_EQ(centre_colour(card.image_histogram), QColor(Qt::yellow));
    const QColor roi = centre_colour(card.image_secondary);
    // Checked with some tolerance instead of exactly. Pure green (0, 255, 0) passes, while the
    // red, yellow and blue test images each fail one of the two bounds.
    EXPECT_LT(roi.red(), 40);
    EXPECT_GT(roi.green(), 200);
}

TEST(PanelCardImages, WorkingDirectoryDecides) {
    WorkDir work;
    write_image(work.dir / "a.png", 40, 30, Qt::red);
    // The same record is shown three times, so what changes on the card comes from the working
    // directory alone. It also uses the alternative names roi and roi_histogram.
    const auto panel = json(R"({"media":{"source_annotated":"a.png","roi":"a.png","roi_histogram":"a.png"}})");
    ShownCard shown(500);
    PanelCard& card = shown.card;

    // Before any working directory, paths name nothing.
    card.show_panel(panel);
    for (QLabel* l : {card.image_source, card.image_secondary, card.image_histogram})
        EXPECT_EQ(l->text(), "Brak grafiki w pakiecie.");

    card.set_base_dir(work.dir);
    ASSERT_TRUE(card.base_dir.has_value());
    EXPECT_EQ(*card.base_dir, work.dir);
    // Setting it changes nothing on screen until the next panel.
    EXPECT_EQ(card.image_source->text(), "Brak grafiki w pakiecie.");
    // Three entries although the labels name the same file: the pixmaps are stored by label, not
    // by path.
    card.show_panel(panel);
    EXPECT_EQ(card._image_pixmaps.size(), 3u);

    card.set_base_dir(std::nullopt);
    EXPECT_FALSE(card.base_dir.has_value());
    EXPECT_EQ(card._image_pixmaps.size(), 3u);  // still showing the images
    EXPECT_FALSE(card.image_source->pixmap().isNull());
    card.show_panel(panel);
    // Showing the panel without a working directory drops the stored copies as well as the visible
    // images; otherwise the next resize would put them back.
    EXPECT_TRUE(card._image_pixmaps.empty());
    EXPECT_EQ(card.image_histogram->text(), "Brak grafiki w pakiecie.");
    EXPECT_TRUE(card.image_histogram->pixmap().isNull());
}

TEST(PanelCardImages, FirstNonEmptyKeyWithoutFallThrough) {
    WorkDir work;
    write_image(work.dir / "red.png", 40, 30, Qt::red);
    write_image(work.dir / "blue.png", 40, 30, Qt::blue);
    ShownCard shown(500);
    PanelCard& card = shown.card;
    card.set_base_dir(work.dir);

    // A missing first choice is not replaced by the good later one.
    card.show_panel(json(R"({"media":{"thermal_roi":"missing.png","roi":"red.png",
        "source_annotated":"missing.png","annotated_source":"red.png",
        "temperature_histogram":"missing.png","histogram":"red.png"}})"));
    // The choice depends only on whether a value is empty, not on whether its file loads, so
    // red.png is never tried here.
    for (QLabel* l : {card.image_source, card.image_secondary, card.image_histogram})
        EXPECT_EQ(l->text(), "Nie można odczytać grafiki.");

    // Empty values are passed over: the first non-empty one is taken.
    card.show_panel(json(R"({"media":{"thermal_roi":"","temperature_map":null,"roi":"red.png","roi_image":"blue.png",
        "source_annotated":0,"annotated_source":"blue.png",
        "temperature_histogram":false,"histogram":"","roi_histogram":"red.png"}})"));
    // The empty text and the null are skipped, and roi is taken before roi_image, so the result is
    // red and not blue.
    EXPECT_EQ(centre_colour(card.image_secondary), QColor(Qt::red));
    EXPECT_EQ(centre_colour(card.image_source), QColor(Qt::blue));
    EXPECT_EQ(centre_colour(card.image_histogram), QColor(Qt::red));
}

TEST(PanelCardImages, ScalingBox) {
    WorkDir work;
    write_image(work.dir / "wide.png", 2000, 100, Qt::red);
    write_image(work.dir / "tall.png", 100, 1000, Qt::red);
    write_image(work.dir / "small.png", 100, 50, Qt::red);

    // The histogram has its own expected size because its height limit is 230, against 520 for the
    // other two.
    struct Case {
        const char* name;
        int viewport;
        const char* image;
        QSize source, histogram;  // the source and ROI images share a box
    };
    // The box is max(240, viewport - 42) wide, and the image is fitted into it with its
    // proportions kept and fractions dropped. At 600 the width is 558: the wide image gets 558 ×
    // 100 / 2000 = 27.9, so 27 high. The small one gets 558 × 279, but as a histogram it would be
    // too high and is held to 460 × 230.
    const Case cases[] = {
        {"narrow viewport keeps the minimum width", 200, "wide.png", {240, 12}, {240, 12}},
        {"wide image fills the width", 600, "wide.png", {558, 27}, {558, 27}},
        {"tall image meets the height limits", 600, "tall.png", {52, 520}, {23, 230}},
        {"small image is enlarged", 600, "small.png", {558, 279}, {460, 230}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new card for each case, since the width under test is set when it is built.
        ShownCard shown(c.viewport);
        PanelCard& card = shown.card;
        // The expected sizes are worked out from this width, so a different viewport would make
        // the checks below meaningless.
        ASSERT_EQ(card.viewport()->width(), c.viewport);
        EXPECT_EQ(card._available_image_width(), std::max(240, c.viewport - 42));
        card.set_base_dir(work.dir);
        const std::string p = std::string("\"") + c.image + "\"";
        card.show_panel(json(R"({"media":{"source_annotated":)" + p + R"(,"thermal_roi":)" + p +
                             R"(,"histogram":)" + p + "}}"));
        EXPECT_EQ(card.image_source->pixmap().size(), c.source);
        EXPECT_EQ(card.image_secondary->pixmap().size(), c.source);
        EXPECT_EQ(card.image_histogram->pixmap().size(), c.histogram);
        // The stored copy stays full-size.
        const QImage original(QString::fromStdString((work.dir / c.image).string()));
        // Only the label's pixmap is scaled. Resizing relies on the stored copy being as large as
        // the file.
        EXPECT_EQ(card._image_pixmaps.at(card.image_source).size(), original.size());
    }
}

// Shrinks and then widens a shown card after its files have been deleted, so the new sizes can
// come only from the stored pixmaps.
TEST(PanelCardImages, ResizeRescalesLaterFromMemory) {
    WorkDir work;
    write_image(work.dir / "wide.png", 2000, 100, Qt::red);
    write_image(work.dir / "small.png", 100, 50, Qt::green);
    ShownCard shown(600);
    PanelCard& card = shown.card;
    card.set_base_dir(work.dir);
    card.show_panel(json(R"({"media":{"source_annotated":"wide.png","histogram":"small.png","roi":"none.png"}})"));
    ASSERT_EQ(card.image_source->pixmap().size(), QSize(558, 27));
    ASSERT_EQ(card.image_histogram->pixmap().size(), QSize(460, 230));

    // The files are gone: only the copies in memory remain.
    fs::remove(work.dir / "wide.png");
    fs::remove(work.dir / "small.png");

    card.resize(300, 900);
    // The rescaling waits for the event loop.
    EXPECT_EQ(card.image_source->pixmap().size(), QSize(558, 27));
    settle();
    // 300 - 42 = 258, and 258 × 100 / 2000 = 12.9 becomes 12. The histogram is now limited by the
    // width: 258 × 129 stays below its height limit of 230.
    EXPECT_EQ(card.image_source->pixmap().size(), QSize(258, 12));
    EXPECT_EQ(card.image_histogram->pixmap().size(), QSize(258, 129));
    // The label whose file was missing has no stored pixmap, so the rescaling must leave its
    // message in place.
    EXPECT_EQ(card.image_secondary->text(), "Nie można odczytać grafiki.");

    // Growing again starts from the full-size copy, not from the small one.
    card.resize(1000, 900);
    settle();
    // 1000 - 42 = 958 gives a height of 47. The histogram stops at 460 × 230 again, because its
    // height limit is reached before the width is used up.
    EXPECT_EQ(card.image_source->pixmap().size(), QSize(958, 47));
    EXPECT_EQ(card.image_histogram->pixmap().size(), QSize(460, 230));
    EXPECT_EQ(card._image_pixmaps.at(card.image_source).size(), QSize(2000, 100));
    // An enlargement of the small copy could have the right size too, so the content is looked at
    // as well.
    const QImage shown_img = card.image_source->pixmap().toImage();
    EXPECT_EQ(shown_img.pixelColor(shown_img.width() / 2, shown_img.height() / 2), QColor(Qt::red));
}

TEST(PanelCardImages, LabelWithoutLimitUses520) {
    WorkDir work;
    write_image(work.dir / "tall.png", 100, 1000, Qt::red);
    ShownCard shown(600);
    PanelCard& card = shown.card;
    card.set_base_dir(work.dir);
    card.show_panel(json(R"({"media":{"histogram":"tall.png"}})"));
    ASSERT_EQ(card.image_histogram->pixmap().size(), QSize(23, 230));
    // Normally show_panel records the limit, so the entry is removed by hand and the rescaling
    // called directly; showing the panel again would record 230 anew.
    card._image_limits.erase(card.image_histogram);
    card._rescale_label_image(card.image_histogram);
    // With 520 in place of 230 the height still decides: 100 × 1000 becomes 52 × 520.
    EXPECT_EQ(card.image_histogram->pixmap().size(), QSize(52, 520));
    // A label that shows a text is left alone.
    card._rescale_label_image(card.image_source);
    // The record named no source image, so there is no stored pixmap to scale; the call must
    // neither set an empty one nor clear the message.
    EXPECT_TRUE(card.image_source->pixmap().isNull());
    EXPECT_EQ(card.image_source->text(), "Brak grafiki w pakiecie.");
}
