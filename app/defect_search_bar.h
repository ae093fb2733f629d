// The search field and the priority and status filters above the defect
// list, in one row: the field, and a "Filtry" button whose menu chooses a
// priority class and a service status. Entries the filter leaves out are
// hidden, never removed, so the list keeps its specified entries, order and
// selection; the list title counts what is shown.
#pragma once

#include "defect_filter.h"

#include <QWidget>

#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace heliodex {

class DefectSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit DefectSearchBar(QWidget* parent = nullptr);

    // The list it filters and the title that counts it; the title's own text
    // is the one shown while no filter is on.
    void attach(QListWidget* list, QLabel* title);

    // After the list has been filled anew: the filter is cleared, the status
    // choices rebuilt from the statuses present, every entry shown.
    void refresh();
    // The same with the records of the entries, in list order, at hand.
    void refresh(std::vector<JsonPtr> records);

    DefectFilter filter() const;
    // Shows only the entries `filter()` leaves and updates the title.
    void apply();

    // The menu's choices, as a user picks them: a class 0..4 or -1 for every
    // class; a status present in the report, or none for every status.
    void choose_priority(int priority_class);
    void choose_status(const std::optional<QString>& status);
    // The severity rule of the open report: with an irradiance the menu offers
    // the ΔTn classes (a SeverityClass, or ANY_SEVERITY for every class).
    void set_severity(const std::optional<SeverityRule>& rule);
    void choose_severity(int severity);
    // The crew's log: the state of each record and the names of the states.
    // While it holds entries the menu offers them (ANY_REPAIR, NO_REPAIR_ENTRY
    // or a state); without a function it offers none. The filter stays on.
    void set_repair_states(RepairStateOf state_of, const QStringList& names);
    void choose_repair(int repair);

    QLineEdit* search = nullptr;
    QPushButton* filters = nullptr;  // opens `filter_menu`
    QMenu* filter_menu = nullptr;

signals:
    // The shown entries may have changed: after every apply() and refresh().
    void filtersApplied();
    // After every filtering and refresh: the entries shown and the entries in all.
    void filtered(int shown, int total);

private:
    void show_filter_state();
    QListWidget* list_ = nullptr;
    QLabel* title_ = nullptr;
    QString title_text_;
    QActionGroup* priorities_ = nullptr;
    QActionGroup* statuses_ = nullptr;
    QAction* status_heading_ = nullptr;
    void rebuild_severity_choices();
    QActionGroup* severities_ = nullptr;
    QList<QAction*> severity_entries_;  // the heading and the choices, while offered
    std::optional<SeverityRule> severity_rule_;
    QActionGroup* repairs_ = nullptr;
    QList<QAction*> repair_entries_;  // the heading and the choices, while offered
    RepairStateOf repair_state_of_;
    DefectIndex index_;
    std::vector<char> shown_;  // what apply() last left shown, by row
};

}  // namespace heliodex
