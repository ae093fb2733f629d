#include "texture_image.h"

#include "paths.h"

#include <QImageReader>

#include <algorithm>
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
        return plan;
    }
    const double factor = std::min({double(max_side) / double(w), double(max_side) / double(h),
                                    std::sqrt(double(pixel_budget) / (double(w) * double(h)))});
    plan.kind = TexturePlan::Kind::Scaled;
    plan.target = QSize(std::clamp(int(std::floor(double(w) * factor)), 1, max_side),
                        std::clamp(int(std::floor(double(h) * factor)), 1, max_side));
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
