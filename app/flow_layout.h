// A row of widgets that continues on the next line when it runs out of width.
#pragma once

#include <QLayout>
#include <QList>

namespace heliodex {

// Items keep their size hints and their order, left to right; a line ends
// where the next item would not fit, and items of one line are centred on it
// vertically. The layout asks for no more width than its widest item, so it
// never makes its parent wider than the parent is given.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = -1, int line_spacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect` (moving them unless `test_only`); gives the
    // height used.
    int _arrange(const QRect& rect, bool test_only) const;
    // The gap between items of a line: the layout's spacing, else the style's.
    int _item_gap() const;

    QList<QLayoutItem*> items_;
    int line_spacing_;
};

}  // namespace heliodex
