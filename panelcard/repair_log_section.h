// The repair log in the panel card: what the crew logged for the shown
// module, and a form to log what was done about its defect. The package's own
// service status stays in the card's subtitle as the package says it; the
// logged state is shown here beside it.
#pragma once

#include <QFrame>
#include <QString>

#include <memory>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace heliodex {

class RepairLog;

class RepairLogSection : public QFrame {
    Q_OBJECT
public:
    explicit RepairLogSection(QWidget* parent = nullptr);

    // The log of the open report (none: the section says no report is open).
    void set_log(std::shared_ptr<RepairLog> log);
    const std::shared_ptr<RepairLog>& log() const { return log_; }
    // The module shown, with its service status as the package gives it
    // (shown beside the logged state); an empty id (no panel) disables the
    // form.
    void show_panel(const QString& panel_id, const QString& package_state = QString());
    // The name the form starts with (remembered by whoever owns the settings).
    void set_crew(const QString& crew);
    // Writes the form's entry into the log (what the save button does).
    // False, with the message shown, when it could not be written.
    bool save_entry();

    QLabel* title = nullptr;
    QLabel* state_label = nullptr;    // the module's newest logged state
    QLabel* package_label = nullptr;  // the package's own service status
    QLabel* entries_label = nullptr;  // its earlier entries, newest first
    QLabel* notice = nullptr;         // the cache, a refused file, a failed write
    QComboBox* state_box = nullptr;
    QDateEdit* date_edit = nullptr;
    QLineEdit* crew_edit = nullptr;
    QLineEdit* note_edit = nullptr;
    QPushButton* save_btn = nullptr;

signals:
    // An entry was written for `panel_id` by `crew`.
    void entryAdded(const QString& panel_id, const QString& crew);
    // Another viewer changed the log: it was read again.
    void logReloaded();

private:
    void _refresh();
    std::shared_ptr<RepairLog> log_;
    QString panel_id_;
    QString package_state_;
    QString failure_;  // the last write's failure, until the next panel or write
};

}  // namespace heliodex
