/*
 * Checks the defect list at each stage of its export: the typed row made from a panel record, the
 * text of a single CSV field, and the complete CSV and XLSX files read back from disk. One sample
 * project runs through most of the tests, with numbers, numbers written as text, older temperature
 * fields and a nearly empty record. Tables of cases pin the rules for CSV fields, sheet names and
 * characters a cell cannot hold. The last test writes the same awkward values to both formats and
 * compares them cell by cell.
 */
#include "defects_export.h"
#include "errors.h"
#include "json.h"
#include "panel_rules.h"
#include "xlsx_reader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace heliodex;
using namespace heliodex::test;

namespace {

// Panel records as an exporter writes them, temperatures normalised as the
// open does.
DefectExport sample_export() {
    // The three records differ on purpose. The first is complete except for its temperature
    // difference, the second has a numeric id, a row number as text and older temperature names,
    // and the third has only an id and a defect.
    auto project = parse_json(R"({"panels": [
      {"panel_id": "T1-R1-C3", "table_id": "T1", "row": 1, "col": 3, "priority": "P4",
       "defect": "Hot-spot", "service_status": "DO NAPRAWY",
       "temperature": {"min_c": 31.5, "avg_c": 35, "max_c": 78.25, "reference_c": 40.0},
       "report_comment": "Wymienić moduł; pilne"},
      {"panel_id": 17, "table_id": "T2", "row": "2", "col": "A", "priority": "P1",
       "defect": "Dioda \"bypass\"", "service_status": "",
       "temperature": {"max_c": "n/a", "string_reference_c": 39.5, "delta_neighbor_c": 4.5},
       "report_comment": "Pierwsza linia\nDruga linia"},
      {"panel_id": "X", "defect": "Pęknięcie"}
    ]})", "project.json");
    // Must run before the rows are made: it brings the older fields to the names the rows read and
    // computes the missing difference. For the first panel that is 78.25 - 40 = 38.25, a value the
    // JSON does not contain.
    normalize_project_temperature_fields(*project);
    DefectExport data;
    data.site = "Farma: Zielona/Dolina";
    data.inspection_date = "2026-06-14";
    data.panels = project_panels(project);
    return data;
}

}  // namespace

TEST(DefectTable, RowsKeepNumbersAsNumbersAndTextsAsTexts) {
    const DefectExport data = sample_export();
    // A row cell is a variant of text, number or nothing. `std::get` throws when the cell holds
    // another type, so each of these lines checks the type along with the value.
    const auto first = defect_row(*data.panels[0]);
    EXPECT_EQ(std::get<std::string>(first[0]), "T1-R1-C3");
    EXPECT_EQ(std::get<double>(first[2]), 1);
    EXPECT_EQ(std::get<double>(first[3]), 3);
    EXPECT_EQ(std::get<double>(first[9]), 78.25);
    EXPECT_EQ(std::get<double>(first[10]), 40.0);
    EXPECT_DOUBLE_EQ(std::get<double>(first[11]), 38.25);  // Tmax − Tref, computed on opening

    const auto second = defect_row(*data.panels[1]);
    EXPECT_EQ(std::get<std::string>(second[0]), "17");
    EXPECT_EQ(std::get<double>(second[2]), 2);          // "2" reads as a number
    EXPECT_EQ(std::get<std::string>(second[3]), "A");   // "A" stays a text
    EXPECT_TRUE(std::holds_alternative<std::monostate>(second[7]));
    EXPECT_EQ(std::get<std::string>(second[9]), "n/a");  // kept, not lost
    EXPECT_EQ(std::get<double>(second[10]), 39.5);       // 1.1 reference
    EXPECT_EQ(std::get<double>(second[11]), 4.5);        // 1.1 neighbour difference

    const auto third = defect_row(*data.panels[2]);
    // Columns 0 and 5 are left out, as the id and the defect are the two values this record has. A
    // missing value must give an empty cell, not a zero or an empty text.
    for (int c : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(third[c])) << c;
    }
}

// One cell value and the exact bytes expected for it in the file.
struct CsvCase {
    const char* name;
    TableCell cell;
    const char* field;
};

class CsvField : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvField, IsWrittenSoThatASpreadsheetReadsItBack) { EXPECT_EQ(csv_field(GetParam().cell), GetParam().field); }

// Fields with a semicolon, a quote, a line break or a leading blank are quoted, with inner quotes
// doubled. Real numbers take a decimal comma, which needs no quoting as the separator is a
// semicolon. Text that starts like a formula gets an apostrophe: `=HYPERLINK("x")` is marked
// first, then quoted for its quotes. A lone "-" and the number -3 stay unmarked, but minus
// infinity is written as a word and is marked. The NUL case passes its length, since a plain
// literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvField,
    ::testing::Values(CsvCase{"empty", std::monostate{}, ""}, CsvCase{"plain", std::string("Hot-spot"), "Hot-spot"},
                      CsvCase{"polish", std::string("Pęknięcie ogniwa"), "Pęknięcie ogniwa"},
                      CsvCase{"separator", std::string("a;b"), "\"a;b\""},
                      CsvCase{"quotes", std::string("Dioda \"bypass\""), "\"Dioda \"\"bypass\"\"\""},
                      CsvCase{"newline", std::string("linia 1\nlinia 2"), "\"linia 1\nlinia 2\""},
                      CsvCase{"crlf", std::string("a\r\nb"), "\"a\r\nb\""},
                      CsvCase{"leading_blank", std::string(" x"), "\" x\""},
                      CsvCase{"comma_text", std::string("1,5"), "1,5"},
                      CsvCase{"integer", 12.0, "12"}, CsvCase{"negative", -3.0, "-3"},
                      CsvCase{"real", 78.25, "78,25"}, CsvCase{"tiny", 1e-05, "1e-05"},
                      CsvCase{"computed", 38.25, "38,25"},
                      CsvCase{"formula", std::string("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\""},
                      CsvCase{"plus", std::string("+48 22 100"), "'+48 22 100"},
                      CsvCase{"at", std::string("@SUM(A1)"), "'@SUM(A1)"},
                      CsvCase{"minus_formula", std::string("-2+3"), "'-2+3"},
                      CsvCase{"dash_alone", std::string("-"), "-"},
                      CsvCase{"nan", std::nan(""), "NaN"}, CsvCase{"plus_infinity", HUGE_VAL, "Infinity"},
                      CsvCase{"minus_infinity", -HUGE_VAL, "'-Infinity"},
                      CsvCase{"nul", std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefectsCsv, HasByteOrderMarkHeaderAndOneRecordPerPanel) {
    const std::string csv = defects_csv(sample_export());
    // Checked first and with ASSERT, so a missing byte order mark is reported by itself and not
    // buried in the comparison of the whole text.
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    // Records end in CR LF, while the line break inside the quoted comment stays a bare LF. Empty
    // values keep their separators: the last record has 5 before its defect and 7 after it, 12 in
    // all for 13 columns.
    const std::string expected =
        "\xEF\xBB\xBF"
        "Panel;Stół;Rząd;Kolumna;Priorytet;Defekt;Status serwisu;Tmin [°C];Tavg [°C];Tmax [°C];Tref [°C];ΔT [°C];"
        "Komentarz\r\n"
        "T1-R1-C3;T1;1;3;P4;Hot-spot;DO NAPRAWY;31,5;35;78,25;40;38,25;\"Wymienić moduł; pilne\"\r\n"
        "17;T2;2;A;P1;\"Dioda \"\"bypass\"\"\";;;;n/a;39,5;4,5;\"Pierwsza linia\nDruga linia\"\r\n"
        "X;;;;;Pęknięcie;;;;;;;\r\n";
    EXPECT_EQ(csv, expected);
}

TEST(DefectsCsv, WriteReplacesTheFileAndFailsClearlyInAMissingFolder) {
    QTemporaryDir dir;
    const std::filesystem::path out = std::filesystem::path(dir.path().toStdString()) / "usterki.csv";
    write_defects_csv(out, sample_export());
    QFile file(QString::fromStdString(out.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares the file's bytes with the text built in memory, so the writer may add or translate
    // nothing, line ends included.
    EXPECT_EQ(file.readAll().toStdString(), defects_csv(sample_export()));

    const auto missing = std::filesystem::path(dir.path().toStdString()) / "brak" / "usterki.csv";
    // Caught by hand instead of with EXPECT_THROW, because the wording of the message is checked
    // as well as its type. It gives the file name without the folder.
    try {
        write_defects_csv(missing, sample_export());
        FAIL() << "no failure";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Nie można zapisać pliku usterki.csv: folder nie istnieje.");
    }
}

TEST(DefectsXlsx, ReadsBackWithTypesFrozenHeaderFilterAndTitle) {
    QTemporaryDir dir;
    const std::filesystem::path out = std::filesystem::path(dir.path().toStdString()) / "usterki.xlsx";
    write_defects_xlsx(out, sample_export());
    const XlsxSheet sheet = read_first_sheet(out);

    // The colon and the slash may not appear in a sheet name; they become blanks, and double
    // blanks shrink to one. The site then takes 20 characters, and with a blank and the 10 of the
    // date the name is exactly 31, the most a spreadsheet allows. The document title has no such
    // rules and keeps the site as given.
    EXPECT_EQ(sheet.name, QStringLiteral("Farma Zielona Dolina 2026-06-14"));
    EXPECT_EQ(sheet.title, QStringLiteral("Usterki — Farma: Zielona/Dolina — 2026-06-14"));
    EXPECT_EQ(sheet.frozen_pane, QStringLiteral("A2"));
    // The filter covers the header and three panels, rows 1 to 4, over 13 columns, A to M. The
    // pane is frozen at A2, which keeps just the header row in sight.
    EXPECT_EQ(sheet.auto_filter, QStringLiteral("A1:M4"));

    // Only one of the last two fields counts in each entry: the text for a Text cell, the number
    // for a Number cell.
    struct Expected {
        const char* ref;
        XlsxCell::Kind kind;
        QString text;
        double number;
    };
    // Sheet row 2 is the first panel, since row 1 is the header. C3 and D3 show the row and column
    // of the second panel taking different types: "2" becomes a number, "A" stays text.
    const Expected table[] = {
        {"A1", XlsxCell::Text, "Panel", 0},
        {"L1", XlsxCell::Text, QStringLiteral("ΔT [°C]"), 0},
        {"M1", XlsxCell::Text, "Komentarz", 0},
        {"A2", XlsxCell::Text, "T1-R1-C3", 0},
        {"C2", XlsxCell::Number, "", 1},
        {"D2", XlsxCell::Number, "", 3},
        {"E2", XlsxCell::Text, "P4", 0},
        {"H2", XlsxCell::Number, "", 31.5},
        {"J2", XlsxCell::Number, "", 78.25},
        {"L2", XlsxCell::Number, "", 38.25},
        {"M2", XlsxCell::Text, QStringLiteral("Wymienić moduł; pilne"), 0},
        {"A3", XlsxCell::Text, "17", 0},
        {"C3", XlsxCell::Number, "", 2},
        {"D3", XlsxCell::Text, "A", 0},
        {"F3", XlsxCell::Text, "Dioda \"bypass\"", 0},
        {"J3", XlsxCell::Text, "n/a", 0},
        {"K3", XlsxCell::Number, "", 39.5},
        {"M3", XlsxCell::Text, "Pierwsza linia\nDruga linia", 0},
        {"F4", XlsxCell::Text, QStringLiteral("Pęknięcie"), 0},
    };
    for (const Expected& e : table) {
        // Needed before the lookup: a missing key would otherwise give a default cell, and the
        // failure would look like a wrong value instead of an absent one.
        ASSERT_TRUE(sheet.cells.contains(e.ref)) << e.ref;
        const XlsxCell& cell = sheet.cells[e.ref];
        EXPECT_EQ(cell.kind, e.kind) << e.ref;
        if (e.kind == XlsxCell::Text) EXPECT_EQ(cell.text, e.text) << e.ref;
        else EXPECT_DOUBLE_EQ(cell.number, e.number) << e.ref;
    }
    // Empty values leave no cell at all.
    for (const char* ref : {"B4", "H3", "M4"}) EXPECT_FALSE(sheet.cells.contains(ref)) << ref;
}

// An empty site or date stands for a project that does not give it.
struct SheetNameCase {
    const char* site;
    const char* date;
    const char* name;
};

class SheetName : public ::testing::TestWithParam<SheetNameCase> {};

TEST_P(SheetName, HoldsSiteAndDateWithinTheSpreadsheetRules) {
    DefectExport data;
    data.site = GetParam().site;
    data.inspection_date = GetParam().date;
    EXPECT_EQ(defects_sheet_name(data), GetParam().name);
}

// With neither site nor date the name falls back to a fixed word. Forbidden characters and
// apostrophes at the ends are dropped. When the whole is too long the site is cut and the date
// kept: 31 less 11 for the blank and the date leaves 20, which is exactly "Farma Fotowoltaiczna".
INSTANTIATE_TEST_SUITE_P(Cases, SheetName,
                         ::testing::Values(SheetNameCase{"", "", "Usterki"},
                                           SheetNameCase{"Farma", "", "Farma"},
                                           SheetNameCase{"", "2026-06-14", "2026-06-14"},
                                           SheetNameCase{"[a]*?", "", "a"},
                                           SheetNameCase{"'Łąka'", "2026", "Łąka 2026"},
                                           SheetNameCase{"a  :  b", "", "a b"},
                                           SheetNameCase{"Farma Fotowoltaiczna Zielona Dolina", "2026-06-14",
                                                         "Farma Fotowoltaiczna 2026-06-14"}));

TEST(DefectsXlsx, ManyRowsAndAFailedWrite) {
    QTemporaryDir dir;
    DefectExport data = sample_export();
    // Copied out first, because the `assign` below replaces the element it comes from.
    const auto one = data.panels[0];
    data.panels.assign(20000, one);
    const std::filesystem::path out = std::filesystem::path(dir.path().toStdString()) / "duzo.xlsx";
    write_defects_xlsx(out, data);
    const XlsxSheet sheet = read_first_sheet(out);
    // 20000 panels and the header make 20001 rows; the last one is read below to show that the end
    // of the sheet was written too.
    EXPECT_EQ(sheet.auto_filter, QStringLiteral("A1:M20001"));
    EXPECT_EQ(sheet.cells.value("A20001").text, QStringLiteral("T1-R1-C3"));

    EXPECT_THROW(write_defects_xlsx(std::filesystem::path(dir.path().toStdString()) / "brak" / "x.xlsx", data),
                 FileError);
}

TEST(DefectsXlsx, ATextLongerThanACellHoldsIsCutNotLost) {
    auto project = parse_json(R"({"panels": [{"panel_id": "A", "defect": "x"}]})", "p");
    // RapidJSON keeps strings in the document's own allocator, so the comment is copied there and
    // lives as long as the project.
    auto& a = project->GetAllocator();
    std::string comment;
    // Makes 40000 characters but 60000 bytes, as "ą" takes two bytes in UTF-8. A limit counted in
    // bytes would therefore cut at another place than one counted in characters.
    for (int i = 0; i < 40000; ++i) comment += (i % 2) ? "ą" : "b";
    (*project)["panels"][0].AddMember("report_comment", JsonValue(comment.c_str(), a), a);
    DefectExport data;
    data.panels = project_panels(project);
    QTemporaryDir dir;
    const auto out = std::filesystem::path(dir.path().toStdString()) / "dlugi.xlsx";
    write_defects_xlsx(out, data);
    const XlsxSheet sheet = read_first_sheet(out);
    const QString cell = sheet.cells.value("M2").text;
    // 32767 is the most characters a spreadsheet cell holds. The ellipsis counts among them, so
    // 32766 characters of the comment remain before it.
    EXPECT_EQ(cell.size(), 32767);
    EXPECT_TRUE(cell.endsWith(QStringLiteral("…")));
    EXPECT_TRUE(cell.startsWith(QStringLiteral("bąbą")));
}

// The input is a std::string, not a pointer, so that it can carry a NUL; the expected text never
// contains one.
struct HeldTextCase {
    const char* name;
    std::string text;
    const char* held;
};

class SpreadsheetText : public ::testing::TestWithParam<HeldTextCase> {};

TEST_P(SpreadsheetText, ReplacesWhatACellCannotHold) {
    EXPECT_EQ(spreadsheet_text(GetParam().text), GetParam().held);
}

// The UTF-8 bytes of U+FFFD, the replacement character. A macro, because only literals can be
// joined to the text beside them, and a separate literal also keeps a following letter such as "b"
// from being read as part of the hex escape.
#define FFFD "\xEF\xBF\xBD"
// Tabs, line breaks, DEL and the C1 controls pass through; other control characters and the code
// points U+FFFE and U+FFFF are replaced one for one. Bytes that are not valid UTF-8 are replaced
// singly, so an encoded lone surrogate of three bytes gives three marks. A replacement character
// already in the text stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpreadsheetText,
    ::testing::Values(HeldTextCase{"plain", "Hot-spot; 1,5", "Hot-spot; 1,5"},
                      HeldTextCase{"tab_and_line_breaks", "a\tb\nc\r\nd", "a\tb\nc\r\nd"},
                      HeldTextCase{"polish_and_emoji", "Pęknięcie \xF0\x9F\x98\x80", "Pęknięcie \xF0\x9F\x98\x80"},
                      HeldTextCase{"nul", std::string("przed\0po", 8), "przed" FFFD "po"},
                      HeldTextCase{"nul_alone", std::string(1, '\0'), FFFD},
                      HeldTextCase{"controls", "\x01x\x0B\x0C\x1F", FFFD "x" FFFD FFFD FFFD},
                      HeldTextCase{"del_and_c1_are_allowed", "\x7F\xC2\x85", "\x7F\xC2\x85"},
                      HeldTextCase{"nonchars", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", FFFD FFFD FFFD},
                      HeldTextCase{"lone_surrogate_bytes", "a\xED\xA0\x80" "b", "a" FFFD FFFD FFFD "b"},
                      HeldTextCase{"not_utf8", "a\xFF" "b", "a" FFFD "b"}),
    [](const auto& info) { return std::string(info.param.name); });

// Non-finite temperatures and texts a cell cannot hold, written to both files
// and read back: each cell holds the same text in both.
TEST(DefectsExport, BothFilesWriteNonFiniteValuesAndUnheldCharactersAlike) {
    // NaN and the infinities stand here as bare words, which strict JSON does not allow; the test
    // relies on `parse_json` accepting them as numbers.
    auto project = parse_json(R"({"panels": [
      {"panel_id": "A", "defect": "x",
       "temperature": {"min_c": NaN, "avg_c": Infinity, "max_c": -Infinity, "reference_c": 40}}
    ]})", "p");
    auto& a = project->GetAllocator();
    // The length is passed because of the NUL: 5 + 1 + 2 + 1 + 6 = 15.
    const std::string comment("przed\0po\x01koniec", 15);
    // The literal is split because `\01` would be read as a single octal escape, giving one
    // character instead of a NUL and a "1".
    const std::string id("T\0" "1", 3);
    (*project)["panels"][0].AddMember("report_comment", JsonValue(comment.data(), rapidjson::SizeType(comment.size()), a), a);
    (*project)["panels"][0].AddMember("table_id", JsonValue(id.data(), rapidjson::SizeType(id.size()), a), a);
    DefectExport data;
    data.site = std::string("Farma\0X", 7);
    data.panels = project_panels(project);

    QTemporaryDir dir;
    const auto xlsx = std::filesystem::path(dir.path().toStdString()) / "obce.xlsx";
    const auto csv = std::filesystem::path(dir.path().toStdString()) / "obce.csv";
    write_defects_xlsx(xlsx, data);
    write_defects_csv(csv, data);
    const XlsxSheet sheet = read_first_sheet(xlsx);
    QFile csv_file(QString::fromStdString(csv.string()));
    ASSERT_TRUE(csv_file.open(QIODevice::ReadOnly));
    // Plain splitting at line feeds and semicolons is enough here, because no value in this
    // project contains either, so no field is quoted around one.
    const QList<QByteArray> records = csv_file.readAll().split('\n');
    ASSERT_GE(records.size(), 2);
    const QList<QByteArray> fields = records[1].chopped(1).split(';');  // CR LF ends the record
    ASSERT_EQ(fields.size(), DEFECT_COLUMN_COUNT);

    const struct {
        const char* ref;
        int column;
        const char* text;     // in the cell, and in the CSV field
        const char* csv_text;  // the CSV field when it differs (a text mark)
    } table[] = {
        {"B2", 1, "T" FFFD "1", nullptr},
        {"H2", 7, "NaN", nullptr},
        {"I2", 8, "Infinity", nullptr},
        {"J2", 9, "-Infinity", "'-Infinity"},
        {"L2", 11, "-Infinity", "'-Infinity"},  // ΔT = Tmax − Tref
        {"M2", 12, "przed" FFFD "po" FFFD "koniec", nullptr},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.ref);
        ASSERT_TRUE(sheet.cells.contains(row.ref));
        EXPECT_EQ(sheet.cells[row.ref].kind, XlsxCell::Text);
        EXPECT_EQ(sheet.cells[row.ref].text, QString::fromUtf8(row.text));
        EXPECT_EQ(fields[row.column], QByteArray(row.csv_text ? row.csv_text : row.text));
    }
    // The finite temperature beside them stays a number, so only values a number cell cannot hold
    // are turned into text.
    EXPECT_EQ(sheet.cells.value("K2").number, 40);
    // The project has no date, so neither the title nor the sheet name ends in a separator or a
    // blank.
    EXPECT_EQ(sheet.title, QStringLiteral("Usterki — Farma\uFFFDX"));
    EXPECT_EQ(sheet.name, QStringLiteral("Farma\uFFFDX"));
}
