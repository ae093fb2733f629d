/*
 * Keeps the open report's repair log in step with the card's section, the defect list, its filter
 * and the map. Opening a report makes a new log, hands it to the section and refreshes the filter
 * and the map, while the list's texts are marked by a call of their own. When the section adds an
 * entry or reloads the log, the list, the filter and the badges are refreshed in that order, and
 * logChanged goes out last. The log is shared with the functions given to the filter and the
 * exports, so they can outlive a change of report.
 */
#include "repair_log_controls.h"

#include "defect_list_item.h"
#include "defect_search_bar.h"
#include "layer_legend.h"
#include "severity_controls.h"
#include "main_window.h"
#include "clickable_polygon.h"
#include "map2d_view.h"
#include "repair_marks.h"
#include "panel_card.h"
#include "panel_rules.h"
#include "qt_text.h"
#include "repair_log.h"
#include "repair_log_section.h"
#include "settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QListWidget>

namespace heliodex {

namespace {

// put_setting keeps a pointer to a new key and not a copy, so this has to be text that outlives
// the configuration, as a literal does.
const char* const kCrew = "repair_crew";

// A missing member or one that is no string gives an empty name.
QString stored_crew(const JsonValue& config) {
    const JsonValue* v = member(config, kCrew);
    return v && v->IsString() ? QString::fromUtf8(v->GetString(), static_cast<qsizetype>(v->GetStringLength()))
                              : QString();
}

}  // namespace

QString logged_state_suffix(const RepairEntry& entry) {
    return DefectListItem::kSeparator + QStringLiteral("dziennik: ") + repair_state_text(entry.state);
}

// The window's card, settings, layer box and check boxes are used at once, so they have to exist
// before this object is made.
RepairLogControls::RepairLogControls(MainWindow& window) : QObject(&window), window_(window) {
    section = new RepairLogSection(window.card->section_parent());
    section->set_crew(stored_crew(*window.app_config));
    window.card->add_section(section);
    connect(section, &RepairLogSection::entryAdded, this, &RepairLogControls::_entry_added);
    connect(section, &RepairLogSection::logReloaded, this, [this] {
        mark_defect_list();
        _offer_filter();
        update_map_marks();
        emit logChanged();
    });
    // After the window's own handlers, which colour, filter or rebuild the map.
    connect(window.layer_mode, &QComboBox::currentTextChanged, this, [this] { update_map_marks(); });
    for (QCheckBox* box : {window.defects_only, window.labels_tables, window.labels_rows, window.labels_panels}) {
        connect(box, &QCheckBox::stateChanged, this, [this] { update_map_marks(); });
    }
}

// The old badges go first, so each early return below leaves the map without any. If the scene has
// already deleted them, the pointer is null and the delete does nothing.
void RepairLogControls::update_map_marks() {
    delete marks_item_.data();
    Map2DView& map = *window_.map2d;
    if (!log_ || log_->entries().empty() || map.mode != QStringLiteral("Serwis")) return;
    std::vector<RepairMark2D> marks;
    for (const RepairEntry& e : log_->entries()) {
        // A module may have several entries; only the one that latest_for points to counts. With
        // three entries for one panel, two are skipped here and the panel gets one badge.
        if (log_->latest_for(e.panel_id) != &e) continue;
        const ClickablePolygon* outline = map.panel_items.value(e.panel_id);
        // Panels that are not on the map or are hidden at the moment get no badge, which is why
        // the check boxes lead back here.
        if (!outline || !outline->isVisible()) continue;
        marks.push_back(repair_mark_for(outline->polygon(), QColor(QLatin1String(repair_state_colour(e.state)))));
    }
    if (marks.empty()) return;
    marks_item_ = new RepairMarksItem(std::move(marks));
    map.scene2d->addItem(marks_item_);
    // The layer's legend names the badges too, above its "wybrany panel".
    if (window_.legends && window_.legends->map_legend_widget) {
        // The content is built anew on each call, so repeated updates do not pile up the badge
        // entries.
        LegendContent c = map_legend(map.mode, current_rule(window_));
        std::vector<LegendEntry> badges;
        for (RepairState s : REPAIR_STATES) {
            badges.push_back({QColor(QLatin1String(repair_state_colour(s))),
                              QStringLiteral("dziennik: ") + repair_state_text(s)});
        }
        // The badges go in before the last entry: with four entries they start at index 3 and the
        // old last one stays last. An empty legend has no position before its end, hence the
        // separate case.
        c.entries.insert(c.entries.empty() ? c.entries.end() : c.entries.end() - 1, badges.begin(), badges.end());
        window_.legends->map_legend_widget->set_content(c);
    }
}

void RepairLogControls::report_opened(const QString& path) {
    log_ = std::make_shared<RepairLog>(path);
    section->set_log(log_);
    _offer_filter();
    update_map_marks();
}

void RepairLogControls::_offer_filter() {
    if (!log_ || log_->entries().empty()) {
        window_.defect_search->set_repair_states({}, {});
        return;
    }
    QStringList names;
    for (RepairState s : REPAIR_STATES) names << repair_state_text(s);
    // The function holds the log itself and not this object, and it looks the entry up at each
    // call. Entries added later to the same log are therefore seen, but a new log needs a new call
    // of set_repair_states.
    window_.defect_search->set_repair_states(
        [log = log_](const JsonValue& record) {
            const RepairEntry* e = log->latest_for(qt_text(panel_id_text(record)));
            return e ? static_cast<int>(e->state) : NO_REPAIR_ENTRY;
        },
        names);
}

void RepairLogControls::panel_shown(const JsonPtr& panel) {
    if (!panel || !panel->IsObject()) {
        section->show_panel(QString());
        return;
    }
    section->show_panel(qt_text(panel_id_text(*panel)), qt_display_text(text_or(member(panel, "service_status"), "-")));
}

// The pointer leads into the log, so it should not be kept beyond a report_opened, which lets go
// of that log.
const RepairEntry* RepairLogControls::latest_for(const QString& panel_id) const {
    return log_ ? log_->latest_for(panel_id) : nullptr;
}

RepairMarkFn RepairLogControls::mark_fn() const {
    if (!log_ || log_->entries().empty()) return {};
    return [log = log_](const JsonValue& panel) -> std::optional<RepairMark> {
        const RepairEntry* e = log->latest_for(qt_text(panel_id_text(panel)));
        if (!e) return std::nullopt;
        // The texts are copied out of the entry, so the mark does not depend on the log
        // afterwards. The last member is true for each state except Recheck.
        return RepairMark{repair_state_text(e->state).toStdString(), e->date.toString(Qt::ISODate).toStdString(),
                          e->crew.toStdString(), e->state != RepairState::Recheck};
    };
}

void RepairLogControls::mark_defect_list() {
    if (!log_) return;
    // Only the logged modules are visited: the list may hold thousands of
    // entries, the log a few.
    QListWidget* list = window_.list;
    for (const RepairEntry& e : log_->entries()) {
        if (log_->latest_for(e.panel_id) != &e) continue;
        // Rows are stored counted from 1, so a module missing from the hash gives 0 and thus row
        // -1, which is skipped; a stored 1 is row 0.
        const int row = window_.defect_list_rows.value(e.panel_id) - 1;
        if (row < 0 || row >= list->count()) continue;
        QListWidgetItem* item = list->item(row);
        const JsonPtr panel = item->data(Qt::UserRole).value<JsonPtr>();
        if (!panel || !panel->IsObject()) continue;
        // The text is made from the panel again and not from what the item shows, so marking twice
        // does not add the suffix twice.
        item->setData(Qt::DisplayRole, DefectListItem::text_of(*panel) + logged_state_suffix(e));
    }
}

void RepairLogControls::_entry_added(const QString& panel_id, const QString& crew) {
    (void)panel_id;
    // The settings file is written only when the name differs: ten entries in a row by one new
    // crew save it once.
    if (stored_crew(*window_.app_config) != crew) {
        put_setting(*window_.app_config, kCrew, crew.toStdString());
        save_app_config(*window_.app_config);
    }
    mark_defect_list();
    _offer_filter();
    update_map_marks();
    emit logChanged();
}

}  // namespace heliodex
