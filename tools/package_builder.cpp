/*
 * Collects archive entries in memory and writes them out as one ZIP file through libzip. The add
 * calls append to entries_ and return the builder for chaining; the disk is untouched until write,
 * which leaves the list as it was and so can be called again for another path.
 */
#include "package_builder.h"

#include <QBuffer>
#include <QImage>

#include "paths.h"

#include <zip.h>

#include <stdexcept>

namespace heliodex::tools {

PackageBuilder& PackageBuilder::add(const std::string& name, const std::string& bytes, bool deflate) {
    entries_.push_back({name, bytes, deflate, false});
    return *this;
}

PackageBuilder& PackageBuilder::add_symlink(const std::string& name, const std::string& target) {
    entries_.push_back({name, target, false, true});
    return *this;
}

PackageBuilder& PackageBuilder::add_image(const std::string& name, int width, int height, const QColor& colour,
                                          const char* format) {
    return add(name, image_bytes(width, height, colour, format), false);
}

void PackageBuilder::write(const std::filesystem::path& out) const {
    int code = 0;
    // libzip takes file names as UTF-8 on every system.
    zip_t* z = zip_open(heliodex::path_to_utf8(out).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z) throw std::runtime_error("cannot create " + out.string());
    for (const Entry& e : entries_) {
        // libzip keeps the source until zip_close, so copy the bytes it reads
        // (an empty buffer it would neither take nor free).
        void* copy = e.bytes.empty() ? nullptr : malloc(e.bytes.size());
        if (copy) memcpy(copy, e.bytes.data(), e.bytes.size());
        zip_source_t* src = zip_source_buffer(z, copy, e.bytes.size(), copy ? 1 : 0);
        // With ZIP_FL_OVERWRITE a name added twice ends up in the archive once, holding the later
        // bytes.
        const zip_int64_t idx = zip_file_add(z, e.name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // A source belongs to the caller until zip_file_add succeeds, so it is freed here by
            // hand; the sources added before it belong to the archive and go with zip_discard.
            zip_source_free(src);
            zip_discard(z);
            throw std::runtime_error("cannot add " + e.name);
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        if (e.symlink) {
            // Unix keeps the file mode in the upper 16 bits: 0120000 marks a symbolic link, 0777
            // its permissions. The entry's bytes are the link target.
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                             (0120777u) << 16);
        }
    }
    if (zip_close(z) != 0) {
        // Copied first, because zip_discard frees the archive that owns the message.
        std::string err = zip_strerror(z);
        zip_discard(z);
        throw std::runtime_error("cannot write " + out.string() + ": " + err);
    }
}

std::string image_bytes(int width, int height, const QColor& colour, const char* format) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes.toStdString();
}

}  // namespace heliodex::tools
