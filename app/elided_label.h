// A one-line label that shows as much of its text as its width allows,
// ending with "…" when the text is longer, and gives the whole text as its
// tooltip then. Its text() stays the whole text.
#pragma once

#include <QLabel>

namespace heliodex {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as drawn at the label's present width.
    QString shown_text() const;
    bool elided() const { return shown_text() != text(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The tooltip is the whole text while the label shows less of it.
    void sync_tooltip();
};

}  // namespace heliodex
