// Builds PLY files for the reader tests: header text plus little-endian
// binary records, written to a temporary folder.
#pragma once

#include "ply_reader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace heliodex::test {

// Little-endian bytes of a binary PLY body.
class LeBytes {
public:
    template <class T>
    LeBytes& put(T value) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
        bytes_.append(raw, sizeof(T));
        return *this;
    }
    LeBytes& raw(const std::string& bytes) {
        bytes_ += bytes;
        return *this;
    }
    // One record of the 42-byte face layout.
    LeBytes& face(std::uint8_t vertex_count, std::array<std::uint32_t, 3> indices, std::uint8_t texcoord_count,
                  std::array<float, 6> uv, std::int32_t texnumber) {
        put(vertex_count);
        for (auto i : indices) put(i);
        put(texcoord_count);
        for (auto f : uv) put(f);
        put(texnumber);
        return *this;
    }
    const std::string& str() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::string bytes_;
};

class PlyTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& content, const std::string& name = "model.ply") {
        const std::filesystem::path path = std::filesystem::path(dir_.path().toStdString()) / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        EXPECT_TRUE(out.good());
        return path;
    }
    PlyModel read(const std::string& content) { return _read_textured_ply(write(content)); }

    // The failure message of reading content; fails the test if it reads.
    std::string failure(const std::string& content) {
        try {
            _read_textured_ply(write(content));
        } catch (const PlyError& e) {
            return e.what();
        }
        ADD_FAILURE() << "the file was read without failure";
        return {};
    }

    QTemporaryDir dir_;
};

// "ply", the format line, then the given header lines and end_header.
inline std::string ply_header(const std::string& format, const std::string& lines) {
    return "ply\nformat " + format + " 1.0\n" + lines + "end_header\n";
}

}  // namespace heliodex::test
