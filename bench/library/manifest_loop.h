// The reference of the library's benchmarks: the least any scan must do,
// open each archive with libzip and read its manifest, nothing else.
#pragma once

#include <QString>
#include <QStringList>

#include <zip.h>

#include <cstddef>
#include <string>

namespace heliodex::bench {

// The bytes of the manifests read from `files`.
inline std::size_t read_manifests_bare(const QStringList& files) {
    std::size_t bytes = 0;
    for (const QString& file : files) {
        int error = 0;
        zip_t* z = zip_open(file.toLocal8Bit().constData(), ZIP_RDONLY, &error);
        if (!z) continue;
        zip_stat_t st;
        if (zip_stat(z, "manifest.json", 0, &st) == 0) {
            std::string text(st.size, '\0');
            if (zip_file_t* f = zip_fopen(z, "manifest.json", 0)) {
                bytes += static_cast<std::size_t>(zip_fread(f, text.data(), st.size));
                zip_fclose(f);
            }
        }
        zip_close(z);
    }
    return bytes;
}

}  // namespace heliodex::bench
