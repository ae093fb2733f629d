// Writes report packages (ZIP archives) entry by entry, for tests, benchmarks
// and the sample-package generator.
#pragma once

#include <QColor>

#include <filesystem>
#include <string>
#include <vector>

namespace heliodex::tools {

class PackageBuilder {
public:
    // An entry with these bytes; `deflate` false stores it uncompressed.
    PackageBuilder& add(const std::string& name, const std::string& bytes, bool deflate = true);
    // An entry marked as a symbolic link (Unix attributes) pointing at `target`.
    PackageBuilder& add_symlink(const std::string& name, const std::string& target);
    // A plain image of one colour in the given format ("PNG", "JPG").
    PackageBuilder& add_image(const std::string& name, int width, int height, const QColor& colour,
                              const char* format = "PNG");
    // Writes the archive; throws std::runtime_error on failure.
    void write(const std::filesystem::path& out) const;

private:
    struct Entry {
        std::string name;
        std::string bytes;
        bool deflate = true;
        bool symlink = false;
    };
    std::vector<Entry> entries_;
};

// Encoded image bytes of one colour.
std::string image_bytes(int width, int height, const QColor& colour, const char* format = "PNG");

}  // namespace heliodex::tools
