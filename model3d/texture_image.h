// Bounded reading of the texture images of a 3D model: the size is read from
// the image header before anything is decoded, so that an image of any
// declared size costs a bounded amount of time and memory.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <filesystem>

namespace heliodex {

// No real texture is this large on a side; an image header claiming more is
// refused before decoding.
constexpr int kTextureRefuseSide = 65'536;
// Textures with more pixels than this are decoded scaled down to fit.
constexpr std::int64_t kTexturePixelBudget = std::int64_t(8192) * 8192;

struct TexturePlan {
    enum class Kind { Full, Scaled, Refused };
    Kind kind = Kind::Refused;
    QSize declared;  // the size in the image header (invalid when unreadable)
    QSize target;    // the size to decode to (Full: the declared size)
    QString reason;  // why the image is refused, in Polish (Refused only)
};

// The image format a texture file is read as: PNG for the extension .png in
// any letter case, JPEG for every other name.
const char* texture_format(const std::filesystem::path& image);

// Reads the header of the image and decides how it is decoded: whole when it
// fits `max_side` on both sides and the pixel budget, scaled down to fit both
// otherwise, refused when the header cannot be read, claims more than
// kTextureRefuseSide pixels on a side, or its decoder would need more than
// IMAGE_DECODE_BUDGET to read it at that size.
TexturePlan plan_texture(const std::filesystem::path& image, int max_side,
                         std::int64_t pixel_budget = kTexturePixelBudget);

// Decodes the image at plan.target in one scaled read; a null image when it
// cannot be decoded.
QImage read_texture_scaled(const std::filesystem::path& image, const TexturePlan& plan);

// The Polish notice of one skipped texture: its file name and the reason.
QString skipped_texture_text(const std::filesystem::path& image, const QString& reason);

}  // namespace heliodex
