/*
 * Reads the first worksheet of an XLSX file back into a plain structure that tests can compare
 * with what was exported. The workbook is opened as a ZIP archive and its XML entries are streamed
 * in turn: the sheet name, the title, the shared strings and then the cells. The shared strings
 * have to be loaded before the cells, because text cells refer to them by position. A file that is
 * no archive, a missing required entry or a damaged worksheet throws std::runtime_error.
 */
#include "xlsx_reader.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <zip.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace heliodex::test {

namespace {

// Returns the whole entry in one buffer sized from the archive's directory. The smart pointer
// closes the entry on every way out, including the throw below.
QByteArray read_entry(zip_t* archive, const char* name) {
    zip_stat_t st;
    if (zip_stat(archive, name, 0, &st) != 0) throw std::runtime_error(std::string("no entry ") + name);
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(archive, name, 0), &zip_fclose);
    if (!file) throw std::runtime_error(std::string("cannot open ") + name);
    QByteArray bytes(static_cast<qsizetype>(st.size), '\0');
    // zip_fread gives −1 on an error and may give fewer bytes than asked; both differ from the
    // expected size and throw.
    if (zip_fread(file.get(), bytes.data(), st.size) != static_cast<zip_int64_t>(st.size)) {
        throw std::runtime_error(std::string("cannot read ") + name);
    }
    return bytes;
}

bool has_entry(zip_t* archive, const char* name) { return zip_name_locate(archive, name, 0) >= 0; }

// The texts of <si> elements, in order; rich runs are joined.
QStringList shared_strings(const QByteArray& xml) {
    QStringList out;
    QXmlStreamReader r(xml);
    QString current;
    bool in_si = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"si") {
            in_si = true;
            current.clear();
        } else if (r.isStartElement() && r.name() == u"t" && in_si) {
            current += r.readElementText();
        } else if (r.isEndElement() && r.name() == u"si") {
            in_si = false;
            // An empty <si> adds an empty string too, since cells point at these texts by index
            // and a skipped one would shift all that follow.
            out << current;
        }
    }
    return out;
}

}  // namespace

XlsxSheet read_first_sheet(const std::filesystem::path& path) {
    int error = 0;
    // zip_discard closes the archive without writing anything back, which suits reading only.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(path.string().c_str(), ZIP_RDONLY, &error),
                                                           &zip_discard);
    if (!archive) throw std::runtime_error("not a ZIP archive");
    XlsxSheet sheet;

    {
        QXmlStreamReader r(read_entry(archive.get(), "xl/workbook.xml"));
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"sheet") {
                sheet.name = r.attributes().value("name").toString();
                // Stops at the first <sheet>, so the name is that of the first sheet listed.
                break;
            }
        }
    }
    // The title and the shared strings are optional: without these entries the title stays as it
    // was and the list is empty.
    if (has_entry(archive.get(), "docProps/core.xml")) {
        QXmlStreamReader r(read_entry(archive.get(), "docProps/core.xml"));
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"title") sheet.title = r.readElementText();
        }
    }
    QStringList strings;
    if (has_entry(archive.get(), "xl/sharedStrings.xml")) {
        strings = shared_strings(read_entry(archive.get(), "xl/sharedStrings.xml"));
    }

    QXmlStreamReader r(read_entry(archive.get(), "xl/worksheets/sheet1.xml"));
    // Set at each <c> and used by the <v> or <t> that follows inside it, so the position and type
    // carry over from one element to the next.
    QString ref, type;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        const auto name = r.name();
        if (name == u"pane" && r.attributes().value("state") == u"frozen") {
            sheet.frozen_pane = r.attributes().value("topLeftCell").toString();
        } else if (name == u"autoFilter") {
            sheet.auto_filter = r.attributes().value("ref").toString();
        } else if (name == u"c") {
            ref = r.attributes().value("r").toString();
            type = r.attributes().value("t").toString();
        } else if (name == u"v") {
            const QString v = r.readElementText();
            XlsxCell cell;
            if (type == u"s") {
                // The value is an index into the shared strings; one outside the list gives an
                // empty text.
                cell.text = strings.value(v.toInt());
            } else if (type == u"str" || type == u"inlineStr") {
                cell.text = v;
            } else {
                // Any other type, or none at all, counts as a number. The text is kept beside it,
                // so a test can check the written digits as well as the value.
                cell.kind = XlsxCell::Number;
                cell.text = v;
                cell.number = v.toDouble();
            }
            sheet.cells.insert(ref, cell);
        } else if (name == u"t" && type == u"inlineStr") {
            XlsxCell cell;
            cell.text = r.readElementText();
            // Appends instead of replacing, so an inline text split into several runs ends up
            // whole. The first run creates the cell.
            sheet.cells[ref].text += cell.text;
        }
    }
    // The loop also ends on a parse error, so without this check the cells read up to that point
    // would pass for the whole sheet.
    if (r.hasError()) throw std::runtime_error("malformed worksheet XML");
    return sheet;
}

}  // namespace heliodex::test
