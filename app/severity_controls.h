// The severity classes in the main window: the open report's irradiance, the
// two thresholds kept in the settings with their dialog in "Widok", and the
// rule handed to every pane that shows classes (card, map, 3D view, defect
// list filter, legends).
#pragma once

#include "json.h"
#include "severity.h"

#include <QObject>

#include <optional>

class QAction;
class QMenu;

namespace heliodex {

class MainWindow;

// The thresholds of the settings (`dtn_threshold_low`, `dtn_threshold_high`);
// the defaults when absent or not a valid pair.
SeverityThresholds stored_thresholds(const JsonValue& config);
// Puts `thresholds` into the settings object; false, and nothing touched,
// when they equal the stored ones (the file is then not written).
bool put_thresholds(JsonDocument& config, const SeverityThresholds& thresholds);

// Whether the work order groups each priority by class (`work_order_by_class`).
bool stored_work_order_by_class(const JsonValue& config);

class SeverityControls : public QObject {
    Q_OBJECT
public:
    SeverityControls(MainWindow& window, QMenu* view_menu);

    // None until a report is open; then its irradiance (or none) and the
    // thresholds.
    const std::optional<SeverityRule>& rule() const { return rule_; }
    // Reads the irradiance of the window's open report and tells every pane.
    void report_opened();
    // New thresholds: written to the settings when they changed, and shown.
    void set_thresholds(const SeverityThresholds& thresholds);
    // The dialog of "Progi klas ΔTn…".
    void edit_thresholds();
    void set_work_order_by_class(bool on);

    QAction* thresholds_action = nullptr;
    QAction* work_order_action = nullptr;  // checkable: group the work order by class

signals:
    void ruleChanged();

private:
    void apply();
    MainWindow& window_;
    std::optional<SeverityRule> rule_;
};

SeverityControls* install_severity_controls(MainWindow& window, QMenu* view_menu);

// The rule of the window's open report (none before one opens).
std::optional<SeverityRule> current_rule(const MainWindow& window);

}  // namespace heliodex
