/*
 * Builds the printable service order as an A4 PDF: a title page with counts, an optional summary,
 * a map of the defects and then blocks of defect details. Panels are first filtered and sorted
 * into one sequence, and a panel's position in it is the number shown both on the map and on its
 * block. The page painter draws straight from that sequence and the input, using fixed pixel
 * coordinates that hold only at the resolution set on the PDF writer. Output goes through a save
 * file, so a failed or cancelled run leaves an existing document as it was.
 */
#include "work_order.h"

#include "defects_export.h"

#include "errors.h"
#include "map2d_view.h"
#include "map_geometry.h"
#include "map_labels.h"
#include "panel_rules.h"
#include "paths.h"
#include "qt_file_error.h"
#include "qt_text.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPolygonF>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace heliodex {

namespace {

// Page geometry in device pixels of a 300 dpi A4 page.
constexpr int kDpi = 300;
// A4 at 300 dpi is 2480 by 3508 pixels, so these sizes change together with kDpi. The content area
// comes to 2150 by 3068: both margins come off each side, and the footer's height off the bottom
// as well.
constexpr double kPageW = 2480;
constexpr double kPageH = 3508;
constexpr double kMargin = 165;
constexpr double kFooterH = 110;
const QRectF kContent(kMargin, kMargin, kPageW - 2 * kMargin, kPageH - 2 * kMargin - kFooterH);

// Longest side of the map as embedded: sharp at A4, small in the file.
constexpr int kMapSide = 2400;

const QColor kInk(0x1b, 0x25, 0x2f);
const QColor kMuted(0x5c, 0x6b, 0x78);
const QColor kAccent(0xd9, 0x85, 0x2f);
const QColor kFrame(0xc4, 0xcd, 0xd5);
// The crew's log on paper: done in green, to be checked again in amber.
const QColor kDone(0x1e, 0x8a, 0x45);
const QColor kRecheck(0xb0, 0x6a, 0x00);

// Used for the outline on the map as well as the bar and priority text of the block, so a reader
// can match the two by colour.
QColor panel_colour(const JsonValue& panel) {
    const std::string_view c = priority_color(member(panel, "priority"));
    return QColor(QString::fromLatin1(c.data(), static_cast<qsizetype>(c.size())));
}

// Sizes are in points, which the paint device turns into pixels: 6 points are 25 pixels at 300
// dpi. Text must therefore be measured with metrics made for the same device, as the pages below
// do.
QFont font(double points, bool bold = false) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Table, row or column: "-" when the record has no value at all.
QString place_part(const JsonValue& panel, std::string_view key) {
    // An empty text stays empty here, whereas text_or_dash turns it into a dash.
    const JsonValue* v = member(panel, key);
    if (!v || v->IsNull()) return QStringLiteral("-");
    return qt_text(display_text(v));
}

QString text_or_dash(const JsonValue* v) {
    const std::string t = text_or(v, "");
    return t.empty() ? QStringLiteral("-") : qt_text(t);
}

// The panel's first analysis image, in the order the panel card shows them.
std::optional<std::filesystem::path> first_analysis_image(const JsonValue& panel,
                                                          const std::optional<std::filesystem::path>& base) {
    // Stored paths are relative to the package folder, so without a base folder no image can be
    // located.
    if (!base) return std::nullopt;
    const JsonValue* media = member(panel, "media");
    for (std::string_view key : {"source_annotated", "annotated_source", "thermal_roi", "temperature_map", "roi",
                                 "roi_image", "analysis_roi", "temperature_histogram", "histogram", "roi_histogram"}) {
        const JsonValue* v = member(media, key);
        // The first key with a value decides. If that file later proves unreadable, the block
        // shows its placeholder and the remaining keys are not tried.
        if (is_empty(v)) continue;
        return resolve_in_workdir(*base, display_text(v));
    }
    return std::nullopt;
}

// An image read as the map reads its own (the same limits, the same
// orientation, so that outlines fall where the map draws them), at no more
// than `side` pixels on its longer side; `full` receives the size the file
// declares. Null when it cannot be read.
QImage read_scaled(const std::filesystem::path& file, int side, QSize* full = nullptr) {
    QImage image = Map2DView::read_map_image(file, side, full);
    // A format that declares no size is decoded whole: scaled down here.
    if (image.width() > side || image.height() > side) {
        // Keeps the proportions: an image of 4800 by 2400 with a side of 2400 becomes 2400 by
        // 1200. The size in `full` is left alone, because outlines are measured in the pixels of
        // the full image.
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// The outline as the map draws it, or none where the map draws none.
std::optional<QPolygonF> outline_2d(const JsonValue& panel) {
    std::vector<QPointF> points;
    try {
        if (!read_map_outline(polygon_entries(panel), points)) return std::nullopt;
    } catch (const FormatError&) {
        return std::nullopt;  // not an array: no outline (the map refuses such a report)
    }
    return QPolygonF(points.begin(), points.end());
}

// Places labels on a page without letting two of them overlap: a coarse
// grid of the rectangles already placed, so that 20,000 numbers cost little.
class LabelSpace {
public:
    // `cell` is the grid pitch in page pixels. It affects speed, not the result, since a rectangle
    // is filed under every grid cell it touches.
    explicit LabelSpace(double cell) : cell_(cell) {}
    // Claims `r` and returns true, or returns false when it overlaps a rectangle claimed earlier.
    // All touched cells are tested before any is written, so a refused rectangle leaves no trace.
    // With a pitch of 120, a box from x = 100 to x = 260 touches columns 0 to 2. Boxes that merely
    // share an edge do not count as overlapping.
    bool take(const QRectF& r) {
        const int x0 = int(std::floor(r.left() / cell_)), x1 = int(std::floor(r.right() / cell_));
        const int y0 = int(std::floor(r.top() / cell_)), y1 = int(std::floor(r.bottom() / cell_));
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) {
                // value() returns an empty list for an unused cell without adding it to the hash,
                // which operator[] would do.
                for (const QRectF& other : grid_.value(key(x, y))) {
                    if (other.intersects(r)) return false;
                }
            }
        }
        for (int x = x0; x <= x1; ++x) {
            for (int y = y0; y <= y1; ++y) grid_[key(x, y)].push_back(r);
        }
        return true;
    }

private:
    // Packs x into the upper and y into the lower 32 bits. The cast to quint32 matters for
    // negative y: sign extension would otherwise flip the bits that hold x, and different cells
    // could share a key.
    static qint64 key(int x, int y) { return (qint64(x) << 32) ^ quint32(y); }
    double cell_;
    QHash<qint64, QVector<QRectF>> grid_;
};

// Draws the pages with a painter that is already active; starting new pages is the caller's job.
// It keeps references, so painter, input and sequence must outlive it. The sequence must come from
// work_order_sequence, because its entries are dereferenced without a null check. Pen and font
// carry over from page to page, so each page method sets what it needs before it draws.
class WorkOrderPainter {
public:
    WorkOrderPainter(QPainter& p, const WorkOrderInput& input, const std::vector<JsonPtr>& seq)
        : p_(p), in_(input), seq_(seq), pages_(work_order_page_count(seq.size(), bool(input.summary))) {}

    void footer(int page) {
        p_.save();
        // The rule lies at y = 3273, 40 pixels below the end of the content area at 3233.
        const double y = kPageH - kMargin - kFooterH + 40;
        p_.setPen(QPen(kFrame, 3));
        p_.drawLine(QPointF(kMargin, y), QPointF(kPageW - kMargin, y));
        p_.setFont(font(8));
        p_.setPen(kMuted);
        const QRectF row(kMargin, y + 10, kPageW - 2 * kMargin, kFooterH - 20);
        QString left = QStringLiteral("Zlecenie serwisowe");
        if (!in_.site.empty()) left += QStringLiteral(" — ") + qt_text(in_.site);
        p_.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, left);
        p_.drawText(row, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Strona %1 z %2").arg(page).arg(pages_));
        p_.restore();
    }

    void title_page() {
        double y = kContent.top();
        p_.setPen(kAccent);
        p_.setFont(font(26, true));
        p_.drawText(QRectF(kContent.left(), y, kContent.width(), 160), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Zlecenie serwisowe"));
        y += 190;
        p_.setPen(kInk);
        p_.setFont(font(18, true));
        const QString site = in_.site.empty() ? QStringLiteral("Projekt PV") : qt_text(in_.site);
        const QRectF site_box(kContent.left(), y, kContent.width(), 260);
        QRectF used;
        p_.drawText(site_box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, site, &used);
        // Moves on by the height the name really took, capped at the box: a name 150 pixels high
        // advances y by 210, and a very long one by 320 at most.
        y += std::min(used.height(), site_box.height()) + 60;
        p_.setFont(font(12));
        // Draws with whatever pen and font are current and moves the shared y down, so the order
        // of calls is the order on the page.
        auto line = [&](const QString& text) {
            p_.drawText(QRectF(kContent.left(), y, kContent.width(), 80), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += 85;
        };
        line(QStringLiteral("Data inspekcji: ") + (in_.inspection_date.empty() ? QStringLiteral("-") : qt_text(in_.inspection_date)));
        // This is the day the PDF is generated; it does not come from the input.
        line(QStringLiteral("Data zlecenia: ") + QDate::currentDate().toString(Qt::ISODate));
        line(QStringLiteral("Liczba usterek: %1").arg(seq_.size()));
        y += 80;

        int counts[6] = {0, 0, 0, 0, 0, 0};  // P0..P4, then no class
        for (const JsonPtr& panel : seq_) {
            const int c = priority_class(member(*panel, "priority"));
            // A negative class means no priority and goes to slot 5, which the table loop below
            // reads for its last row.
            ++counts[c < 0 ? 5 : c];
        }
        p_.setFont(font(13, true));
        line(QStringLiteral("Usterki według priorytetu"));
        y += 10;
        const double row_h = 110;
        // Seven rows: the heading, P4 down to P0, and the row for panels without a priority.
        const QRectF table(kContent.left(), y, 1300, row_h * 7);
        p_.setFont(font(11, true));
        p_.setPen(kMuted);
        p_.drawText(QRectF(table.left() + 140, y, 600, row_h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Priorytet"));
        p_.drawText(QRectF(table.right() - 400, y, 380, row_h), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Liczba"));
        y += row_h;
        p_.setFont(font(12));
        for (int c = 4; c >= -1; --c) {
            const QString name = c < 0 ? QStringLiteral("bez priorytetu") : QStringLiteral("P%1").arg(c);
            const std::string key = name.toStdString();
            // This rapidjson constructor refers to the characters instead of copying them, so
            // `key` must live as long as `v`. Building a value lets the table ask priority_color
            // the same way the panels do, which keeps the colours equal.
            JsonValue v(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
            const std::string_view colour = priority_color(c < 0 ? nullptr : &v);
            p_.setPen(QPen(kFrame, 3));
            p_.drawLine(QPointF(table.left(), y), QPointF(table.right(), y));
            p_.setPen(Qt::NoPen);
            p_.setBrush(QColor(QString::fromLatin1(colour.data(), 7)));
            p_.drawRoundedRect(QRectF(table.left() + 20, y + 25, 80, row_h - 50), 12, 12);
            p_.setBrush(Qt::NoBrush);
            p_.setPen(kInk);
            p_.drawText(QRectF(table.left() + 140, y, 700, row_h), Qt::AlignLeft | Qt::AlignVCenter, name);
            p_.drawText(QRectF(table.right() - 400, y, 380, row_h), Qt::AlignRight | Qt::AlignVCenter,
                        QString::number(counts[c < 0 ? 5 : c]));
            y += row_h;
        }
        p_.setPen(QPen(kFrame, 3));
        p_.drawLine(QPointF(table.left(), y), QPointF(table.right(), y));
        y += 120;
        p_.setPen(kMuted);
        p_.setFont(font(10));
        p_.drawText(QRectF(kContent.left(), y, kContent.width(), 400), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    QStringLiteral("Usterki są ułożone od najpilniejszych (P4) do P0. Numer przy obrysie na mapie "
                                   "jest numerem bloku usterki na dalszych stronach."));
    }

    // Needs a summary callback in the input; write_work_order_pdf comes here only when there is
    // one. The callback paints with the document's own painter, and `area` is given in page
    // pixels.
    void summary_page() {
        p_.setPen(kInk);
        p_.setFont(font(16, true));
        p_.drawText(QRectF(kContent.left(), kContent.top(), kContent.width(), 120), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Podsumowanie inspekcji"));
        const QRectF area(kContent.left(), kContent.top() + 150, kContent.width(), kContent.height() - 150);
        // Whatever the painter leaves changed stays on its own page.
        p_.save();
        // Keeps the callback's drawing out of the heading and the footer.
        p_.setClipRect(area);
        in_.summary(p_, area);
        p_.restore();
    }

    // Fits the map, or the bare outlines when no map image can be read, into the page and draws
    // outlines, table labels and defect numbers over it. One source rectangle in map pixels and
    // one scale serve them all, so they stay aligned.
    void map_page() {
        p_.setPen(kInk);
        p_.setFont(font(16, true));
        p_.drawText(QRectF(kContent.left(), kContent.top(), kContent.width(), 120), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Mapa usterek"));
        const QRectF area(kContent.left(), kContent.top() + 150, kContent.width(), kContent.height() - 150);

        // The tables of the farm, for their labels, grouped as the map groups them.
        LabelGroups groups;
        // After a failure `groups` stays empty and the page goes on without table labels. Defect
        // outlines are read separately, panel by panel, so the usable ones are still drawn.
        try {
            groups = group_map_labels(in_.farm_panels, false);
        } catch (const FormatError&) {
            // An outline that is no list of points: the map refuses such a report.
        }
        const QFont table_font = font(7, true);
        // The device must be passed: metrics for the screen would measure the text at another
        // resolution and the label boxes would not fit it.
        const QFontMetricsF table_fm(table_font, p_.device());

        QSize full;
        const QImage image = in_.map_image ? read_scaled(*in_.map_image, kMapSide, &full) : QImage();
        // The map's own pixels, or, without an image, the box around the
        // outlines, and the tables they lie on with room for their labels.
        QRectF source;
        if (!image.isNull()) {
            // Uses the declared size, not that of the reduced image, because outlines are in full
            // map pixels. A map of 12000 by 9000 is loaded at 2400 by 1800 but gets the scale 2150
            // / 12000, about 0.179, so the point (6000, 4500) lands at the middle of the drawn
            // image.
            source = QRectF(QPointF(0, 0), QSizeF(full));
        } else {
            for (const JsonPtr& panel : seq_) {
                if (const auto poly = outline_2d(*panel)) source = source.isNull() ? poly->boundingRect() : source.united(poly->boundingRect());
            }
            // Tables only widen a box that defect outlines have begun. With no outline at all the
            // box stays null and the page shows its notice instead.
            if (!source.isNull() && !groups.grouped.empty()) {
                for (const auto& [table, b] : groups.grouped) source |= QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom));
                // A label reaches this far above its table on the page
                // (table_label_place), whatever the scale.
                const double room = table_fm.height() + 6 + 24 + 3;
                const double fit = std::min(area.width() / source.width(), area.height() / source.height());
                if (fit > 0 && area.height() > room) {
                    // Extending the box upwards can itself reduce the scale, hence two candidates.
                    // The first is enough when the width limits the scale, the second when the
                    // height does. With a box of 1000 by 1425, an area of 2150 by 2918 and a room
                    // of 68, the second gives 68 * 1425 / 2850 = 34; the height becomes 1459, the
                    // scale 2, and 34 map pixels make the 68 needed.
                    source.setTop(source.top() - std::max(room / fit, room * source.height() / (area.height() - room)));
                }
            }
        }
        p_.setFont(font(10));
        p_.setPen(kMuted);
        // Also protects the divisions below from a box without width or height, such as one made
        // from outlines that lie on a single line.
        if (source.width() <= 0 || source.height() <= 0) {
            p_.drawText(area, Qt::AlignCenter | Qt::TextWordWrap,
                        QStringLiteral("Brak podglądu mapy i obrysów usterek w tym pakiecie."));
            return;
        }
        // The smaller ratio makes both sides fit without distortion. The result is centred across
        // the page and starts at the top of the area.
        const double scale = std::min(area.width() / source.width(), area.height() / source.height());
        const QSizeF drawn = source.size() * scale;
        const QRectF target(area.left() + (area.width() - drawn.width()) / 2, area.top(), drawn.width(), drawn.height());
        if (!image.isNull()) {
            p_.drawImage(target, image);
        } else {
            p_.drawText(QRectF(area.left(), area.top() - 70, area.width(), 60), Qt::AlignRight | Qt::AlignVCenter,
                        QStringLiteral("Brak podglądu mapy w tym pakiecie: same obrysy."));
        }
        p_.setPen(QPen(kFrame, 3));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(target);

        // Maps a point from map pixels to page pixels; subtracting the source corner matters when
        // there is no image, as the box then rarely starts at zero.
        auto to_page = [&](const QPointF& pt) {
            return QPointF(target.left() + (pt.x() - source.left()) * scale, target.top() + (pt.y() - source.top()) * scale);
        };
        p_.save();
        p_.setClipRect(target);
        p_.setRenderHint(QPainter::Antialiasing);
        // Outlines first, numbers after, so that no outline covers a number.
        for (const JsonPtr& panel : seq_) {
            const auto poly = outline_2d(*panel);
            if (!poly) continue;
            QPolygonF page;
            for (const QPointF& pt : *poly) page << to_page(pt);
            QColor c = panel_colour(*panel);
            p_.setPen(QPen(c, 5));
            // The pen took its copy of the colour before this, so the edge stays opaque while the
            // fill lets the map show through.
            c.setAlpha(110);
            p_.setBrush(c);
            p_.drawPolygon(page);
        }
        // Shared by both label passes. Table labels claim their places first, so where the two
        // collide it is the defect number that gives way.
        LabelSpace space(120);
        // The table labels first, where the map puts them and in its
        // colours: a crew finds its way by them. One that would cover
        // another is left out, as the map leaves it out at a small zoom.
        const LabelStyle& style = label_style(LabelLayer::Tables);
        p_.setFont(table_font);
        for (const auto& [table, box] : groups.grouped) {
            const QString text = table_label_text(table);
            const QSizeF text_size(table_fm.horizontalAdvance(text), table_fm.height());
            const QPointF top_left = to_page({box.left, box.top}), bottom_right = to_page({box.right, box.bottom});
            const LabelPlace at = table_label_place({top_left.x(), top_left.y(), bottom_right.x(), bottom_right.y()}, text_size);
            // The test against the map comes first, so a label that lies outside it does not claim
            // space.
            if (!at.box.intersects(target) || !space.take(at.box)) continue;
            p_.setPen(QPen(style.pen_colour, 3));
            p_.setBrush(style.fill);
            p_.drawRect(at.box);
            p_.setPen(Qt::white);
            p_.drawText(QRectF(at.text_pos, text_size), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        p_.setFont(font(6, true));
        const QFontMetricsF fm(p_.font(), p_.device());
        // `i` counts panels without an outline too, so a number on the map equals the one in the
        // block's heading. If the second of three panels has no outline, the map shows 1 and 3.
        for (std::size_t i = 0; i < seq_.size(); ++i) {
            const auto poly = outline_2d(*seq_[i]);
            if (!poly) continue;
            // The number sits at the middle of the bounding box, which for an irregular outline
            // need not be its centre of mass.
            const QPointF centre = to_page(poly->boundingRect().center());
            const QString number = QString::number(i + 1);
            const QSizeF size(fm.horizontalAdvance(number) + 16, fm.height() + 4);
            const QRectF box(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
            // A number that would cover another, or a table label, is left
            // out; its block still has it.
            if (!space.take(box)) continue;
            p_.setPen(Qt::NoPen);
            p_.setBrush(QColor(255, 255, 255, 225));
            p_.drawRoundedRect(box, 8, 8);
            p_.setPen(kInk);
            p_.drawText(box, Qt::AlignCenter, number);
        }
        p_.restore();
    }

    // Lays out one defect: a colour bar at the left, text beside it and the image at the right.
    // The text flows down from the top, the sign-off row is fixed to the bottom, and the comment
    // gets what remains between them.
    void defect_block(const QRectF& box, std::size_t index) {
        const JsonValue& panel = *seq_[index];
        const QColor colour = panel_colour(panel);
        p_.save();
        p_.setRenderHint(QPainter::Antialiasing);
        p_.setPen(QPen(kFrame, 4));
        p_.setBrush(Qt::NoBrush);
        p_.drawRoundedRect(box, 24, 24);
        p_.setPen(Qt::NoPen);
        p_.setBrush(colour);
        p_.drawRoundedRect(QRectF(box.left(), box.top(), 28, box.height()), 12, 12);
        p_.restore();

        const QRectF inner = box.adjusted(70, 45, -45, -45);
        // The image box is a square, limited by the block's height or 38 % of its width. With an
        // inner width of 2035 that is at most about 773 pixels, which leaves about 1212 for the
        // text.
        const double image_side = std::min(inner.height(), inner.width() * 0.38);
        const QRectF image_box(inner.right() - image_side, inner.top(), image_side, image_side);
        const QRectF text(inner.left(), inner.top(), inner.width() - image_side - 50, inner.height());

        double y = text.top();
        p_.setPen(kInk);
        p_.setFont(font(14, true));
        p_.drawText(QRectF(text.left(), y, text.width(), 100), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("%1.  Panel %2").arg(index + 1).arg(qt_text(panel_id_text(panel))));
        y += 120;
        p_.setFont(font(10));
        const QFontMetricsF fm(p_.font(), p_.device());
        const double line_h = fm.height() * 1.25;
        // Writes one name and value on a single line and moves y down. Long values are shortened
        // with an ellipsis, so a field never takes a second line and the space for the comment
        // stays predictable.
        auto field = [&](const QString& name, const QString& value, const QColor& value_colour = kInk) {
            p_.setPen(kMuted);
            p_.drawText(QRectF(text.left(), y, 420, line_h), Qt::AlignLeft | Qt::AlignVCenter, name);
            p_.setPen(value_colour);
            p_.drawText(QRectF(text.left() + 420, y, text.width() - 420, line_h), Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(value, Qt::ElideRight, text.width() - 420));
            y += line_h;
        };
        field(QStringLiteral("Miejsce"), QStringLiteral("stół %1, rząd %2, kolumna %3")
                                             .arg(place_part(panel, "table_id"), place_part(panel, "row"),
                                                  place_part(panel, "col")));
        // Darkened because the text is thin and stands on white paper, where a light priority
        // colour would be hard to read.
        field(QStringLiteral("Priorytet"), text_or_dash(member(panel, "priority")), colour.darker(130));
        field(QStringLiteral("Defekt"), text_or_dash(member(panel, "defect")));
        field(QStringLiteral("Status"), text_or_dash(member(panel, "service_status")));
        const JsonValue* t = member(panel, "temperature");
        // A temperature entry that is not an object is treated as absent, as in the exported
        // table.
        if (t && !t->IsObject()) t = nullptr;
        // Temperatures as the card writes them, with the decimal comma of the CSV file.
        auto temp = [](const auto& value) { return qt_text(with_decimal_comma(fmt_temp(value))); };
        field(QStringLiteral("Tmin / Tavg / Tmax"), temp(member(t, "min_c")) + QStringLiteral("  /  ") +
                                                        temp(member(t, "avg_c")) + QStringLiteral("  /  ") +
                                                        temp(member(t, "max_c")));
        field(QStringLiteral("Tref / ΔT"),
              temp(panel_tref(panel)) + QStringLiteral("  /  ") + temp(panel_delta_reference(panel)));
        if (in_.severity) {
            const PanelSeverity sev = in_.severity->of(panel);
            // Wraps the computed quotient as a temperature value so that it gets the same rounding
            // and decimal comma as the measured ones.
            QString value = sev.dtn ? temp(TempValue{nullptr, *sev.dtn}) + QStringLiteral("  /  ") : QStringLiteral("-  /  ");
            value += qt_text(severity_class_name(sev.cls));
            if (sev.cls != SeverityClass::None && in_.severity->indicative()) value += QStringLiteral(" (orientacyjna)");
            field(QStringLiteral("ΔTn / klasa"), value);
        }
        if (in_.repair_mark) {
            // A panel without a log entry gets no line at all, which leaves its comment one line
            // more.
            if (const std::optional<RepairMark> mark = in_.repair_mark(panel)) {
                // The state and the day: a block's line holds no more.
                const QString text = qt_text(mark->state + ", " + mark->date);
                field(QStringLiteral("Dziennik napraw"), mark->done ? QStringLiteral("zrobione — ") + text : text,
                      mark->done ? kDone : kRecheck);
            }
        }
        y += 20;
        p_.setPen(kMuted);
        p_.drawText(QRectF(text.left(), y, text.width(), line_h), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Komentarz"));
        y += line_h;
        const double sign_h = line_h * 1.6;
        // Ends 1.6 line heights above the bottom, while the sign-off row takes the last one, so a
        // gap of 0.6 lines remains. When the fields have used up the space the height becomes zero
        // and the clip hides the comment.
        const QRectF comment(text.left(), y, text.width(), std::max(0.0, text.bottom() - sign_h - y));
        const QString comment_text = qt_text(text_or(member(panel, "report_comment"), "-"));
        p_.save();
        p_.setClipRect(comment);
        p_.setPen(kInk);
        p_.drawText(comment, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, comment_text);
        p_.restore();

        // What the crew fills in by hand.
        const double sy = text.bottom() - line_h;
        p_.setPen(QPen(kMuted, 3));
        p_.drawRect(QRectF(text.left(), sy + (line_h - 44) / 2, 44, 44));
        p_.drawText(QRectF(text.left() + 70, sy, 400, line_h), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Wykonano"));
        p_.drawText(QRectF(text.left() + 420, sy, text.width() - 420, line_h), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("Data: ____________   Podpis: ____________"));

        // The first analysis image, read no larger than it is drawn.
        QImage image;
        // Half the drawn side in pixels, so an image is embedded at no more than about 150 pixels
        // per inch, which keeps a long document small.
        if (const auto file = first_analysis_image(panel, in_.base_dir)) image = read_scaled(*file, int(image_side / 2));
        if (!image.isNull()) {
            // Small images are enlarged as well: the longer proportion fills the box. The picture
            // is centred across it and aligned with its top.
            const QSizeF s = QSizeF(image.size()).scaled(image_box.size(), Qt::KeepAspectRatio);
            const QRectF r(image_box.center().x() - s.width() / 2, image_box.top(), s.width(), s.height());
            p_.drawImage(r, image);
            p_.setPen(QPen(kFrame, 3));
            p_.drawRect(r);
        } else {
            p_.setPen(QPen(kFrame, 3, Qt::DashLine));
            p_.drawRect(image_box);
            p_.setPen(kMuted);
            p_.setFont(font(9));
            p_.drawText(image_box, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Brak obrazu analizy"));
        }
    }

    // `first` is the position in the sequence of the page's first defect. Block height is derived
    // from the full number of blocks, so a last page with fewer keeps the same size and leaves the
    // rest blank. Three blocks, for example, would each be (3068 - 100) / 3, about 989 pixels
    // high.
    void defect_page(std::size_t first) {
        const double gap = 50;
        const double h = (kContent.height() - gap * (WORK_ORDER_BLOCKS_PER_PAGE - 1)) / WORK_ORDER_BLOCKS_PER_PAGE;
        for (int k = 0; k < WORK_ORDER_BLOCKS_PER_PAGE && first + k < seq_.size(); ++k) {
            defect_block(QRectF(kContent.left(), kContent.top() + k * (h + gap), kContent.width(), h), first + k);
        }
    }

    int pages() const { return pages_; }

private:
    QPainter& p_;
    const WorkOrderInput& in_;
    const std::vector<JsonPtr>& seq_;
    int pages_;
};

}  // namespace

// Title and map pages are always counted, the summary when present, and the defect pages are
// rounded up. At four blocks a page, nine defects need (9 + 3) / 4 = 3 pages, or 5 in all without
// a summary; no defects give 2. The page order in write_work_order_pdf relies on the same count.
int work_order_page_count(std::size_t defects, bool with_summary) {
    return (with_summary ? 3 : 2) + int((defects + WORK_ORDER_BLOCKS_PER_PAGE - 1) / WORK_ORDER_BLOCKS_PER_PAGE);
}

std::vector<JsonPtr> work_order_sequence(const std::vector<JsonPtr>& panels) {
    return work_order_sequence(panels, nullptr);
}

// Returns the usable panels, most urgent first. Null entries and records that are not objects are
// dropped, which the painter depends on.
std::vector<JsonPtr> work_order_sequence(const std::vector<JsonPtr>& panels, const SeverityRule* by_class) {
    // Priority class, then (when asked) severity class, both most urgent first.
    std::vector<std::pair<int, JsonPtr>> keyed;
    keyed.reserve(panels.size());
    for (const JsonPtr& p : panels) {
        if (!p || !p->IsObject()) continue;
        const int severity = by_class ? int(by_class->of(*p).cls) + 1 : 0;  // 0..3
        // The factor 4 leaves room for the severity values 0 to 3, so severity decides only within
        // one priority: P3 with severity 3 gives 15 and stays behind P4 with severity 0, which
        // gives 16. Panels without a priority get negative keys and come last.
        keyed.emplace_back(priority_class(member(*p, "priority")) * 4 + severity, p);
    }
    // The sort has to be stable so that panels with equal keys keep the order of the incoming
    // list.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<JsonPtr> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

std::optional<std::filesystem::path> work_order_map_file(const std::filesystem::path& base_dir,
                                                         const JsonValue& manifest) {
    const JsonValue* maps = member(manifest, "maps");
    if (!maps || !maps->IsObject()) return std::nullopt;
    // The order is the preference: the preview is taken when it is named, then the infrared map,
    // then the colour one.
    for (const char* key : {"preview", "ir", "rgb"}) {
        const JsonValue* v = member(maps, key);
        if (!is_empty(v)) return resolve_in_workdir(base_dir, display_text(v));
    }
    return std::nullopt;
}

// Returns true once the finished file is in place and false when `progress` stopped the run;
// failures to create or write the file throw FileError.
bool write_work_order_pdf(const std::filesystem::path& out, const WorkOrderInput& input,
                          const WorkOrderProgress& progress) {
    // Grouping takes effect only when there is also a rule. The pointer refers into `input`, which
    // outlives the sorting.
    const SeverityRule* by_class = input.group_by_class && input.severity ? &*input.severity : nullptr;
    const std::vector<JsonPtr> seq = work_order_sequence(input.panels, by_class);
    QSaveFile file(qt_text(path_to_utf8(out)));
    // Reads the error from the file at the moment of the call, so it has to run directly after the
    // operation that failed.
    auto fail = [&] {
        throw FileError("Nie można zapisać pliku " + path_to_utf8(out.filename()) + ": " + file_error_text(file) + ".");
    };
    if (!file.open(QIODevice::WriteOnly)) fail();

    bool finished = false;
    {
        // The inner scope destroys the writer before the file is committed or cancelled, since the
        // writer holds a pointer to that file.
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Puts the painter's origin at the corner of the sheet; the margin then comes from kMargin
        // alone.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(kDpi);
        writer.setCreator(QStringLiteral("Heliodex 1.4.4"));
        writer.setTitle(QStringLiteral("Zlecenie serwisowe") + (input.site.empty() ? QString() : QStringLiteral(" — ") + qt_text(input.site)));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            throw FileError("Nie można utworzyć dokumentu PDF " + path_to_utf8(out.filename()) + ".");
        }
        WorkOrderPainter pages(painter, input, seq);
        const int total = pages.pages();
        finished = true;
        // The page of the map, the defect pages after it.
        const int map_page = input.summary ? 3 : 2;
        for (int page = 1; page <= total; ++page) {
            // Starting the painter has already opened the first page, so a new one is requested
            // from the second on.
            if (page > 1) writer.newPage();
            if (page == 1) pages.title_page();
            else if (page < map_page) pages.summary_page();
            else if (page == map_page) pages.map_page();
            else pages.defect_page(std::size_t(page - map_page - 1) * WORK_ORDER_BLOCKS_PER_PAGE);
            pages.footer(page);
            // Asked after a page is complete. A false answer cancels the document even when it
            // comes after the last page.
            if (progress && !progress(page, total)) {
                finished = false;
                break;
            }
        }
        // Completes the PDF, so it must come before the commit below.
        painter.end();
    }
    if (!finished) {
        file.cancelWriting();
        return false;
    }
    // Only here does the new document replace a file at `out`. A write error that occurred while
    // painting also surfaces here, as the save file remembers it and refuses to commit.
    if (!file.commit()) fail();
    return true;
}

}  // namespace heliodex
