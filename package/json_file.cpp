// Reading a whole file into memory.
#include "json.h"

#include "errors.h"
#include "paths.h"

#include <fstream>

namespace heliodex {

// Measures the file by seeking to its end, then fills a string of that size with one binary read;
// a failed open or a short read throws FileError.
std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("Nie można otworzyć pliku: " + path_to_utf8(path));
    std::string data;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // An empty file skips the read and yields an empty string.
    if (size > 0) {
        data.resize(static_cast<size_t>(size));
        in.seekg(0);
        in.read(data.data(), size);
    }
    if (!in) throw FileError("Nie można odczytać pliku: " + path_to_utf8(path));
    return data;
}

}  // namespace heliodex
