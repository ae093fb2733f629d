/*
 * Checks the order, page count and contents of the work order PDF by writing real files and
 * reading them back with the poppler tools. The fixture lays out a temporary folder with images,
 * and its input() builds as many synthetic defects as a test asks for; tests then alter that input
 * before writing. The sequence and page count functions are tested on their own, without a file.
 * The rest covers the summary page, missing images, stopped writing, map outlines, table labels,
 * repair marks and, on Linux, memory use.
 */
#include "errors.h"
#include "json.h"
#include "package_builder.h"
#include "pdf_text.h"
#include "work_order.h"
#include "panel_rules.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace heliodex;
using heliodex::test::pdf_pages;
using heliodex::test::pdf_text;

namespace {

std::filesystem::path fs(const QString& s) { return std::filesystem::path(s.toStdString()); }

// Runs a poppler tool; the exit status and standard output.
std::pair<int, QString> run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // Waits up to five minutes. The status −1 also stands for a tool that could not be started, so
    // a missing tool fails the checks on the exit code.
    if (!p.waitForFinished(300000)) return {-1, {}};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// A working directory with a map image and one analysis image, and `n`
// defects whose priorities cycle through P0..P4 and an absent one.
class WorkOrder : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test goes on without its
    // images.
    void SetUp() override {
        QDir(dir.path()).mkpath("media");
        QFile map(dir.filePath("map.png"));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write(QByteArray::fromStdString(tools::image_bytes(600, 400, QColor(40, 70, 90))));
        map.close();
        QFile roi(dir.filePath("media/roi.png"));
        ASSERT_TRUE(roi.open(QIODevice::WriteOnly));
        // This file has no explicit close: the QFile destructor flushes and closes it when SetUp
        // returns, before a test reads it.
        roi.write(QByteArray::fromStdString(tools::image_bytes(320, 240, QColor(200, 80, 40))));
    }

    // Builds the JSON text of n panels, parses it into the fixture's project and returns an input
    // whose records point into that document. Panel i has the id PNL-(1000 + i) and table T(i / 24
    // + 1), with the row and column cycling by 2 and 12. Panel 1 is thus T1, row 2, column 2,
    // which a test looks for in the text. With n = 0 the array is empty and the input has no
    // defects.
    WorkOrderInput input(int n) {
        std::string json = R"({"panels": [)";
        // The third entry is a JSON null, not a missing member. P4 stands second, so the first
        // panel of the sorted work order is not the first of the list.
        const char* priorities[] = {"\"P0\"", "\"P4\"", "null", "\"P2\"", "\"P1\"", "\"P3\""};
        for (int i = 0; i < n; ++i) {
            // Squares of 24 on a grid with a step of 28, 20 across and 13 down. Panel 259 starts
            // at 552, 356 and ends at 576, 380, inside the 600 × 400 map. Panel 260 wraps round to
            // the first cell, so large counts lie on top of each other but stay on the map.
            const int x = 20 + (i % 20) * 28, y = 20 + (i / 20 % 13) * 28;
            if (i) json += ",";
            json += std::string(R"({"panel_id": "PNL-)") + std::to_string(1000 + i) +
                    R"(", "table_id": "T)" + std::to_string(i / 24 + 1) + R"(", "row": )" + std::to_string(i % 2 + 1) +
                    R"(, "col": )" + std::to_string(i % 12 + 1) + R"(, "priority": )" + priorities[i % 6] +
                    R"(, "defect": "Hot-spot", "service_status": "DO NAPRAWY", "report_comment": "Komentarz; ąę \"x\"",
                    "temperature": {"min_c": 30, "avg_c": 35.5, "max_c": 71.25, "reference_c": 40, "delta_reference_c": 31.25},
                    "media": {"thermal_roi": "media/roi.png"},
                    "polygon_2d": [[)" + std::to_string(x) + "," + std::to_string(y) + "],[" + std::to_string(x + 24) +
                    "," + std::to_string(y) + "],[" + std::to_string(x + 24) + "," + std::to_string(y + 24) + "],[" +
                    std::to_string(x) + "," + std::to_string(y + 24) + "]]}";
        }
        json += "]}";
        project = parse_json(json, "project.json");
        WorkOrderInput in;
        in.site = "Farma Zielona Łąka";
        in.inspection_date = "2026-06-14";
        in.base_dir = fs(dir.path());
        in.map_image = fs(dir.filePath("map.png"));
        // json_alias gets the document along with the address of the element, as a record is only
        // usable while its document exists.
        for (const auto& p : (*project)["panels"].GetArray()) in.panels.push_back(json_alias(project, &p));
        return in;
    }

    QTemporaryDir dir;
    JsonDocPtr project;
};

}  // namespace

struct SequenceCase {
    std::vector<const char*> priorities;  // nullptr: no priority member
    std::vector<int> order;               // indices into `priorities`
};

class WorkOrderSequence : public ::testing::TestWithParam<SequenceCase> {};

// Each record carries its index in the list as its panel_id, so the resulting order can be read
// back as plain indices.
TEST_P(WorkOrderSequence, MostUrgentFirstListOrderWithinAClass) {
    auto doc = make_empty_object();
    auto& a = doc->GetAllocator();
    JsonValue panels(rapidjson::kArrayType);
    for (std::size_t i = 0; i < GetParam().priorities.size(); ++i) {
        JsonValue rec(rapidjson::kObjectType);
        rec.AddMember("panel_id", static_cast<int>(i), a);
        // StringRef stores the pointer without copying the text. That holds here because the
        // priorities are string literals, which outlive the document.
        if (GetParam().priorities[i]) rec.AddMember("priority", rapidjson::StringRef(GetParam().priorities[i]), a);
        panels.PushBack(rec, a);
    }
    doc->AddMember("panels", panels, a);
    std::vector<JsonPtr> records;
    // The pointers are taken only after the array has been moved into the document, since
    // AddMember leaves the local value empty.
    for (const auto& p : (*doc)["panels"].GetArray()) records.push_back(json_alias(doc, &p));
    std::vector<int> got;
    for (const JsonPtr& p : work_order_sequence(records)) got.push_back((*p)["panel_id"].GetInt());
    EXPECT_EQ(got, GetParam().order);
}

// In the second case the missing priority and the unknown "x" rank last, after P0, and keep their
// list order: 1, 3, 0, 2. The third shows that case is ignored and that text after the digit does
// not matter: "P4 pilne" ranks as P4, and "p3" and "P34" tie as P3. An empty list gives an empty
// sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkOrderSequence,
    ::testing::Values(SequenceCase{{"P0", "P4", "P2", "P4"}, {1, 3, 2, 0}},
                      SequenceCase{{nullptr, "P1", "x", "P0"}, {1, 3, 0, 2}},
                      SequenceCase{{"p3", "P34", "P4 pilne", "P1"}, {2, 0, 1, 3}},  // P34 is a P3, as its colour
                      SequenceCase{{}, {}}));

TEST(WorkOrderPages, TitleAndMapThenOnePagePerThreeDefects) {
    // Two fixed pages plus the defects divided by three, rounded up: 4 defects give 2 + 2 = 4, and
    // 20000 give 2 + 6667 = 6669. No defects still leave the title and the map.
    const std::pair<std::size_t, int> table[] = {{0, 2}, {1, 3}, {3, 3}, {4, 4}, {6, 4}, {7, 5}, {20000, 6669}};
    for (const auto& [defects, pages] : table) {
        EXPECT_EQ(work_order_page_count(defects), pages) << defects;
        EXPECT_EQ(work_order_page_count(defects, false), pages) << defects;
        EXPECT_EQ(work_order_page_count(defects, true), pages + 1) << defects;  // the summary page
    }
}

TEST_F(WorkOrder, RendersEveryPageAndHoldsEveryPanelId) {
    const QString pdf = dir.filePath("zlecenie.pdf");
    int calls = 0;
    // Eight defects take 2 + 3 = 5 pages. The callback must run once a page, with done counting
    // from 1 and the total known from the first call; returning true lets the writing go on.
    ASSERT_TRUE(write_work_order_pdf(fs(pdf), input(8), [&](int done, int total) {
        ++calls;
        EXPECT_EQ(total, 5);
        EXPECT_EQ(done, calls);
        return true;
    }));
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(pdf_pages(pdf), 5);

    // Every page renders.
    const auto [render_code, render_out] = run("pdftoppm", {"-r", "24", "-png", pdf, dir.filePath("strona")});
    EXPECT_EQ(render_code, 0);
    // pdftoppm writes one image per page under the given prefix, so the number of files is the
    // number of pages rendered. The low resolution keeps this quick.
    EXPECT_EQ(QDir(dir.path()).entryList({"strona*.png"}).size(), 5);

    const auto [text_code, text] = run("pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(text_code, 0);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(text.contains(QStringLiteral("PNL-%1").arg(1000 + i))) << i;
    // The values 71.25 and 31.25 lie exactly between two one-decimal figures and are expected as
    // 71,2 and 31,2, with a decimal comma. The comment with its semicolon, quotes and Polish
    // letters must come through unchanged.
    for (const char* s : {"Zlecenie serwisowe", "Farma Zielona Łąka", "2026-06-14", "Mapa usterek", "Strona 1 z 5",
                          "Strona 5 z 5", "stół T1, rząd 2, kolumna 2", "71,2 °C", "31,2 °C", "Komentarz; ąę \"x\""}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
    }
    // P4 first: the defect numbered 1 is the first P4 record of the list.
    const auto first_block = QRegularExpression(R"(\b1\.\s+Panel (\S+))").match(text);
    ASSERT_TRUE(first_block.hasMatch());
    EXPECT_EQ(first_block.captured(1), QStringLiteral("PNL-1001"));
}

TEST_F(WorkOrder, PageCountGrowsWithTheDefects) {
    // Ten defects need four block pages, the last with a single block: 2 + 4 = 6.
    for (const auto& [defects, pages] : {std::pair{0, 2}, {3, 3}, {4, 4}, {10, 6}}) {
        const QString pdf = dir.filePath(QStringLiteral("z%1.pdf").arg(defects));
        ASSERT_TRUE(write_work_order_pdf(fs(pdf), input(defects)));
        EXPECT_EQ(pdf_pages(pdf), pages) << defects;
    }
}

// A summary page is one page more, right after the title page; the other
// pages are those of the work order without it, numbered on.
TEST_F(WorkOrder, ASummaryPageFollowsTheTitlePage) {
    // No block pages, a second page with one block, and a third page with one block: 2, 4 and 5
    // pages before the summary is added.
    for (int defects : {0, 4, 7}) {
        SCOPED_TRACE(defects);
        const QString plain = dir.filePath("bez.pdf"), with = dir.filePath("z.pdf");
        ASSERT_TRUE(write_work_order_pdf(fs(plain), input(defects)));
        WorkOrderInput in = input(defects);
        QRectF painted;
        // Called while the PDF is being written, so painted, captured by reference, holds the area
        // by the time write_work_order_pdf returns.
        in.summary = [&painted](QPainter& p, const QRectF& area) {
            painted = area;
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
            p.drawText(area, Qt::AlignCenter, QStringLiteral("wykresy podsumowania"));
        };
        int calls = 0;
        ASSERT_TRUE(write_work_order_pdf(fs(with), in, [&](int, int total) {
            ++calls;
            // The total reported to the callback has to count the summary page from the start.
            EXPECT_EQ(total, work_order_page_count(std::size_t(defects), true));
            return true;
        }));
        const int pages = pdf_pages(plain);
        EXPECT_EQ(pages, work_order_page_count(std::size_t(defects)));
        EXPECT_EQ(pdf_pages(with), pages + 1);
        EXPECT_EQ(calls, pages + 1);
        // Inside the page's margins, below its heading.
        EXPECT_TRUE(QRectF(0, 0, 2480, 3508).contains(painted)) << painted.width() << " x " << painted.height();
        // Containment alone would also accept a tiny or empty rectangle, so the area must fill
        // most of the page as well.
        EXPECT_GT(painted.width(), 2000);
        EXPECT_GT(painted.height(), 2800);

        const QString summary = pdf_text(with, 2, 2);
        EXPECT_TRUE(summary.contains(QStringLiteral("Podsumowanie inspekcji"))) << summary.toStdString();
        EXPECT_TRUE(summary.contains(QStringLiteral("wykresy podsumowania")));
        EXPECT_TRUE(summary.contains(QStringLiteral("Strona 2 z %1").arg(pages + 1)));
        EXPECT_TRUE(pdf_text(with, 3, 3).contains(QStringLiteral("Mapa usterek")));
        // Every other page as it was, but for its number.
        auto numbered_off = [](QString text) {
            // Both the number and the total differ between the two files, for example "Strona 2 z
            // 4" against "Strona 3 z 5", so the whole phrase is removed before comparing.
            return text.remove(QRegularExpression(QStringLiteral(R"(Strona \d+ z \d+)")));
        };
        EXPECT_EQ(numbered_off(pdf_text(with, 1, 1)), numbered_off(pdf_text(plain, 1, 1)));
        // The title page keeps its place and is compared directly above; from the map on, page n
        // of the plain file is page n + 1 of the one with a summary.
        for (int page = 2; page <= pages; ++page) {
            EXPECT_EQ(numbered_off(pdf_text(with, page + 1, page + 1)), numbered_off(pdf_text(plain, page, page)))
                << "page " << page;
        }
        EXPECT_FALSE(pdf_text(plain).contains(QStringLiteral("Podsumowanie inspekcji")));
    }
}

// The map path names a file that does not exist, and without a base folder the relative media
// paths lead nowhere. Each gap is then explained by a text on the page, and the count stays at 2 +
// 2 = 4.
TEST_F(WorkOrder, WithoutMapOrImagesStillWritesEveryPage) {
    WorkOrderInput in = input(4);
    in.map_image = fs(dir.filePath("brak.png"));
    in.base_dir.reset();
    const QString pdf = dir.filePath("bez.pdf");
    ASSERT_TRUE(write_work_order_pdf(fs(pdf), in));
    EXPECT_EQ(pdf_pages(pdf), 4);
    const auto [code, text] = run("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains(QStringLiteral("same obrysy")));
    EXPECT_TRUE(text.contains(QStringLiteral("Brak obrazu analizy")));
}

TEST_F(WorkOrder, StoppedOrFailedWritingLeavesNoFile) {
    const QString pdf = dir.filePath("stop.pdf");
    // Nine defects make five pages, and the callback refuses at the third, so the writing stops
    // midway. A stop is reported as false, not as an exception.
    EXPECT_FALSE(write_work_order_pdf(fs(pdf), input(9), [](int done, int) { return done < 3; }));
    EXPECT_FALSE(QFile::exists(pdf));

    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stary");
    old.close();
    // Stopping at the first page must also leave a file already at that path as it was, with its
    // old contents.
    EXPECT_FALSE(write_work_order_pdf(fs(pdf), input(9), [](int, int) { return false; }));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("stary"));

    // The folder "brak" was never created. A file that cannot be written throws, which keeps it
    // apart from a stop by the callback.
    EXPECT_THROW(write_work_order_pdf(fs(dir.filePath("brak/x.pdf")), input(1)), FileError);
}

// The map page draws an outline exactly where the map draws one: without a
// map image the page says which it shows, outlines or nothing.
TEST_F(WorkOrder, DrawsTheOutlinesTheMapDraws) {
    // The extra text goes between the second and third corners and brings its own trailing comma,
    // so an empty one leaves a valid plain square.
    auto square_with = [](const std::string& extra) {
        return "[[0,0],[100,0]," + extra + "[100,100],[0,100]]";
    };
    // Makes n distinct points in rows of 100: point 250 is at 50, 2.
    auto many = [](int n) {
        std::string out = "[";
        for (int i = 0; i < n; ++i) out += (i ? ",[" : "[") + std::to_string(i % 100) + "," + std::to_string(i / 100) + "]";
        return out + "]";
    };
    // Points that cannot be read are skipped one by one, and the outline is drawn if at least
    // three are left. Both damaged squares keep four good corners, while the third case keeps two.
    // The limit of 10000 points is inclusive.
    const struct {
        const char* name;
        std::string polygon;
        bool drawn;
    } cases[] = {
        {"square", square_with(""), true},
        {"unreadable_point_skipped", square_with(R"([50,"x"],)"), true},
        {"not_a_number_point_skipped", square_with("[NaN,5],[1],"), true},
        {"fewer_than_three_readable", R"([[0,0],[100,0],["a","b"]])", false},
        {"at_the_bound", many(10000), true},
        {"over_the_bound", many(10001), false},
        {"not_an_array", R"("0,0 1,1 2,2")", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = R"({"panels": [{"panel_id": "A", "priority": "P4", "defect": "x", "polygon_2d": )" +
                                 c.polygon + "}]}";
        project = parse_json(json, "project.json");
        // Neither a map image nor a base folder is set, so the page has to state what it shows in
        // words.
        WorkOrderInput in;
        in.panels.push_back(json_alias(project, &(*project)["panels"][0]));
        const QString pdf = dir.filePath(QStringLiteral("obrys.pdf"));
        ASSERT_TRUE(write_work_order_pdf(fs(pdf), in));
        // Reads page 2 only, the map page when there is no summary.
        const auto [code, text] = run("pdftotext", {"-f", "2", "-l", "2", pdf, "-"});
        ASSERT_EQ(code, 0);
        // Exactly one of the two messages must appear, so a page with both or neither fails.
        EXPECT_EQ(text.contains(QStringLiteral("same obrysy")), c.drawn) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("Brak podglądu mapy i obrysów")), !c.drawn) << text.toStdString();
    }
}

#ifdef Q_OS_LINUX
// Peak resident memory of this process in kB (Linux only).
static long peak_memory_kb() {
    // VmHWM is the highest resident size so far and does not fall when memory is freed, so a peak
    // in the middle of the writing still shows afterwards. Returns −1 if the figure cannot be
    // read.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const auto m = QRegularExpression(R"(VmHWM:\s+(\d+))").match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

TEST_F(WorkOrder, TwentyThousandDefectsArePaintedPageByPage) {
    WorkOrderInput in = input(20000);
    in.base_dir.reset();  // the blocks without images: the pages are what counts here
    // Taken after the input is built, so the JSON of 20000 panels is already part of the starting
    // figure and the difference shows mainly the writing.
    const long before = peak_memory_kb();
    const QString pdf = dir.filePath("duze.pdf");
    ASSERT_TRUE(write_work_order_pdf(fs(pdf), in));
    const long after = peak_memory_kb();
    EXPECT_EQ(pdf_pages(pdf), 6669);
    // Pages leave memory once painted: the whole document does not stay.
    EXPECT_LT(after - before, 150 * 1024) << before << " kB before, " << after << " kB after";
}
#endif

// The map page labels the tables of the whole farm, those without a defect
// too; without the farm's panels it has no table labels, and a farm whose
// outlines cannot be read still gets its page.
TEST_F(WorkOrder, TheMapPageLabelsTheTablesOfTheFarm) {
    // Gives a panel 60 wide at the given x, between y 200 and 260, so panels at 100, 400 and 700
    // stand apart. A non-empty outline replaces the polygon as raw JSON.
    auto panel = [](const std::string& id, const std::string& table, int x, const char* priority,
                    const std::string& outline = {}) {
        const std::string xs = std::to_string(x), xe = std::to_string(x + 60);
        return R"({"panel_id": ")" + id + R"(", "table_id": ")" + table + R"(", "priority": ")" + priority +
               R"(", "defect": "Hot-spot", "polygon_2d": )" +
               (outline.empty() ? "[[" + xs + ",200],[" + xe + ",200],[" + xe + ",260],[" + xs + ",260]]" : outline) + "}";
    };
    // One unreadable outline takes away the labels of all the tables, not just that of T9, while
    // the page and the defects' numbers remain.
    const struct {
        const char* name;
        bool with_farm;
        std::string extra;  // one more panel of the farm
        std::vector<QString> labels;
    } cases[] = {
        {"without_the_farm", false, {}, {}},
        {"every_table", true, {}, {"T1", "T2", "T3"}},
        {"damaged_outline", true, "," + panel("X", "T9", 0, "P0", R"("0,0 1,1")"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // T1 and T3 have a defect each; T2 none.
        project = parse_json(R"({"panels": [)" + panel("A", "T1", 100, "P4") + "," + panel("B", "T2", 400, "P0") + "," +
                                 panel("C", "T3", 700, "P2") + c.extra + "]}",
                             "project.json");
        WorkOrderInput in;
        const auto& all = (*project)["panels"];
        // Only A and C are passed as defects, so T2 can reach the map solely through the farm's
        // panels.
        for (const char* id : {"A", "C"}) {
            for (const auto& p : all.GetArray()) {
                if (std::string(p["panel_id"].GetString()) == id) in.panels.push_back(json_alias(project, &p));
            }
        }
        if (c.with_farm) {
            for (const auto& p : all.GetArray()) in.farm_panels.push_back(json_alias(project, &p));
        }
        const QString pdf = dir.filePath(QStringLiteral("stoly.pdf"));
        ASSERT_TRUE(write_work_order_pdf(fs(pdf), in));
        // Split into whole words, so that a label is counted only where it stands alone, and a
        // table drawn twice would fail as well.
        const QStringList words = pdf_text(pdf, 2, 2).split(QRegularExpression(R"(\s+)"), Qt::SkipEmptyParts);
        for (const char* t : {"T1", "T2", "T3", "T9"}) {
            const bool labelled = std::find(c.labels.begin(), c.labels.end(), QString::fromLatin1(t)) != c.labels.end();
            EXPECT_EQ(words.count(QString::fromLatin1(t)), labelled ? 1 : 0) << t;
        }
        EXPECT_TRUE(words.contains("1") && words.contains("2"));  // the defects' numbers all the same
    }
}

// The crew's log on paper: a block whose panel the log holds says what was
// done; without a log no block has the line.
TEST_F(WorkOrder, LoggedRepairsAreMarkedDone) {
    WorkOrderInput in = input(4);
    const QString plain_pdf = dir.filePath("bez.pdf");
    ASSERT_TRUE(write_work_order_pdf(fs(plain_pdf), in));
    // Two of the four panels are in the log. The last field decides the wording: true puts
    // "zrobione —" before the status, false leaves the status and date alone. The second mark has
    // an empty name, and its line is still expected to hold the status and date.
    in.repair_mark = [](const JsonValue& panel) -> std::optional<RepairMark> {
        const std::string id = panel_id_text(panel);
        if (id == "PNL-1000") return RepairMark{"naprawiono", "2026-03-05", "Jan Nowak", true};
        if (id == "PNL-1001") return RepairMark{"do ponownej kontroli", "2026-03-06", "", false};
        return std::nullopt;
    };
    const QString pdf = dir.filePath("dziennik.pdf");
    ASSERT_TRUE(write_work_order_pdf(fs(pdf), in));
    const auto [plain_code, plain] = run("pdftotext", {"-layout", plain_pdf, "-"});
    const auto [code, text] = run("pdftotext", {"-layout", pdf, "-"});
    ASSERT_EQ(code, 0);
    EXPECT_FALSE(plain.contains(QStringLiteral("Dziennik napraw")));
    // One line for each logged panel and none for the other two, PNL-1002 and PNL-1003.
    EXPECT_EQ(text.count(QStringLiteral("Dziennik napraw")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("zrobione — naprawiono, 2026-03-05"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("do ponownej kontroli, 2026-03-06")));
    EXPECT_FALSE(text.contains(QStringLiteral("zrobione — do ponownej")));
}
