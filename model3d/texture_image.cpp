#include "texture_image.h"

#include "image_budget.h"
#include "paths.h"

#include <QImageReader>

#include <algorithm>
#include <string_view>
#include <cmath>

namespace heliodex {

namespace {

QString qt_path(const std::filesystem::path& p) { return QString::fromStdString(path_to_utf8(p)); }

// A reader bound to the format the file name gives: a PNG named .jpg is not
// taken for a JPEG, as the model's own rule for choosing the reader says.
void open_reader(QImageReader& reader, const std::filesystem::path& image) {
    reader.setFileName(qt_path(image));
    reader.setFormat(texture_format(image));
    reader.setAutoDetectImageFormat(false);
    // The planned size is the bound; Qt's own default limit (256 MB) would
    // refuse a texture of exactly the pixel budget.
    reader.setAllocationLimit(1024);
}

// The JPEG decoder gives the smallest eighth of the image (1/8 to 8/8) that
// covers the size asked for, which the reader then scales down to it: a
// target just above an eighth costs the next eighth, up to four times the
// pixels to decode, hold and scale. Such a target is brought down to the
// eighth below when that loses less than a tenth of each side; the decoder
// then gives that size itself (or one pixel more), with next to no scaling.
QSize jpeg_decode_target(const QSize& declared, const QSize& target) {
    const double factor = std::min(double(declared.width()) / target.width(), double(declared.height()) / target.height());
    const int eighths = std::clamp(int(std::ceil(8.0 / factor)), 1, 8);
    if (eighths <= 1) return target;
    const QSize lower(int(std::int64_t(declared.width()) * (eighths - 1) / 8),
                      int(std::int64_t(declared.height()) * (eighths - 1) / 8));
    if (lower.width() < 1 || lower.height() < 1) return target;
    if (lower.width() < 0.9 * target.width() || lower.height() < 0.9 * target.height()) return target;
    return lower;
}

}  // namespace

const char* texture_format(const std::filesystem::path& image) {
    const QString ext = QString::fromStdString(path_to_utf8(image.extension())).toLower();
    return ext == QLatin1String(".png") ? "png" : "jpeg";
}

TexturePlan plan_texture(const std::filesystem::path& image, int max_side, std::int64_t pixel_budget) {
    TexturePlan plan;
    QImageReader reader;
    open_reader(reader, image);
    plan.declared = reader.canRead() ? reader.size() : QSize();
    if (!plan.declared.isValid() || plan.declared.isEmpty()) {
        plan.declared = QSize();
        plan.reason = QString::fromUtf8("nie można odczytać nagłówka obrazu");
        return plan;
    }
    const std::int64_t w = plan.declared.width(), h = plan.declared.height();
    if (w > kTextureRefuseSide || h > kTextureRefuseSide) {
        plan.reason = QString::fromUtf8("obraz deklaruje %1 × %2 pikseli, a największa obsługiwana tekstura ma %3 "
                                        "pikseli na bok")
                          .arg(w)
                          .arg(h)
                          .arg(kTextureRefuseSide);
        return plan;
    }
    max_side = std::max(max_side, 1);
    pixel_budget = std::max<std::int64_t>(pixel_budget, 1);
    if (w <= max_side && h <= max_side && w * h <= pixel_budget) {
        plan.kind = TexturePlan::Kind::Full;
        plan.target = plan.declared;
    } else {
        const double factor = std::min({double(max_side) / double(w), double(max_side) / double(h),
                                        std::sqrt(double(pixel_budget) / (double(w) * double(h)))});
        plan.kind = TexturePlan::Kind::Scaled;
        plan.target = QSize(std::clamp(int(std::floor(double(w) * factor)), 1, max_side),
                            std::clamp(int(std::floor(double(h) * factor)), 1, max_side));
        if (std::string_view(texture_format(image)) == "jpeg") plan.target = jpeg_decode_target(plan.declared, plan.target);
    }
    if (!image_within_decode_budget(image, std::uint32_t(plan.target.width()), std::uint32_t(plan.target.height()))) {
        plan.kind = TexturePlan::Kind::Refused;
        plan.target = QSize();
        plan.reason = QString::fromUtf8("obraz deklaruje %1 × %2 pikseli, a jego odczyt wymagałby ponad %3 MB pamięci")
                          .arg(w)
                          .arg(h)
                          .arg(IMAGE_DECODE_BUDGET >> 20);
    }
    return plan;
}

QImage read_texture_scaled(const std::filesystem::path& image, const TexturePlan& plan) {
    if (plan.kind == TexturePlan::Kind::Refused || !plan.target.isValid()) return {};
    QImageReader reader;
    open_reader(reader, image);
    if (plan.target != plan.declared) reader.setScaledSize(plan.target);
    QImage out;
    if (!reader.read(&out)) return {};
    return out;
}

QString skipped_texture_text(const std::filesystem::path& image, const QString& reason) {
    // A name from a damaged model may be of any length: the notice shows its
    // beginning.
    constexpr qsizetype kShownName = 120;
    QString name = QString::fromStdString(path_to_utf8(image.filename()));
    if (name.size() > kShownName) name = name.left(kShownName) + QString::fromUtf8("…");
    return QString::fromUtf8("Pominięto teksturę „%1”: %2. Jej ściany są pokazane na szaro.").arg(name, reason);
}

}  // namespace heliodex
