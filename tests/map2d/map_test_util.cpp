/*
 * Builds the inputs of the map tests in code. A test composes panel records as JSON text, joins
 * them into a project and passes the text to the fixture's load, which parses it, keeps the
 * documents as members and hands them to the view with the temporary folder as base. Images come
 * either from QImage or from a chunk writer that bypasses it. SetUp creates the view, so load and
 * show depend on it having run.
 */
#include "map_test_util.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <zlib.h>

#include <stdexcept>

namespace heliodex::test {

JsonDocPtr json(const std::string& text) { return parse_json(text, "test"); }

std::string rect_panel(const std::string& id, double x, double y, double w, double h, const std::string& extra) {
    // std::to_string prints six decimals, so 1.5 becomes "1.500000" and anything finer is lost.
    auto n = [](double v) { return std::to_string(v); };
    return "{\"panel_id\": \"" + id + "\", \"polygon_2d\": [[" + n(x) + ", " + n(y) + "], [" + n(x + w) + ", " +
           n(y) + "], [" + n(x + w) + ", " + n(y + h) + "], [" + n(x) + ", " + n(y + h) + "]]" + extra + "}";
}

std::string project_of(const std::vector<std::string>& panels) {
    std::string out = "{\"panels\": [";
    for (size_t i = 0; i < panels.size(); ++i) out += (i ? ", " : "") + panels[i];
    return out + "]}";
}

void write_image(const std::filesystem::path& file, int w, int h, const QColor& colour, const char* format) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    if (!img.save(QString::fromStdString(file.string()), format)) throw std::runtime_error("cannot save image");
}

namespace {

void put_u32(QByteArray& out, quint32 v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void put_chunk(QFile& f, const char* type, const QByteArray& data) {
    QByteArray chunk;
    put_u32(chunk, quint32(data.size()));
    // The CRC covers the type and the data but not the length, so these two are joined apart from
    // the length field.
    QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    put_u32(chunk, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    f.write(chunk);
}

}  // namespace

void write_raw_png(const std::filesystem::path& file, quint32 width, quint32 height, quint32 data_rows) {
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write png");
    f.write("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    put_u32(ihdr, width);
    put_u32(ihdr, height);
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));  // 8-bit RGB
    put_chunk(f, "IHDR", ihdr);

    // Rows of zeros (filter byte 0 and black pixels), deflated as a stream.
    z_stream zs{};
    deflateInit(&zs, 1);
    // Each row is one filter byte plus three bytes per pixel: a width of 4 gives 13 bytes.
    const std::vector<unsigned char> row(size_t(width) * 3 + 1, 0);
    QByteArray idat;
    std::vector<unsigned char> buf(1 << 20);
    // A completely filled buffer means deflate may hold more output, so the loop goes on until
    // some room is left.
    auto pump = [&](int flush) {
        do {
            zs.next_out = buf.data();
            zs.avail_out = uInt(buf.size());
            deflate(&zs, flush);
            idat.append(reinterpret_cast<const char*>(buf.data()), qsizetype(buf.size() - zs.avail_out));
        } while (zs.avail_out == 0);
    };
    for (quint32 r = 0; r < data_rows; ++r) {
        // deflate advances next_in as it reads, so the shared row is set again for each pass.
        zs.next_in = const_cast<unsigned char*>(row.data());
        zs.avail_in = uInt(row.size());
        pump(Z_NO_FLUSH);
    }
    zs.avail_in = 0;
    // Z_FINISH flushes what deflate still holds and ends the stream.
    pump(Z_FINISH);
    deflateEnd(&zs);
    put_chunk(f, "IDAT", idat);
    put_chunk(f, "IEND", {});
}

void MapTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    view = std::make_unique<Map2DView>();
    view->resize(800, 600);
}

std::filesystem::path MapTest::base() const { return std::filesystem::path(dir.path().toStdString()); }

void MapTest::load(const std::string& manifest_text, const std::string& project_text) {
    manifest = json(manifest_text);
    project = json(project_text);
    view->load(base(), manifest, project);
}

void MapTest::show() {
    view->show();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
}

// The pointer refers into the document, so it is valid only while that document lives.
const JsonValue* panel_at(const JsonDocPtr& project, int index) { return &(*project)["panels"][index]; }

}  // namespace heliodex::test
