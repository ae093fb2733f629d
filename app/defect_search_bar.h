// The search field and the priority and status filters above the defect
// list. Entries the filter leaves out are hidden, never removed, so the list
// keeps its specified entries, order and selection; the list title counts
// what is shown.
#pragma once

#include "defect_filter.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace heliodex {

class DefectSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit DefectSearchBar(QWidget* parent = nullptr);

    // The list it filters and the title that counts it; the title's own text
    // is the one shown while no filter is on.
    void attach(QListWidget* list, QLabel* title);

    // After the list has been filled anew: the filter is cleared, the status
    // choice rebuilt from the statuses present, every entry shown.
    void refresh();

    DefectFilter filter() const;
    // Shows only the entries `filter()` leaves and updates the title.
    void apply();

    QLineEdit* search = nullptr;
    QComboBox* priority = nullptr;
    QComboBox* status = nullptr;

private:
    QListWidget* list_ = nullptr;
    QLabel* title_ = nullptr;
    QString title_text_;
    DefectIndex index_;
    std::vector<char> shown_;  // what apply() last left shown, by row
};

}  // namespace heliodex
