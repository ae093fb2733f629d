// The rectangles of the region the map view paints, for the items that draw
// many shapes (the outlines, the labels).
//
// The toolkit tells an item only the bounding rectangle of the region a paint
// exposes. When the hover passes from one outline to another far away, the
// region is two small rectangles, and their bounding rectangle spans the map
// between them: walking every shape in it takes milliseconds on a large farm.
// While the view paints a region of a few rectangles it hands them to these
// items, which then draw only the shapes that reach into one of them. The
// painter is clipped to the region in any case, so the picture is the same.
#pragma once

#include <QRectF>

#include <utility>
#include <vector>

namespace heliodex {

class PaintParts {
public:
    // A region of more rectangles than this (rare: one to four are usual) is
    // drawn as its bounding rectangle, so that each shape is tested against a
    // few rectangles at most.
    static constexpr size_t MOST = 16;

    // The rectangles of the region being painted, in scene units, for the
    // time of one paint of the view; none outside it.
    void set_region(std::vector<QRectF> rects) { region_ = std::move(rects); }

    // The parts of an item's exposed rectangle to draw into: the region's
    // rectangles within it, or the exposed rectangle itself.
    const std::vector<QRectF>& of(const QRectF& exposed) {
        parts_.clear();
        if (region_.size() > 1 && region_.size() <= MOST) {
            for (const QRectF& r : region_)
                if (const QRectF p = r & exposed; !p.isEmpty()) parts_.push_back(p);
        } else {
            parts_.push_back(exposed);
        }
        return parts_;
    }

private:
    std::vector<QRectF> region_;
    std::vector<QRectF> parts_;
};

// Whether `box` reaches into one of `parts`.
inline bool reaches_into(const std::vector<QRectF>& parts, const QRectF& box) {
    for (const QRectF& p : parts)
        if (box.intersects(p)) return true;
    return false;
}

// The area of `parts` within `bounds`.
inline double area_within(const std::vector<QRectF>& parts, const QRectF& bounds) {
    double area = 0;
    for (const QRectF& p : parts) {
        const QRectF q = p & bounds;
        area += q.width() * q.height();
    }
    return area;
}

}  // namespace heliodex
