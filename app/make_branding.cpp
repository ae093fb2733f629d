// Draws the program's own logo (logo.png) and icon (heliodex.ico) at build
// time: a low sun behind a tilted photovoltaic module, in the orange accent
// of the style sheet on the dark background of the window. With --style it
// draws the arrows of the style sheet instead.
#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <string_view>

namespace {

const QColor kOrange(0xd9, 0x85, 0x2f);
const QColor kOrangeLight(0xf0, 0xa4, 0x5a);
const QColor kDark(0x11, 0x1d, 0x27);

// The emblem inside a square of side `s` at the origin.
void draw_emblem(QPainter& p, qreal s) {
    p.save();
    // Sun: a disc with a soft glow and eight rays, up and to the right.
    const QPointF sun(s * 0.62, s * 0.36);
    QRadialGradient glow(sun, s * 0.40);
    glow.setColorAt(0.0, QColor(240, 164, 90, 150));
    glow.setColorAt(1.0, QColor(240, 164, 90, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(sun, s * 0.40, s * 0.40);
    QPen ray(kOrangeLight, s * 0.045, Qt::SolidLine, Qt::RoundCap);
    p.setPen(ray);
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(i * 45.0 - 22.5);
        p.drawLine(sun + QPointF(qCos(a), qSin(a)) * s * 0.22, sun + QPointF(qCos(a), qSin(a)) * s * 0.31);
    }
    QRadialGradient disc(sun - QPointF(s * 0.04, s * 0.04), s * 0.18);
    disc.setColorAt(0.0, QColor(0xff, 0xc2, 0x7a));
    disc.setColorAt(1.0, kOrange);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(sun, s * 0.17, s * 0.17);

    // Module: a parallelogram in perspective with a 3 × 4 cell grid.
    const QPointF a(s * 0.08, s * 0.60), b(s * 0.70, s * 0.52), c(s * 0.92, s * 0.90), d(s * 0.22, s * 0.98);
    QPainterPath module;
    module.moveTo(a);
    module.lineTo(b);
    module.lineTo(c);
    module.lineTo(d);
    module.closeSubpath();
    QLinearGradient face(a, c);
    face.setColorAt(0.0, QColor(0x24, 0x3f, 0x5c));
    face.setColorAt(1.0, QColor(0x10, 0x22, 0x34));
    p.setBrush(face);
    p.setPen(QPen(kOrange, s * 0.03, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(module);
    p.setPen(QPen(QColor(0x6f, 0x87, 0x99), s * 0.012));
    auto lerp = [](QPointF u, QPointF v, qreal t) { return u + (v - u) * t; };
    for (int i = 1; i < 4; ++i) p.drawLine(lerp(a, b, i / 4.0), lerp(d, c, i / 4.0));
    for (int i = 1; i < 3; ++i) p.drawLine(lerp(a, d, i / 3.0), lerp(b, c, i / 3.0));
    // One hot cell: what the inspection finds.
    const qreal u0 = 2 / 4.0, v0 = 1 / 3.0;
    auto at = [&](qreal u, qreal v) { return lerp(lerp(a, b, u), lerp(d, c, u), v); };
    QPainterPath hot;
    hot.moveTo(at(u0, v0));
    hot.lineTo(at(u0 + 0.25, v0));
    hot.lineTo(at(u0 + 0.25, v0 + 1 / 3.0));
    hot.lineTo(at(u0, v0 + 1 / 3.0));
    hot.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf0, 0xa4, 0x5a, 210));
    p.drawPath(hot);
    p.restore();
}

QImage icon_image(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
    draw_emblem(p, size);
    return img;
}

// The icon of a report package in a file manager: a sheet of paper with a
// folded corner and the emblem on it, so that it reads as a document of the
// program rather than as the program itself.
QImage document_image(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size, left = s * 0.16, right = s * 0.84, top = s * 0.04, bottom = s * 0.96, fold = s * 0.20;
    QPainterPath sheet;
    sheet.moveTo(left, top);
    sheet.lineTo(right - fold, top);
    sheet.lineTo(right, top + fold);
    sheet.lineTo(right, bottom);
    sheet.lineTo(left, bottom);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0x6f, 0x87, 0x99), s * 0.012, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
    p.setBrush(QColor(0xf1, 0xf5, 0xf8));
    p.drawPath(sheet);
    QPainterPath corner;
    corner.moveTo(right - fold, top);
    corner.lineTo(right - fold, top + fold);
    corner.lineTo(right, top + fold);
    corner.closeSubpath();
    p.setBrush(QColor(0xc9, 0xd4, 0xdc));
    p.drawPath(corner);
    // The emblem on its dark tile, in the lower part of the sheet.
    const qreal tile = s * 0.56;
    p.translate((s - tile) / 2, bottom - tile - s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(kDark);
    p.drawRoundedRect(QRectF(0, 0, tile, tile), tile * 0.14, tile * 0.14);
    draw_emblem(p, tile);
    p.resetTransform();
    // Two lines of "text" above it.
    p.setPen(QPen(QColor(0xa7, 0xb6, 0xc2), s * 0.035, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(left + s * 0.10, top + s * 0.12), QPointF(right - fold - s * 0.06, top + s * 0.12));
    p.drawLine(QPointF(left + s * 0.10, top + s * 0.22), QPointF(right - s * 0.18, top + s * 0.22));
    return img;
}

QImage logo_image() {
    QFont word;
    word.setFamilies({"Segoe UI", "DejaVu Sans", "Sans Serif"});
    word.setPixelSize(64);
    word.setWeight(QFont::Bold);
    const int w = 178 + qCeil(QFontMetricsF(word).horizontalAdvance("Heliodex")) + 14, h = 180;
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(6, 10);
    draw_emblem(p, 160);
    p.resetTransform();
    p.setFont(word);
    p.setPen(QColor(0xf1, 0xf5, 0xf8));
    p.drawText(QRectF(178, 30, w, 84), Qt::AlignLeft | Qt::AlignVCenter, "Helio");
    const qreal helio = QFontMetricsF(word).horizontalAdvance("Helio");
    p.setPen(kOrange);
    p.drawText(QRectF(178 + helio, 30, w, 84), Qt::AlignLeft | Qt::AlignVCenter, "dex");
    QFont tag = word;
    tag.setPixelSize(21);
    tag.setWeight(QFont::DemiBold);
    tag.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(tag);
    p.setPen(QColor(0xa7, 0xb6, 0xc2));
    p.drawText(QRectF(181, 112, w, 32), Qt::AlignLeft | Qt::AlignVCenter, "INSPEKCJE PV");
    return img;
}

// A solid triangle pointing `towards` (Qt::UpArrow ...) filling `size`
// logical pixels at `scale` device pixels each.
QImage arrow_image(Qt::ArrowType towards, QSize size, const QColor& colour, int scale) {
    QImage img(size * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal w = img.width(), h = img.height();
    QPolygonF tri;
    switch (towards) {
    case Qt::UpArrow: tri << QPointF(0, h) << QPointF(w, h) << QPointF(w / 2, 0); break;
    case Qt::DownArrow: tri << QPointF(0, 0) << QPointF(w, 0) << QPointF(w / 2, h); break;
    case Qt::LeftArrow: tri << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h / 2); break;
    default: tri << QPointF(0, 0) << QPointF(0, h) << QPointF(w, h / 2); break;
    }
    p.drawPolygon(tri);
    return img;
}

// The arrows the style sheet draws: the combo box's and the scroll bars', at
// 1x and 2x ("name@2x.png" is what the toolkit picks on a doubled screen).
bool write_style_images(const QString& dir) {
    struct Arrow {
        const char* name;
        Qt::ArrowType towards;
        QSize size;
        QColor colour;
    };
    const QColor combo(0xd7, 0xe0, 0xe6);
    const QColor scroll(0x8f, 0xa0, 0xae);
    const Arrow arrows[] = {
        {"combo_down", Qt::DownArrow, {10, 6}, combo},  {"scroll_up", Qt::UpArrow, {6, 4}, scroll},
        {"scroll_down", Qt::DownArrow, {6, 4}, scroll}, {"scroll_left", Qt::LeftArrow, {4, 6}, scroll},
        {"scroll_right", Qt::RightArrow, {4, 6}, scroll},
    };
    for (const Arrow& a : arrows) {
        for (int scale : {1, 2}) {
            const QString file = dir + '/' + a.name + (scale == 2 ? "@2x" : "") + ".png";
            if (!arrow_image(a.towards, a.size, a.colour, scale).save(file, "PNG")) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool style = argc == 3 && std::string_view(argv[1]) == "--style";
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr,
                     "usage: make_branding LOGO.png ICON.ico [ICON.png [DOCUMENT.png]]\n"
                     "       make_branding --style DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (style) {
        QDir().mkpath(QString::fromLocal8Bit(argv[2]));
        return write_style_images(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (!logo_image().save(QString::fromLocal8Bit(argv[1]), "PNG")) return 1;
    QImageWriter ico(QString::fromLocal8Bit(argv[2]), "ico");
    if (!ico.write(icon_image(256))) {
        std::fprintf(stderr, "cannot write icon: %s\n", qPrintable(ico.errorString()));
        return 1;
    }
    // The desktop's icon theme takes a square PNG.
    if (argc >= 4 && !icon_image(256).save(QString::fromLocal8Bit(argv[3]), "PNG")) return 1;
    // And the icon of the package type.
    if (argc == 5 && !document_image(256).save(QString::fromLocal8Bit(argv[4]), "PNG")) return 1;
    return 0;
}
