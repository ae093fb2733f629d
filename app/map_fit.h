// Keeps the map fitted to its pane while the user has not moved it.
#pragma once

#include <QObject>
#include <QPoint>

namespace heliodex {

class Map2DView;

// After a fit (the fit button, a view switch, a newly drawn map) the whole map
// stays in view when the pane changes size. Turning the wheel, dragging the
// map or scrolling it with the keys ends that until the next fit.
class MapFit : public QObject {
    Q_OBJECT
public:
    explicit MapFit(Map2DView* map);

    // Fits the whole map into view, when there is a map, and keeps it so.
    void fit();
    // The map has just been fitted by its own load: keep it so.
    void loaded() { keep_ = true; }
    // True while the map is to stay fitted.
    bool keeps_fit() const { return keep_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _refit_later();

    Map2DView* map_;
    bool keep_ = true;
    bool refit_queued_ = false;
    QPoint press_pos_;
    bool pressed_ = false;
};

}  // namespace heliodex
