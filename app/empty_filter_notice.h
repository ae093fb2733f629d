// What the defect list shows when a search or filter leaves none of its
// entries: a message and a button that clears the search and the filters.
#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace heliodex {

class DefectSearchBar;

class EmptyFilterNotice : public QWidget {
    Q_OBJECT
public:
    // Lies over `list`'s entries and follows `bar`'s filtering.
    EmptyFilterNotice(QListWidget* list, DefectSearchBar* bar);

    QLabel* message = nullptr;
    QPushButton* clear = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _follow(int shown, int total);
    QListWidget* list_;
    DefectSearchBar* bar_;
};

}  // namespace heliodex
