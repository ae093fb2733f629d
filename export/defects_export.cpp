#include "defects_export.h"

#include "errors.h"
#include "paths.h"
#include "qt_file_error.h"

#include <QByteArray>
#include <QDir>
#include <QSaveFile>
#include <QString>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace heliodex {

namespace {

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(path_to_utf8(p)); }

// Writes `bytes` to `out` through a save file, so that a failed write leaves
// whatever file was there before.
void save_bytes(const std::filesystem::path& out, const QByteArray& bytes) {
    QSaveFile file(qpath(out));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw FileError("Nie można zapisać pliku " + path_to_utf8(out.filename()) + ": " + file_error_text(file) + ".");
    }
}

// Real numbers as the spreadsheet shows them back: the shortest form that
// reads back, without a needless ".0".
std::string plain_number(double d) {
    std::string s = format_real(d);
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    return s;
}

// A spreadsheet cell holds at most 32,767 characters, and the writer leaves
// a longer text out altogether: it is cut, with "…" at the end.
constexpr qsizetype kCellCharacters = 32767;

std::string cell_text(const std::string& text) {
    if (static_cast<qsizetype>(text.size()) <= kCellCharacters) return text;  // bytes >= characters
    const QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (q.toUcs4().size() <= kCellCharacters) return text;
    QList<uint> chars = q.toUcs4().mid(0, kCellCharacters - 1);
    chars.push_back(0x2026);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.constData()), chars.size()).toStdString();
}

// A Polish phrase for a failure the spreadsheet writer reports in English.
std::string xlsx_error_text(lxw_error error) {
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "za mało pamięci";
    case LXW_ERROR_CREATING_XLSX_FILE: return "nie można utworzyć pliku";
    case LXW_ERROR_CREATING_TMPFILE: return "nie można utworzyć pliku tymczasowego";
    case LXW_ERROR_READING_TMPFILE: return "nie można odczytać pliku tymczasowego";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return "błąd zapisu archiwum arkusza";
    default: return "błąd zapisu arkusza nr " + std::to_string(int(error));
    }
}

struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const {
        if (wb) workbook_close(wb);
    }
};

}  // namespace

std::string spreadsheet_text(std::string_view text) {
    // Most texts are plain: nothing to look at beyond one pass over the bytes.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x80 && (b >= 0x20 || b == '\t' || b == '\n' || b == '\r');
    });
    if (plain) return std::string(text);
    // Decoding turns every byte that is not UTF-8 into U+FFFD already.
    QString q = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (qsizetype i = 0; i < q.size(); ++i) {
        const char16_t c = q[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < q.size() && QChar::isLowSurrogate(q[i + 1].unicode())) {
            ++i;  // a pair: one character beyond the first plane
            continue;
        }
        const bool forbidden = (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || QChar::isSurrogate(c) ||
                               c == 0xFFFE || c == 0xFFFF;
        if (forbidden) q[i] = QChar::ReplacementCharacter;
    }
    return q.toStdString();
}

std::string defects_sheet_name(const DefectExport& data) {
    // Characters a sheet name may not hold become blanks, runs of blanks one
    // blank, and an apostrophe may not open or close the name.
    auto clean = [](const std::string& text) {
        QString q = QString::fromStdString(spreadsheet_text(text));
        for (QChar& c : q) {
            if (QStringView(u"[]:*?/\\").contains(c)) c = u' ';
        }
        q = q.simplified();
        while (q.startsWith(u'\'')) q.remove(0, 1);
        while (q.endsWith(u'\'')) q.chop(1);
        return q.trimmed();
    };
    constexpr qsizetype kLimit = 31;
    QString date = clean(data.inspection_date).left(kLimit);
    QString site = clean(data.site);
    // The date is what tells two inspections of one site apart: the site gives way.
    const qsizetype room = date.isEmpty() ? kLimit : kLimit - date.size() - 1;
    site = room > 0 ? site.left(room).trimmed() : QString();
    while (site.endsWith(u'\'')) site.chop(1);
    QString name = site.isEmpty() ? date : date.isEmpty() ? site : site + u' ' + date;
    if (name.isEmpty()) name = QStringLiteral("Usterki");
    return name.toStdString();
}

std::string with_decimal_comma(std::string number) {
    for (char& c : number) {
        if (c == '.') c = ',';
    }
    return number;
}

std::string csv_field(const TableCell& cell) {
    if (std::holds_alternative<std::monostate>(cell)) return {};
    if (const double* d = std::get_if<double>(&cell)) {
        // A spreadsheet has no such number: the value is written as a text.
        if (!std::isfinite(*d)) return csv_field(TableCell(format_real(*d)));
        return with_decimal_comma(plain_number(*d));
    }
    std::string text = spreadsheet_text(std::get<std::string>(cell));
    // A text from the package that a spreadsheet would take for a formula
    // stays a text: a leading apostrophe is how spreadsheets mark one.
    if (!text.empty() && (std::string_view("=+@\t\r").find(text.front()) != std::string_view::npos ||
                          (text.front() == '-' && text.size() > 1))) {
        text.insert(text.begin(), '\'');
    }
    const bool quote = text.find_first_of(";\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

// The columns of an export: the defect columns, then the severity columns
// when the export carries a rule.
std::vector<std::string> export_titles(const DefectExport& data) {
    std::vector<std::string> out(defect_column_titles().begin(), defect_column_titles().end());
    if (data.severity) out.insert(out.end(), severity_column_titles().begin(), severity_column_titles().end());
    if (data.repair_mark) out.emplace_back("Dziennik napraw");
    return out;
}

std::vector<TableCell> export_row(const JsonValue& panel, const DefectExport& data) {
    const auto row = defect_row(panel);
    std::vector<TableCell> out(row.begin(), row.end());
    if (data.severity) {
        const auto more = severity_row(panel, *data.severity);
        out.insert(out.end(), more.begin(), more.end());
    }
    if (data.repair_mark) {
        const std::optional<RepairMark> mark = data.repair_mark(panel);
        out.push_back(mark ? TableCell(repair_mark_text(*mark)) : TableCell(std::monostate{}));
    }
    return out;
}

}  // namespace

std::string defects_csv(const DefectExport& data) {
    std::string out = "\xEF\xBB\xBF";
    auto add_record = [&out](const auto& cells) {
        bool first = true;
        for (const auto& cell : cells) {
            if (!first) out += ';';
            first = false;
            out += csv_field(TableCell(cell));
        }
        out += "\r\n";
    };
    add_record(export_titles(data));
    for (const JsonPtr& panel : data.panels) {
        if (panel) add_record(export_row(*panel, data));
    }
    return out;
}

void write_defects_csv(const std::filesystem::path& out, const DefectExport& data) {
    const std::string text = defects_csv(data);
    save_bytes(out, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

void write_defects_xlsx(const std::filesystem::path& out, const DefectExport& data) {
    // The library opens its file with the C runtime, which does not take every
    // path a user can choose: it writes into a folder of its own, and the
    // finished file is then copied into place.
    QTemporaryDir work;
    if (!work.isValid()) {
        throw FileError("Nie można utworzyć folderu tymczasowego w " + QDir::toNativeSeparators(QDir::tempPath()).toStdString() + ".");
    }
    const QByteArray temp_name = QDir(work.path()).filePath(QStringLiteral("usterki.xlsx")).toLocal8Bit();
    const QByteArray temp_dir = work.path().toLocal8Bit();

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go to disk as they are written
    options.tmpdir = const_cast<char*>(temp_dir.constData());
    std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new_opt(temp_name.constData(), &options));
    if (!book) throw FileError("Nie można utworzyć arkusza XLSX.");

    const std::string sheet_name = defects_sheet_name(data);
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), sheet_name.c_str());
    if (!sheet) throw FileError("Nie można utworzyć arkusza XLSX.");

    std::string title = "Usterki";
    if (!data.site.empty()) title += " — " + data.site;
    if (!data.inspection_date.empty()) title += " — " + data.inspection_date;
    title = spreadsheet_text(title);
    lxw_doc_properties properties{};
    properties.title = const_cast<char*>(title.c_str());
    properties.subject = const_cast<char*>("Wykaz uszkodzonych paneli");
    workbook_set_properties(book.get(), &properties);
    // The printed sheet carries the site and date at the top of every page;
    // '&' opens a header code, so it is doubled.
    std::string header = "&C";
    for (char c : title) {
        header += c;
        if (c == '&') header += '&';
    }
    worksheet_set_header(sheet, header.c_str());

    lxw_format* bold = workbook_add_format(book.get());
    format_set_bold(bold);
    lxw_format* temperature = workbook_add_format(book.get());
    format_set_num_format(temperature, "0.0");

    const std::vector<std::string> titles = export_titles(data);
    const int columns = static_cast<int>(titles.size());
    for (int c = 0; c < columns; ++c) {
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), titles[c].c_str(), bold);
    }
    const double widths[DEFECT_COLUMN_COUNT + SEVERITY_COLUMN_COUNT] = {12, 8, 7, 8, 9, 22, 16, 10, 10, 10, 10, 10, 40,
                                                                        10, 18};
    constexpr int kWidths = DEFECT_COLUMN_COUNT + SEVERITY_COLUMN_COUNT;
    for (int c = 0; c < columns; ++c) {
        // The log's column, last, is as wide as the comment's.
        const double width = c < kWidths && !(data.repair_mark && c == columns - 1) ? widths[c] : 40;
        worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);

    lxw_row_t row = 0;
    for (const JsonPtr& panel : data.panels) {
        if (!panel) continue;
        if (row + 1 >= LXW_ROW_MAX) break;
        ++row;
        const auto cells = export_row(*panel, data);
        for (int c = 0; c < columns; ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            const double* d = std::get_if<double>(&cells[c]);
            if (d && std::isfinite(*d)) {
                worksheet_write_number(sheet, row, col, *d, c >= 7 ? temperature : nullptr);
            } else if (d) {
                // A cell cannot hold NaN or an infinity as a number: the text the CSV writes.
                worksheet_write_string(sheet, row, col, format_real(*d).c_str(), nullptr);
            } else if (const std::string* s = std::get_if<std::string>(&cells[c])) {
                worksheet_write_string(sheet, row, col, cell_text(spreadsheet_text(*s)).c_str(), nullptr);
            }
        }
    }
    worksheet_autofilter(sheet, 0, 0, row, static_cast<lxw_col_t>(columns - 1));

    const lxw_error closed = workbook_close(book.release());
    if (closed != LXW_NO_ERROR) {
        throw FileError("Nie można zapisać arkusza XLSX: " + xlsx_error_text(closed) + ".");
    }
    QFile written(QString::fromLocal8Bit(temp_name));
    if (!written.open(QIODevice::ReadOnly)) throw FileError("Nie można odczytać zapisanego arkusza XLSX.");
    save_bytes(out, written.readAll());
}

}  // namespace heliodex
