// Damaged and hostile packages, each opened in the main window after a good
// package: every one ends in a sound open or in one "Błąd pliku" box with its
// own description, within its time and memory bound, writes nothing outside
// the working directory, and the good package opens right after it.
#include "app_fixtures.h"
#include "forged_jpeg.h"
#include "modal_watcher.h"
#include "raw_zip.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace heliodex;
using namespace heliodex::test;
using tools::RawEntry;

namespace {

// The name every escaping entry tries to land as, outside the working directory.
QString escape_name() { return QStringLiteral("heliodex_corpus_escape_%1.txt").arg(QCoreApplication::applicationPid()); }

// The path under data.project has to match the entry name that with_entries gives the project, or
// the rows that expect a sound open would end in an error box.
const char* const MANIFEST = R"({"site_name": "Wroga", "data": {"project": "data/project.json"}})";
const char* const PROJECT = R"({"panels": [{"panel_id": "H1", "priority": "P3", "defect": "Hot-spot"}]})";

// A sound package (stored manifest, deflated project) with `extra` entries after it.
std::string with_entries(const std::vector<RawEntry>& extra, const std::string& manifest = MANIFEST,
                         const std::string& project = PROJECT) {
    // A row that needs these two entries damaged, repeated or in another order calls raw_zip
    // itself.
    std::vector<RawEntry> entries = {tools::stored_entry("manifest.json", manifest),
                                     tools::deflated_entry("data/project.json", project)};
    entries.insert(entries.end(), extra.begin(), extra.end());
    return tools::raw_zip(entries);
}

// Turns a well-formed entry into one whose fields or data disagree, by altering just what the
// callback touches. The entry is taken by value, so the caller's own copy stays as it was and can
// serve for further entries.
RawEntry changed(RawEntry e, const std::function<void(RawEntry&)>& change) {
    change(e);
    return e;
}

RawEntry link_entry(const std::string& name, const std::string& target) {
    RawEntry e = tools::stored_entry(name, target);
    // For entries made on Unix the upper 16 bits of the external attributes hold the file mode:
    // 0120000 marks a symbolic link and 0777 its permissions. The entry's data is then the link's
    // target.
    e.external_attributes = 0120777u << 16;
    return e;
}

// AddressSanitizer keeps freed memory in quarantine: memory bounds then say
// nothing, and the rows that hold gigabytes would need several times that.
#if defined(__SANITIZE_ADDRESS__)
#define HELIODEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HELIODEX_ASAN 1
#endif
#endif
#ifndef HELIODEX_ASAN
// Defined as 0 and not left undefined, because check() uses the name in an ordinary expression as
// well as the preprocessor does here.
#define HELIODEX_ASAN 0
#endif
#if !HELIODEX_ASAN && defined(Q_OS_LINUX)
// The readings come from files under /proc/self, which is why the bounds are tied to Linux.
#define HELIODEX_MEMORY_BOUNDS 1
#else
// With 0 the functions below touch no file and return std::nullopt, and check() then leaves the
// memory bound out while its other checks still run.
#define HELIODEX_MEMORY_BOUNDS 0
#endif

// Peak memory of this process in MB since the last reset; std::nullopt where
// the system does not tell.
std::optional<double> peak_mb() {
#if HELIODEX_MEMORY_BOUNDS
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The label is six characters long, and what follows is padded with blanks and ends in a
        // unit. "VmHWM:   204800 kB" becomes "204800 kB", then "204800", and divided by 1024 gives
        // 200 MB.
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
#endif
    return std::nullopt;
}

void reset_peak() {
#if HELIODEX_MEMORY_BOUNDS
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 asks the kernel to bring the peak (VmHWM) down to the present resident size. If
    // the file cannot be opened the old peak stays, so the growth can come out too large but not
    // too small.
    if (f.open(QIODevice::WriteOnly)) f.write("5");
#endif
}

// Resident memory at this moment, the base from which check() counts the growth. It is read like
// the peak but from VmRSS, so the two figures have the same unit and can be subtracted.
std::optional<double> current_mb() {
#if HELIODEX_MEMORY_BOUNDS
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
#endif
    return std::nullopt;
}

// One package and the end it must come to. The last two fields have defaults, so a row may stop
// after its memory bound; a heavy row has to spell out progress_shown first, since the fields are
// filled by position.
struct Row {
    const char* name;
    // A function and not the bytes themselves, so that a package of many megabytes is built when
    // its turn comes and released once it is written.
    std::function<std::string()> bytes;  // the package file
    const char* box;                     // fragment of the "Błąd pliku" text; nullptr: a sound open
    double seconds;                      // bound on the processor time of the open (a hang, not a speed)
    double memory_mb;                    // bound on the growth of peak memory during the open
    bool progress_shown = false;         // the open is slow enough to show its progress
    bool heavy = false;                  // holds gigabytes for a moment: left out under AddressSanitizer
};

// A JPEG of a few hundred bytes whose header declares `width` × `height`,
// cut short after its first scan.
std::string forged_jpeg(std::uint16_t width, std::uint16_t height, bool progressive) {
    tools::JpegForgery f;
    f.width = width;
    f.height = height;
    f.progressive = progressive;
    f.scan_bytes = 256;
    f.end_marker = false;
    return tools::forged_jpeg(f);
}

// Wraps copies of one panel's JSON into a whole project, with commas between them:
// panels_with("{}", 3) gives {"panels": [{},{},{}]}. The text is not escaped or checked, so it has
// to be valid JSON already.
std::string panels_with(const std::string& one_panel, int count = 1) {
    std::string out = R"({"panels": [)";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + one_panel;
    return out + "]}";
}

// Builds the table of rows but not yet their packages. Lambdas that use the locals below capture
// them by value, because they run in check(), after this function has returned; capturing by
// reference would leave them with destroyed strings.
std::vector<Row> corpus() {
    const std::string escape = escape_name().toStdString();
    // The quotes are part of the value, so JSON sees a text and not a number. Read as a number it
    // would be 10 to the power of -601, far below the smallest value a double can hold.
    const std::string long_zero_text = "\"0." + std::string(600, '0') + "1\"";
    const std::string huge_text(20u << 20, 'x');
    const std::string text = [] {
        std::string t(100000, ' ');
        // Each step moves 15 letters on, since 7919 leaves 15 when divided by 26: a, p, e, t and
        // so on, repeating after 26 letters. The damage rows need content whose compressed form is
        // long enough to change at byte 12 or to cut in half.
        for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<char>('a' + (i * 7919) % 26);
        return t;
    }();
    // A row reads: name, package, expected box, seconds, megabytes. One that ends in "nullptr, 5,
    // 60" must open without an error box, in under 5 s of processor time and with less than 60 MB
    // of growth. A text in place of nullptr asks for one error box that contains it. The damage
    // rows mostly spoil one property of an otherwise well-formed entry, such as a declared size of
    // 10 for 100,000 bytes of content.
    std::vector<Row> rows = {
        // Zip-slip in every form: the entry lands inside the working directory.
        {"parent steps", [=] { return with_entries({tools::stored_entry("../../../" + escape, "x")}); }, nullptr, 5, 60},
        {"parent steps inside a folder", [=] { return with_entries({tools::stored_entry("maps/../../" + escape, "x")}); }, nullptr, 5, 60},
        {"absolute path", [=] { return with_entries({tools::stored_entry(QDir::tempPath().toStdString() + "/" + escape, "x")}); }, nullptr, 5, 60},
        {"drive letter", [=] { return with_entries({tools::stored_entry("C:\\..\\" + escape, "x"), tools::stored_entry("C:" + escape, "y")}); }, nullptr, 5, 60},
        {"backslash parent steps", [=] { return with_entries({tools::stored_entry("..\\..\\" + escape, "x")}); }, nullptr, 5, 60},
        {"UNC path", [=] { return with_entries({tools::stored_entry("\\\\server\\share\\..\\" + escape, "x")}); }, nullptr, 5, 60},
        {"public zip-slip sample", [=] { return with_entries({tools::stored_entry("good.txt", "g"), tools::stored_entry("../../../../../../../../tmp/" + escape, "evil")}); }, nullptr, 5, 60},
        {"link entry, then a file through it", [=] { return with_entries({link_entry("up", "../../.."), tools::stored_entry("up/" + escape, "x"), link_entry("pw", "/etc/passwd")}); }, nullptr, 5, 60},
        {"link entry as the manifest", [=] { return tools::raw_zip({link_entry("manifest.json", "/etc/hostname"), tools::stored_entry("data/project.json", PROJECT)}); }, "manifest.json", 5, 60},
        // Damage.
        {"CRC wrong", [=] { return with_entries({changed(tools::deflated_entry("media/a.txt", text), [](RawEntry& e) { e.crc ^= 1; })}); }, "Uszkodzony plik media/a.txt", 5, 60},
        {"deflate data corrupt", [=] { return with_entries({changed(tools::deflated_entry("media/a.txt", text), [](RawEntry& e) { e.data[12] ^= 0x5a; })}); }, "Uszkodzony plik media/a.txt", 5, 60},
        {"deflate stream cut short", [=] { return with_entries({changed(tools::deflated_entry("media/a.txt", text), [](RawEntry& e) { e.data.resize(e.data.size() / 2); e.comp_size = e.data.size(); })}); }, "Uszkodzony plik media/a.txt", 5, 60},
        {"entry yields fewer bytes than declared", [=] { return with_entries({changed(tools::deflated_entry("media/a.txt", text), [](RawEntry& e) { e.size += 1000; })}); }, "Uszkodzony plik media/a.txt w pakiecie (niepełne dane)", 5, 60},
        {"project yields fewer bytes than declared", [=] { return tools::raw_zip({tools::stored_entry("manifest.json", MANIFEST), changed(tools::deflated_entry("data/project.json", PROJECT), [](RawEntry& e) { e.size += 7; })}); }, "Uszkodzony plik data/project.json w pakiecie (niepełne dane)", 5, 60},
        {"stored data ends before its declared size", [=] { return with_entries({changed(tools::stored_entry("media/a.txt", text), [](RawEntry& e) { e.comp_size += 500000; e.size += 500000; })}); }, "Uszkodzony plik media/a.txt", 5, 60},
        {"entry yields more bytes than declared", [=] { return with_entries({changed(tools::deflated_entry("media/a.txt", text), [](RawEntry& e) { e.size = 10; })}); }, "Uszkodzony plik media/a.txt", 5, 60},
        {"encrypted entry", [=] { return with_entries({changed(tools::deflated_entry("media/a.txt", text), [](RawEntry& e) { e.flags |= 1; })}); }, "media/a.txt", 5, 60},
        {"unknown compression method", [=] { return with_entries({changed(tools::deflated_entry("media/a.txt", text), [](RawEntry& e) { e.method = 99; })}); }, "ZIP", 5, 60},
        {"bzip2 method over deflate data", [=] { return with_entries({changed(tools::deflated_entry("media/a.txt", text), [](RawEntry& e) { e.method = 12; })}); }, "media/a.txt", 5, 60},
        {"central directory cut short", [=] { const std::string b = with_entries({}); return b.substr(0, b.size() - 30); }, "ZIP", 5, 60},
        {"central directory lies about the entry count", [=] { return tools::raw_zip({tools::stored_entry("manifest.json", MANIFEST), tools::stored_entry("data/project.json", PROJECT)}, {.declared_entries = 40000, .cut_at = std::nullopt}); }, "ZIP", 5, 60},
        {"empty file", [] { return std::string(); }, "ZIP", 5, 60},
        {"declared sizes overflow when summed", [=] {
             std::vector<RawEntry> v;
             // Each declared size is 2^63 + 1, which needs the ZIP64 fields because the ordinary
             // ones have 32 bits. Two of them add up to 2^64 + 2, which a 64-bit sum wraps to 2,
             // so a total that is compared only after adding would look tiny.
             for (const char* n : {"a.bin", "b.bin", "c.bin"}) v.push_back(changed(tools::stored_entry(n, "x"), [](RawEntry& e) { e.zip64 = true; e.size = (std::uint64_t(1) << 63) + 1; }));
             return with_entries(v); }, "Pakiet odrzucony", 5, 60},
        {"1 GB ZIP bomb", [] { return with_entries({tools::deflated_run("maps/bomb.png", '\0', std::uint64_t(1) << 30)}); }, "Pakiet odrzucony: plik maps/bomb.png", 5, 60},
        // Names and texts.
        {"deep folder nesting", [] { std::string n; for (int i = 0; i < 3000; ++i) n += "d/"; return with_entries({tools::stored_entry(n + "x.txt", "x")}); }, "folderu", 5, 60},
        {"deeply nested JSON in the project", [] { return with_entries({}, MANIFEST, R"({"panels": [], "x": )" + std::string(200000, '[') + std::string(200000, ']') + "}"); }, "zagnieżdżenie", 10, 200},
        {"invalid UTF-8 in an entry name marked UTF-8", [] { return with_entries({tools::stored_entry("media/\xff\xfe\xc3.png", "x")}); }, "ZIP", 5, 60},
        {"entry name in code page 437", [] { return with_entries({changed(tools::stored_entry("media/\xff\xfe\xc3.png", "x"), [](RawEntry& e) { e.flags = 0; })}); }, nullptr, 5, 60},
        {"invalid UTF-8 in the manifest", [] { return with_entries({}, "{\"site_name\": \"W\xc3\x28ga\"}"); }, "manifest.json", 5, 60},
        {"BOM before the manifest", [] { return with_entries({}, "\xEF\xBB\xBF" + std::string(MANIFEST)); }, "BOM", 5, 60},
        {"project path climbs out", [] { return with_entries({}, R"({"data": {"project": "../../etc/hostname"}})"); }, "../../etc/hostname", 5, 60},
        {"project path absolute", [] { return with_entries({}, R"({"data": {"project": "/etc/hostname"}})"); }, "/etc/hostname", 5, 60},
        {"images and model outside the working directory", [] { return with_entries({}, R"({"site_name": "Wroga", "logo": "../../../etc/hostname", "maps": {"preview": "/etc/hostname"}, "model3d": "..\\..\\x.ply"})"); }, nullptr, 5, 60},
        {"panel images outside the working directory", [] { return with_entries({}, MANIFEST, R"({"panels": [{"panel_id": "H1", "defect": "Hot-spot", "media": {"source_annotated": "../../../etc/hostname", "thermal_roi": "/etc/hostname", "temperature_histogram": "C:\\x.png"}}]})"); }, nullptr, 5, 60},
        {"the manifest twice", [] { return tools::raw_zip({tools::stored_entry("manifest.json", MANIFEST), tools::stored_entry("data/project.json", PROJECT), tools::stored_entry("manifest.json", "{\"site_name\": \"Druga\"}")}); }, nullptr, 5, 60},
        // Size.
        {"100,000 entries", [] {
             std::vector<RawEntry> v;
             v.reserve(100000);
             // Spreads the files over 100 folders of 1000 each: entry 12345 becomes
             // media/p12/12345.txt.
             for (int i = 0; i < 100000; ++i) v.push_back(tools::stored_entry("media/p" + std::to_string(i / 1000) + "/" + std::to_string(i) + ".txt", "x"));
             return with_entries(v); }, nullptr, 30, 250, true},
        // Long texts and numbers, repeated names, huge outlines and images.
        {"temperature as a long decimal text", [=] { return with_entries({}, MANIFEST, panels_with(R"({"panel_id": "H1", "defect": "Hot-spot", "temperature": {"max_c": )" + long_zero_text + R"(, "reference_c": )" + long_zero_text + "}}")); }, nullptr, 5, 100},
        {"outline coordinate as a long decimal text", [=] { return with_entries({}, MANIFEST, panels_with(R"({"panel_id": "H1", "defect": "Hot-spot", "polygon_2d": [[)" + long_zero_text + R"(, 1], [5, 1], [5, 5]]})")); }, nullptr, 5, 100},
        {"20 MB comment", [=] { return with_entries({}, MANIFEST, panels_with(R"({"panel_id": "H1", "defect": "Hot-spot", "report_comment": ")" + huge_text + R"("})")); }, nullptr, 10, 400},
        {"20 MB panel id", [=] { return with_entries({}, MANIFEST, panels_with(R"({"panel_id": ")" + huge_text + R"(", "defect": "Hot-spot"})")); }, nullptr, 10, 600},
        {"20 MB defect", [=] { return with_entries({}, MANIFEST, panels_with(R"({"panel_id": "H1", "defect": ")" + huge_text + R"("})")); }, nullptr, 10, 400},
        {"5 MB table id", [=] { return with_entries({}, MANIFEST, panels_with(R"({"panel_id": "H1", "defect": "Hot-spot", "table_id": ")" + std::string(5u << 20, 't') + R"(", "polygon_2d": [[1, 1], [9, 1], [9, 9]]})")); }, nullptr, 10, 300},
        {"200 MB site name", [] { return with_entries({}, R"({"site_name": ")" + std::string(200u << 20, 's') + R"("})"); }, nullptr, 12, 500, false, true},
        {"20 MB project path in the error box", [=] { return with_entries({}, R"({"data": {"project": ")" + huge_text + R"("}})"); }, "…", 5, 400},
        {"200,000 repeated member names", [] {
             std::string o = "{";
             for (int i = 0; i < 200000; ++i) {
                 // The first member has no comma before it. The result is one object with "defect"
                 // given as D0, D1 and on to D199999, and with its panel_id at the very end.
                 o += i ? R"(, "defect": "D)" : R"("defect": "D)";
                 o += std::to_string(i) + '"';
             }
             return with_entries({}, MANIFEST, panels_with(o + R"(, "panel_id": "H1"})")); }, nullptr, 5, 300},
        {"polygon_2d of 5 million points", [] {
             std::string pts;
             // The x values run from 0 to 999 over and over while y stays 1, so the points all lie
             // on one line and the outline has no area. The text comes to about 40 MB, and the
             // bound of 200 MB leaves about 42 bytes of growth per point.
             for (int i = 0; i < 5000000; ++i) pts += (i ? ",[" : "[") + std::to_string(i % 1000) + ",1]";
             return with_entries({}, MANIFEST, panels_with(R"({"panel_id": "H1", "defect": "Hot-spot", "polygon_2d": [)" + pts + "]}")); }, nullptr, 5, 200},
        {"polygon_3d of 2 million points", [] {
             std::string pts;
             // Here the bound of 200 MB comes to about 105 bytes of growth per point, for three
             // coordinates each.
             for (int i = 0; i < 2000000; ++i) pts += (i ? ",[" : "[") + std::to_string(i % 1000) + ",1,2]";
             return with_entries({}, MANIFEST, panels_with(R"({"panel_id": "H1", "defect": "Hot-spot", "polygon_3d": [)" + pts + "]}")); }, nullptr, 5, 200},
        {"20,000² RGB map image", [] { return with_entries({tools::stored_entry("maps/ir.png", tools::black_png(20000, 20000, true))}, R"({"site_name": "Wroga", "maps": {"ir": "maps/ir.png"}})"); }, nullptr, 30, 600, false, true},
        // Images whose decoder would need gigabytes for a few hundred bytes:
        // not shown, as any image over the budget.
        {"progressive JPEG of 20,000² as the map image", [] { return with_entries({tools::stored_entry("maps/ir.jpg", forged_jpeg(20000, 20000, true))}, R"({"site_name": "Wroga", "maps": {"ir": "maps/ir.jpg"}})"); }, nullptr, 5, 100},
        {"progressive JPEG of 20,000² as an analysis image", [] { return with_entries({tools::stored_entry("media/a.jpg", forged_jpeg(20000, 20000, true))}, MANIFEST, R"({"panels": [{"panel_id": "H1", "defect": "Hot-spot", "media": {"source_annotated": "media/a.jpg"}}]})"); }, nullptr, 5, 100},
        {"baseline JPEG of 65,500² cut short as the map image", [] { return with_entries({tools::stored_entry("maps/ir.jpg", forged_jpeg(65500, 65500, false))}, R"({"site_name": "Wroga", "maps": {"ir": "maps/ir.jpg"}})"); }, nullptr, 5, 100},
        // Documents over their budget, refused before they are read whole.
        {"1,000 MB manifest of blanks (476:1)", [] { return tools::raw_zip({tools::deflated_run_flushed("manifest.json", ' ', 1000ull << 20, 20000), tools::deflated_entry("data/project.json", PROJECT)}); }, "Pakiet odrzucony: ", 15, 100},
        {"1,200 MB project of blanks (671:1)", [] { return tools::raw_zip({tools::stored_entry("manifest.json", MANIFEST), tools::deflated_run_flushed("data/project.json", ' ', 1200ull << 20, 40960)}); }, "Pakiet odrzucony: ", 15, 100},
        {"49 million zeros in an unused array", [] {
             std::string p = R"({"panels": [{"panel_id": "H1", "defect": "Hot-spot"}], "unused": [)";
             // 49 million values of two characters each, "0,", make 98,000,000 bytes; reserving
             // them at once spares the string repeated copying while it grows.
             p.reserve(p.size() + 98'000'000);
             for (int i = 0; i < 49'000'000; ++i) p += "0,";
             // The comma after the last zero becomes the closing bracket, which keeps the JSON
             // valid. The refusal must therefore come from the number of values, 49 million
             // against the 40 million named in the message, and not from a syntax error.
             p.back() = ']';
             return with_entries({}, MANIFEST, p + "}"); }, "Pakiet odrzucony: plik data/project.json zawiera ponad 40 000 000 wartości JSON", 10, 300},
    };
    // Extraction as a whole: entries each under the ratio bound that together
    // would fill the disk.
    rows.push_back({"30 entries of 100 MB of zeros", [] {
                        // Compressed once and copied under thirty names, so building the row stays
                        // cheap. The declared sizes are 30 × 100 = 3000 MB plus the two small
                        // documents, and the expected message gives the total as 3001 MB.
                        RawEntry zeros = tools::deflated_run("media/z.bin", '\0', std::uint64_t(100) << 20);
                        std::vector<RawEntry> v;
                        for (int i = 0; i < 30; ++i) v.push_back(changed(zeros, [i](RawEntry& e) { e.name = "media/z" + std::to_string(i) + ".bin"; }));
                        return with_entries(v); }, "Pakiet odrzucony: jego pliki zajęłyby po rozpakowaniu 3001 MB", 5, 60});
    return rows;
}

// Rows of faults being mended elsewhere (numbers and texts, repeated names,
// huge outlines and images): each fails, hangs or crashes the viewer until
// its fix is in; move each into corpus() once it passes.
std::vector<Row> pending_corpus() {
    return {
        // A one-bit map image is smoothed at its full size in 32 bits (1.6 GB).
        {"20,000² one-bit map image", [] { return with_entries({tools::stored_entry("maps/ir.png", tools::black_png(20000, 20000))}, R"({"site_name": "Wroga", "maps": {"ir": "maps/ir.png"}})"); }, nullptr, 15, 600},
        // The 30,000² PNG texture of a 3D model needs a textured model beside it (tests of the 3D view).
    };
}

// One window serves all rows of a test, so whatever a package leaves behind in it meets the next
// open. The good package is written once in SetUp and loaded again around each row that runs.
class HostilePackages : public ::testing::Test {
protected:
    void SetUp() override {
        remove_settings();
        window = make_window(packages.path());
        good = write_package(packages, good_package("Dobra"), "good.solpak");
    }
    // The watcher also records other windows, such as the progress dialog, so the boxes are picked
    // by their title.
    QList<SeenBox> file_errors() const {
        QList<SeenBox> out;
        for (const SeenBox& b : watcher.seen()) {
            if (b.title == QStringLiteral("Błąd pliku")) out << b;
        }
        return out;
    }
    // Loads the good package and checks that its own name, its five list items and its status
    // message are shown, not those of the package before. It clears the watcher first, so a caller
    // must have finished with its own boxes. The argument only labels a failure.
    void expect_good_open(const char* after) {
        watcher.clear();
        window->load_report_path(good);
        EXPECT_TRUE(file_errors().isEmpty()) << after;
        EXPECT_EQ(window->site_label->text(), QStringLiteral("Dobra")) << after;
        EXPECT_EQ(window->list->count(), 5) << after;
        EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Otwarty raport: good.solpak")) << after;
    }
    void check(const std::vector<Row>& rows);
    // Declared before the window, so the folder is removed after the window is gone.
    QTemporaryDir packages;
    ModalWatcher watcher;
    std::unique_ptr<MainWindow> window;
    QString good;
};

}  // namespace

TEST_F(HostilePackages, EachEndsSoundlyWithinItsBoundsAndTheNextOpenIsRight) { check(corpus()); }

// Enabled (with --gtest_also_run_disabled_tests) to see where the faults mended elsewhere stand.
TEST_F(HostilePackages, DISABLED_FaultsMendedElsewhere) { check(pending_corpus()); }

// Takes each row through the same order: good open, write the package, take the base figures,
// load, take the end figures, judge, good open again. The measurements enclose the load alone.
// Expectations let the run go on, but a failed ASSERT returns from here and leaves the remaining
// rows untried.
void HostilePackages::check(const std::vector<Row>& rows) {
    // Places where an escaping entry could land: the temporary folder, the folder of the packages,
    // its parent and the home folder. The name holds the process id, so a run going on at the same
    // time is not mistaken for this one.
    const QStringList outside = {QDir::temp().filePath(escape_name()), packages.filePath(escape_name()),
                                 QDir(packages.path()).filePath("../" + escape_name()),
                                 QDir::home().filePath(escape_name())};
    // HELIODEX_CORPUS_ROW=text runs only the rows whose name holds it (to
    // profile or debug one row).
    const QString only = qEnvironmentVariable("HELIODEX_CORPUS_ROW");
    for (const Row& row : rows) {
        // Adds the row's name to any failure reported inside this round, including those from
        // expect_good_open.
        SCOPED_TRACE(row.name);
        if (HELIODEX_ASAN && row.heavy) continue;
        if (!only.isEmpty() && !QString::fromUtf8(row.name).contains(only)) continue;
        // Gives each row the same start, with a report already loaded, so the base memory below
        // includes one.
        expect_good_open("the good package before");
        // The same file is overwritten for each row, and the status message expected after a sound
        // open contains this name.
        const QString path = packages.filePath(QStringLiteral("hostile.solpak"));
        // The bytes are a temporary that is gone when this statement ends, before any measurement
        // begins.
        tools::write_bytes(std::filesystem::path(path.toStdString()), row.bytes());

        watcher.clear();
        const auto before = current_mb();
        // Building the package may have raised the peak far above what the open needs; without the
        // reset that would count against the row.
        reset_peak();
        QElapsedTimer clock;
        clock.start();
        // Processor time is what the bound applies to, since elapsed time would also grow when
        // other programs keep the machine busy. The clock started above serves the progress check
        // and the printed line.
        const double cpu_before = process_cpu_seconds();
        window->load_report_path(path);
        const double seconds = process_cpu_seconds() - cpu_before;
        const double wall = clock.elapsed() / 1000.0;
        // Read right after the load, so that the checks below add nothing to the peak.
        const auto peak = peak_mb();

        const auto errors = file_errors();
        if (row.box) {
            // Must stop here on failure, because the next lines read errors[0]. Two boxes for one
            // package count as a failure just as none does.
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].text.contains(QString::fromUtf8(row.box))) << errors[0].text.toStdString();
            EXPECT_EQ(errors[0].icon, QMessageBox::Critical);
        } else {
            EXPECT_TRUE(errors.isEmpty()) << (errors.isEmpty() ? std::string() : errors[0].text.toStdString());
            EXPECT_EQ(window->statusBar()->currentMessage(), QStringLiteral("Otwarty raport: hostile.solpak"));
        }
        EXPECT_LT(seconds, row.seconds);
        // Both readings are needed. With a base of 300 MB and a peak of 350 MB the growth is 50
        // MB, which passes a bound of 60.
        if (before && peak) {
            EXPECT_LT(*peak - *before, row.memory_mb);
        }
        // Past a second of extraction the user sees its progress.
        if (row.progress_shown && wall > 1.5) {
            // On a quick machine the open may end before a progress window is due, so its absence
            // counts as a failure only past 1.5 s of elapsed time.
            bool shown = false;
            for (const SeenBox& b : watcher.seen()) shown |= b.class_name == QStringLiteral("QProgressDialog");
            EXPECT_TRUE(shown);
        }
        // Checked whatever the outcome, since a refused package may have written files before it
        // was refused.
        for (const QString& p : outside) EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
        // A growth of +0.0 MB is also what is printed where memory could not be measured.
        std::printf("  %-48s %6.2f s CPU %6.2f s wall  %+7.1f MB\n", row.name, seconds, wall, (before && peak) ? *peak - *before : 0.0);
        // By now the row's boxes have been read, so the clearing of the watcher in this call loses
        // nothing.
        expect_good_open(row.name);
    }
}
