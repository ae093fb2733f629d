/*
 * Combines the open report's irradiance with the two stored thresholds into one severity rule and
 * hands it to the panes that show classes. A report opening builds the rule; new thresholds go
 * into the settings object, then to disk, then into the rule. Both ways end in apply(), which
 * updates the panes before it emits ruleChanged. Until a report opens there is no rule and only
 * the settings change. The work order choice does not touch the rule.
 */
#include "severity_controls.h"

#include "defect_search_bar.h"
#include "layer_legend.h"
#include "main_window.h"
#include "map2d_view.h"
#include "model3d_view.h"
#include "panel_card.h"
#include "report_text.h"
#include "settings.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace heliodex {

namespace {

// put_setting() does not copy its key, so these must stay string literals, which live as long as
// the program.
const char* const kLow = "dtn_threshold_low";
const char* const kHigh = "dtn_threshold_high";
const char* const kWorkOrderByClass = "work_order_by_class";

// Null for an absent report or a root that is not an object; otherwise a pointer borrowed from
// `report_data`.
const JsonValue* report_of(const JsonPtr& report_data) {
    return report_data && report_data->IsObject() ? report_data.get() : nullptr;
}

}  // namespace

SeverityThresholds stored_thresholds(const JsonValue& config) {
    const JsonValue* low = member(config, kLow);
    const JsonValue* high = member(config, kHigh);
    SeverityThresholds t;
    if (low && low->IsNumber()) t.t1 = low->GetDouble();
    if (high && high->IsNumber()) t.t2 = high->GetDouble();
    // A missing or non-numeric member leaves its half at the default, and the pair is judged after
    // that mixing: one stored half that does not fit the other sends both back to the defaults.
    return t.valid() ? t : SeverityThresholds{};
}

// Compares with the thresholds in effect, not the raw members: choosing the defaults while nothing
// is stored returns false and adds no members.
bool put_thresholds(JsonDocument& config, const SeverityThresholds& thresholds) {
    if (!thresholds.valid() || stored_thresholds(config) == thresholds) return false;
    put_setting(config, kLow, JsonValue(thresholds.t1));
    put_setting(config, kHigh, JsonValue(thresholds.t2));
    return true;
}

bool stored_work_order_by_class(const JsonValue& config) {
    return stored_flag(config, kWorkOrderByClass);
}

SeverityControls::SeverityControls(MainWindow& window, QMenu* view_menu) : QObject(&window), window_(window) {
    thresholds_action = view_menu->addAction(QStringLiteral("Progi klas ΔTn…"));
    connect(thresholds_action, &QAction::triggered, this, [this] { edit_thresholds(); });
    work_order_action = view_menu->addAction(QStringLiteral("Zlecenie serwisowe: klasy ΔTn w priorytecie"));
    work_order_action->setCheckable(true);
    // Set before the connect below, so restoring the stored choice does not run the toggle
    // handler.
    work_order_action->setChecked(stored_work_order_by_class(*window.app_config));
    connect(work_order_action, &QAction::toggled, this, &SeverityControls::set_work_order_by_class);
}

void SeverityControls::report_opened() {
    SeverityRule rule;
    rule.irradiance = irradiance_of(inspection_value(report_of(window_.report_data), window_.project.get(),
                                                     "label_irradiance"));
    rule.thresholds = stored_thresholds(*window_.app_config);
    rule_ = rule;
    apply();
}

void SeverityControls::set_thresholds(const SeverityThresholds& thresholds) {
    if (!thresholds.valid()) return;
    if (put_thresholds(*window_.app_config, thresholds)) save_app_config(*window_.app_config);
    // Checked apart from the settings, because the rule is empty before a report opens;
    // report_opened() then picks up the stored pair.
    if (rule_ && rule_->thresholds != thresholds) {
        rule_->thresholds = thresholds;
        apply();
    }
}

void SeverityControls::set_work_order_by_class(bool on) {
    // When this changes the action, toggled calls this method again; that inner call stores and
    // saves, and the outer one stops at the comparison below.
    if (work_order_action->isChecked() != on) work_order_action->setChecked(on);
    if (stored_work_order_by_class(*window_.app_config) == on) return;
    put_setting(*window_.app_config, kWorkOrderByClass, JsonValue(on));
    save_app_config(*window_.app_config);
}

void SeverityControls::edit_thresholds() {
    const SeverityThresholds now = stored_thresholds(*window_.app_config);
    QDialog dialog(&window_);
    dialog.setWindowTitle(QStringLiteral("Progi klas ΔTn"));
    auto* layout = new QVBoxLayout(&dialog);
    // With G = 800 and ΔT = 8 the formula gives 8 × 1000 / 800 = 10, which just reaches a lower
    // threshold of 10.
    auto* info = new QLabel(QStringLiteral("ΔTn = ΔT × 1000 / G, gdzie G to nasłonecznienie z danych badania.\n"
                                           "Klasy: poniżej progu dolnego — obserwacja; między progami — naprawa "
                                           "planowa; od progu górnego — pilna naprawa."),
                            &dialog);
    info->setWordWrap(true);
    layout->addWidget(info);
    auto* form = new QFormLayout;
    auto make_box = [&dialog](double value) {
        auto* box = new QDoubleSpinBox(&dialog);
        // Range and decimals come before the value, since a spin box clamps and rounds what it is
        // given: 150 would be cut to the initial maximum of 99.99. A stored 12.34 shows as 12.3,
        // and OK then stores 12.3.
        box->setRange(0.5, 1000.0);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        box->setSuffix(QStringLiteral(" °C"));
        box->setValue(value);
        return box;
    };
    QDoubleSpinBox* low = make_box(now.t1);
    QDoubleSpinBox* high = make_box(now.t2);
    low->setObjectName(QStringLiteral("thresholdLow"));
    high->setObjectName(QStringLiteral("thresholdHigh"));
    form->addRow(QStringLiteral("Próg dolny (naprawa planowa od):"), low);
    form->addRow(QStringLiteral("Próg górny (pilna naprawa od):"), high);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                             QDialogButtonBox::RestoreDefaults,
                                         &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    buttons->button(QDialogButtonBox::RestoreDefaults)->setText(QStringLiteral("Domyślne (10 i 20 °C)"));
    layout->addWidget(buttons);
    // Only fills the boxes; the defaults take effect with OK, like typed values.
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, &dialog, [low, high] {
        low->setValue(DEFAULT_SEVERITY_T1);
        high->setValue(DEFAULT_SEVERITY_T2);
    });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Not tied straight to QDialog::accept, so an invalid pair keeps the dialog open with its
    // entries.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, low, high] {
        if (!(SeverityThresholds{low->value(), high->value()}.valid())) {
            QMessageBox::warning(&dialog, QStringLiteral("Progi klas ΔTn"),
                                 QStringLiteral("Próg dolny musi być mniejszy od progu górnego."));
            return;
        }
        dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) return;
    set_thresholds({low->value(), high->value()});
}

void SeverityControls::apply() {
    window_.card->set_severity(rule_);
    window_.map2d->set_severity(rule_);
    window_.model3d->set_severity(rule_);
    window_.defect_search->set_severity(rule_);
    if (window_.legends) window_.legends->refresh();
    // Comes last because the summary refreshes on it from current_rule() and the shown defects.
    emit ruleChanged();
}

SeverityControls* install_severity_controls(MainWindow& window, QMenu* view_menu) {
    return new SeverityControls(window, view_menu);
}

std::optional<SeverityRule> current_rule(const MainWindow& window) {
    return window.severity_controls ? window.severity_controls->rule() : std::nullopt;
}

}  // namespace heliodex
