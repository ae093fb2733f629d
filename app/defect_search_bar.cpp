#include "defect_search_bar.h"

#include "qt_text.h"
#include "severity_qt.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace heliodex {

namespace {

// Shown entries laid out in one batch of the list's layout: several screenfuls.
constexpr int kBatchEntries = 200;

}  // namespace

DefectSearchBar::DefectSearchBar(QWidget* parent) : QWidget(parent) {
    // One row: the left pane has no height to spare at the window's smallest size.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(6);
    search = new QLineEdit(this);
    search->setObjectName("defectSearch");
    search->setPlaceholderText(QStringLiteral("Szukaj: panel, defekt, status…"));
    search->setClearButtonEnabled(true);
    row->addWidget(search, 1);

    filters = new QPushButton(QStringLiteral("Filtry"), this);
    filters->setObjectName("defectFilters");
    filters->setToolTip(QStringLiteral("Pokaż tylko usterki o wybranym priorytecie i statusie serwisu"));
    filter_menu = new QMenu(filters);
    filter_menu->addSection(QStringLiteral("Priorytet"));
    priorities_ = new QActionGroup(this);
    for (int p = -1; p <= 4; ++p) {
        QAction* a = filter_menu->addAction(p < 0 ? QStringLiteral("Każdy priorytet") : QStringLiteral("P%1").arg(p));
        a->setCheckable(true);
        a->setData(p);
        a->setChecked(p < 0);
        priorities_->addAction(a);
    }
    status_heading_ = filter_menu->addSection(QStringLiteral("Status serwisu"));
    statuses_ = new QActionGroup(this);
    QAction* any = filter_menu->addAction(QStringLiteral("Każdy status"));
    any->setCheckable(true);
    any->setChecked(true);
    statuses_->addAction(any);
    severities_ = new QActionGroup(this);
    repairs_ = new QActionGroup(this);
    filters->setMenu(filter_menu);
    row->addWidget(filters);

    connect(search, &QLineEdit::textChanged, this, [this] { apply(); });
    connect(priorities_, &QActionGroup::triggered, this, [this] { apply(); });
    connect(statuses_, &QActionGroup::triggered, this, [this] { apply(); });
    connect(severities_, &QActionGroup::triggered, this, [this] { apply(); });
    connect(repairs_, &QActionGroup::triggered, this, [this] { apply(); });
}

void DefectSearchBar::set_repair_states(RepairStateOf state_of, const QStringList& names) {
    repair_state_of_ = std::move(state_of);
    index_.set_repair_states(repair_state_of_);
    const QAction* checked = repairs_->checkedAction();
    const int chosen = checked && repair_state_of_ ? checked->data().toInt() : ANY_REPAIR;
    for (QAction* a : repair_entries_) {
        if (a->actionGroup()) repairs_->removeAction(a);
        filter_menu->removeAction(a);
        delete a;
    }
    repair_entries_.clear();
    if (repair_state_of_) {
        // Before the statuses, which are rebuilt in place at the menu's end.
        repair_entries_ << filter_menu->insertSection(status_heading_, QStringLiteral("Dziennik napraw"));
        auto add = [&](const QString& text, int value) {
            QAction* a = new QAction(text, filter_menu);
            filter_menu->insertAction(status_heading_, a);
            a->setCheckable(true);
            a->setData(value);
            a->setChecked(value == chosen);
            repairs_->addAction(a);
            repair_entries_ << a;
        };
        add(QStringLiteral("Każdy stan dziennika"), ANY_REPAIR);
        add(QStringLiteral("bez wpisu w dzienniku"), NO_REPAIR_ENTRY);
        for (int i = 0; i < names.size(); ++i) add(names[i], i);
    }
    apply();
}

void DefectSearchBar::choose_repair(int repair) {
    for (QAction* a : repairs_->actions()) {
        if (a->data().toInt() == repair) a->trigger();
    }
}

void DefectSearchBar::set_severity(const std::optional<SeverityRule>& rule) {
    severity_rule_ = rule;
    index_.set_severity(rule);
    rebuild_severity_choices();
    apply();
}

void DefectSearchBar::rebuild_severity_choices() {
    // The choice survives new thresholds; a report without an irradiance
    // offers no classes, and its entries are not filtered by one.
    const QAction* checked = severities_->checkedAction();
    const int chosen = checked ? checked->data().toInt() : ANY_SEVERITY;
    for (QAction* a : severity_entries_) {
        if (a->actionGroup()) severities_->removeAction(a);
        filter_menu->removeAction(a);
        delete a;
    }
    severity_entries_.clear();
    if (!severity_rule_ || !severity_rule_->known()) return;
    // The classes follow the statuses, which are rebuilt in place: they go
    // into the menu before the status heading's section.
    severity_entries_ << filter_menu->insertSection(status_heading_, severity_layer_mode());
    auto add = [&](const QString& text, int value) {
        QAction* a = new QAction(text, filter_menu);
        filter_menu->insertAction(status_heading_, a);
        a->setCheckable(true);
        a->setData(value);
        a->setChecked(value == chosen);
        severities_->addAction(a);
        severity_entries_ << a;
    };
    add(QStringLiteral("Każda klasa"), ANY_SEVERITY);
    for (SeverityClass c : SEVERITY_CLASSES) {
        add(severity_qtext(severity_class_label(c, severity_rule_->thresholds)), int(c));
    }
}

void DefectSearchBar::choose_severity(int severity) {
    for (QAction* a : severities_->actions()) {
        if (a->data().toInt() == severity) a->trigger();
    }
}

void DefectSearchBar::attach(QListWidget* list, QLabel* title) {
    list_ = list;
    title_ = title;
    title_text_ = title ? title->text() : QString();
    // A longer title with its counts wraps instead of widening the pane: the
    // list lays its wrapped entries out for the width it has and does not
    // lay them out again when only its width changes.
    if (title_) title_->setWordWrap(true);
    // A filter that shows thousands of entries again would lay them all out
    // before the next keystroke is read; in batches the first screenful is
    // drawn at once and the rest follows between keystrokes.
    if (list_) {
        list_->setLayoutMode(QListView::Batched);
        list_->setBatchSize(kBatchEntries);
    }
}

void DefectSearchBar::refresh() {
    if (!list_) return;
    std::vector<JsonPtr> records;
    records.reserve(static_cast<std::size_t>(list_->count()));
    for (int i = 0; i < list_->count(); ++i) records.push_back(list_->item(i)->data(Qt::UserRole).value<JsonPtr>());
    refresh(std::move(records));
}

void DefectSearchBar::refresh(std::vector<JsonPtr> records) {
    if (!list_) return;
    index_.build(records);
    index_.set_severity(severity_rule_);
    index_.set_repair_states(repair_state_of_);
    shown_.assign(records.size(), 1);
    // A list filled anew has every entry shown; one refreshed in place may not.
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->isRowHidden(i)) list_->setRowHidden(i, false);
    }
    {
        const QSignalBlocker blocker(search);
        search->clear();
    }
    priorities_->actions().constFirst()->setChecked(true);
    // The statuses of this report: the first choice ("every status") stays.
    const QList<QAction*> old = statuses_->actions();
    for (int i = 1; i < old.size(); ++i) {
        statuses_->removeAction(old[i]);
        filter_menu->removeAction(old[i]);
        delete old[i];
    }
    old.constFirst()->setChecked(true);
    if (!severities_->actions().isEmpty()) severities_->actions().constFirst()->setChecked(true);
    if (!repairs_->actions().isEmpty()) repairs_->actions().constFirst()->setChecked(true);
    for (const QString& s : index_.statuses()) {
        // A status is the package's text: shortened, and its '&' no shortcut mark.
        QString shown = shortened_for_display(s);
        shown.replace(u'&', QStringLiteral("&&"));
        QAction* a = filter_menu->addAction(s.isEmpty() ? QStringLiteral("(bez statusu)") : shown);
        a->setCheckable(true);
        a->setData(s);
        statuses_->addAction(a);
    }
    list_->setBatchSize(kBatchEntries);
    show_filter_state();
    // The new entries are all shown already; only the title may need its text back.
    if (title_) title_->setText(title_text_);
    emit filtersApplied();
    emit filtered(list_->count(), list_->count());
}

DefectFilter DefectSearchBar::filter() const {
    DefectFilter f;
    f.text = search->text();
    if (QAction* p = priorities_->checkedAction()) f.priority = p->data().toInt();
    QAction* s = statuses_->checkedAction();
    f.any_status = !s || s == statuses_->actions().constFirst();
    if (!f.any_status) f.status = s->data().toString();
    if (QAction* c = severities_->checkedAction()) f.severity = c->data().toInt();
    if (QAction* r = repairs_->checkedAction()) f.repair = r->data().toInt();
    return f;
}

void DefectSearchBar::choose_priority(int priority_class) {
    for (QAction* a : priorities_->actions()) {
        if (a->data().toInt() == priority_class) a->trigger();
    }
}

void DefectSearchBar::choose_status(const std::optional<QString>& status) {
    const QList<QAction*> all = statuses_->actions();
    for (int i = 0; i < all.size(); ++i) {
        if (status ? (i > 0 && all[i]->data().toString() == *status) : i == 0) all[i]->trigger();
    }
}

void DefectSearchBar::show_filter_state() {
    const DefectFilter f = filter();
    QStringList chosen;
    if (f.priority >= 0) chosen << QStringLiteral("P%1").arg(f.priority);
    if (!f.any_status) chosen << (f.status.isEmpty() ? QStringLiteral("(bez statusu)") : f.status);
    if (f.severity != ANY_SEVERITY) {
        chosen << severity_qtext(severity_class_name(static_cast<SeverityClass>(f.severity)));
    }
    if (f.repair != ANY_REPAIR) {
        for (const QAction* a : repairs_->actions()) {
            if (a->isChecked()) chosen << a->text();
        }
    }
    // The button says that a filter is on; its tooltip says which.
    filters->setText(chosen.isEmpty() ? QStringLiteral("Filtry") : QStringLiteral("Filtry (%1)").arg(chosen.size()));
    filters->setToolTip(chosen.isEmpty()
                            ? QStringLiteral("Pokaż tylko usterki o wybranym priorytecie i statusie serwisu")
                            : literal_tooltip(QStringLiteral("Filtr: ") + chosen.join(QStringLiteral(", "))));
}

void DefectSearchBar::apply() {
    if (!list_) return;
    show_filter_state();
    const DefectFilter f = filter();
    const std::vector<char> now = index_.matches(f);
    const int rows = std::min<int>(list_->count(), static_cast<int>(now.size()));
    if (shown_.size() < now.size()) shown_.resize(now.size(), 1);
    int shown = 0;
    // Only the entries that change are touched: a keystroke that narrows a
    // search re-lays out the list once, not once per entry.
    list_->setUpdatesEnabled(false);
    int first_batch = rows;  // rows up to the kBatchEntries-th shown entry
    for (int i = 0; i < rows; ++i) {
        if (now[i] && ++shown == kBatchEntries) first_batch = i + 1;
        if (now[i] != shown_[i]) list_->setRowHidden(i, !now[i]);
    }
    // The list is laid out in batches of rows, and hidden rows cost almost
    // nothing: each batch reaches as far as it takes to hold a screenful of
    // shown entries, wherever in a long list they lie, so the first turn of
    // the event loop draws them.
    list_->setBatchSize(std::max(kBatchEntries, first_batch));
    list_->setUpdatesEnabled(true);
    shown_ = now;
    if (title_) {
        title_->setText(f.active() ? QStringLiteral("%1 (%2 z %3)").arg(title_text_).arg(shown).arg(rows) : title_text_);
    }
    emit filtersApplied();
    emit filtered(shown, rows);
}

}  // namespace heliodex
