/*
 * Compares two project documents panel by panel and sorts the differences into lists for the
 * comparison table. Each document is first indexed by panel id; the union of both id sets is then
 * walked once, so a panel found in just one report is still considered for the defect lists. Field
 * and temperature changes need a record on both sides. The remaining functions decide which of two
 * reports is the older one and write temperatures as text.
 */
#include "report_compare.h"

#include "errors.h"
#include "panel_rules.h"
#include "qt_text.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace heliodex {

namespace {

// Panel records by panel id; std::string compares UTF-8 bytes as unsigned
// chars, which is code-point order.
using PanelIndex = std::map<std::string, JsonPtr>;

PanelIndex index_panels(const JsonPtr& project, const char* which) {
    // The prefix tells the user which of the two documents is at fault, so errors raised while
    // reading the records are caught below and thrown again with it.
    const std::string prefix = std::string("Projekt ") + which + ": ";
    if (!project || !project->IsObject()) throw FormatError(prefix + "dokument nie jest obiektem JSON.");
    const JsonValue* panels = member(project, "panels");
    if (panels && !panels->IsArray()) throw FormatError(prefix + "pole panels nie jest tablicą.");
    PanelIndex index;
    std::vector<JsonPtr> records;
    try {
        records = project_panels(project);
    } catch (const PackageError& e) {
        throw FormatError(prefix + e.what());
    }
    for (const JsonPtr& record : records) index[panel_id_text(*record)] = record;  // the last one wins
    return index;
}

const JsonValue& empty_text_value() {
    static const JsonValue empty("", 0u);
    return empty;
}

// The stored value of `key`, or an empty text when the record has none.
// The pointer keeps the record's document alive.
JsonPtr stored_or_empty(const JsonPtr& record, std::string_view key) {
    // The result shares ownership with the record, so it may outlive the index it was taken from.
    // The empty text is a static that needs no owner, hence the pointer without one.
    if (const JsonValue* v = member(record, key)) return json_alias(record, v);
    return JsonPtr(std::shared_ptr<const JsonValue>(), &empty_text_value());
}

// Compares what the user would see, so values that display alike count as unchanged even if they
// are stored differently.
bool field_changed(const JsonPtr& a, const JsonPtr& b, std::string_view key) {
    return display_text(member(a, key)) != display_text(member(b, key));
}

const JsonValue* temperature_of(const JsonPtr& record) {
    const JsonValue* t = member(record, "temperature");
    return is_empty(t) ? nullptr : t;
}

std::vector<TemperatureChange> temperature_changes(const JsonPtr& older, const JsonPtr& newer) {
    std::vector<TemperatureChange> out;
    const JsonValue* t_old = temperature_of(older);
    const JsonValue* t_new = temperature_of(newer);
    for (const TemperatureMeasure& m : TEMPERATURE_MEASURES) {
        const JsonValue* a = member(t_old, m.key);
        const JsonValue* b = member(t_new, m.key);
        // A measure is compared when both records have a numeric reading for it; one that appears
        // or vanishes between the reports is not a change of temperature.
        if (!a || a->IsNull() || !b || b->IsNull()) continue;
        const auto from = numeric_reading(a);
        const auto to = numeric_reading(b);
        if (!from || !to) continue;
        const double delta = *to - *from;
        // The threshold itself counts: 40.0 to 40.5 is recorded, 40.0 to 40.25 is not. A NaN
        // difference, as between two infinities, fails the comparison and is left out.
        if (std::fabs(delta) >= TEMPERATURE_CHANGE_THRESHOLD) out.push_back({qt_text(m.label), *from, *to, delta});
    }
    return out;
}

// QString's own `<` compares UTF-16 units, which puts characters beyond U+FFFF before those from
// U+E000 on. UTF-8 bytes keep code-point order, matching the order of the panel index.
std::string utf8_key(const QString& s) { return s.toStdString(); }

}  // namespace

ComparisonResult compare_report_projects(const JsonPtr& older_project, const JsonPtr& newer_project) {
    const PanelIndex older = index_panels(older_project, "wcześniejszego raportu");
    const PanelIndex newer = index_panels(newer_project, "bieżącego raportu");

    std::set<std::string> ids;
    for (const auto& [id, record] : older) ids.insert(id);
    for (const auto& [id, record] : newer) ids.insert(id);

    ComparisonResult result;
    std::set<std::string> changed;
    for (const std::string& id : ids) {
        const auto o = older.find(id);
        const auto n = newer.find(id);
        const JsonPtr old_panel = o == older.end() ? JsonPtr() : o->second;
        const JsonPtr new_panel = n == newer.end() ? JsonPtr() : n->second;
        const QString panel_id = qt_text(id);

        // A missing record counts as not defective. A defective panel absent from the newer report
        // is therefore listed as resolved, and one absent from the older report as new.
        const bool was_defect = old_panel && panel_is_defect(*old_panel);
        const bool is_defect_now = new_panel && panel_is_defect(*new_panel);
        if (!was_defect && is_defect_now) {
            result.new_defects.push_back({panel_id, old_panel, new_panel});
            changed.insert(id);
        } else if (was_defect && !is_defect_now) {
            result.resolved_defects.push_back({panel_id, old_panel, new_panel});
            changed.insert(id);
        } else if (was_defect && is_defect_now) {
            // A defect that stays is not a change in itself; the panel joins `changed` if its
            // priority, status or a temperature differs below.
            result.persistent_defects.push_back({panel_id, old_panel, new_panel});
        }

        if (!old_panel || !new_panel) continue;

        if (field_changed(old_panel, new_panel, "priority")) {
            result.priority_changes.push_back(
                {panel_id, stored_or_empty(old_panel, "priority"), stored_or_empty(new_panel, "priority")});
            changed.insert(id);
        }
        if (field_changed(old_panel, new_panel, "service_status")) {
            result.status_changes.push_back(
                {panel_id, stored_or_empty(old_panel, "service_status"), stored_or_empty(new_panel, "service_status")});
            changed.insert(id);
        }
        auto values = temperature_changes(old_panel, new_panel);
        if (!values.empty()) {
            result.temperature_changes.push_back({panel_id, std::move(values)});
            changed.insert(id);
        }
    }
    // The set has already removed repeats, so a panel with both a new priority and a new status
    // appears once, in id order.
    for (const std::string& id : changed) result.changed_panels.push_back(qt_text(id));
    return result;
}

bool report_is_older(const LibraryEntry& a, const LibraryEntry& b) {
    return std::make_tuple(utf8_key(a.inspection_date), utf8_key(a.created_at), utf8_key(a.file_name)) <
           std::make_tuple(utf8_key(b.inspection_date), utf8_key(b.created_at), utf8_key(b.file_name));
}

std::pair<LibraryEntry, LibraryEntry> order_reports(const LibraryEntry& a, const LibraryEntry& b) {
    // Swaps when `b` is strictly older, so a complete tie keeps the order of the arguments.
    if (report_is_older(b, a)) return {b, a};
    return {a, b};
}

QString one_decimal(double value) { return qt_text(temperature_number(value)); }

QString signed_one_decimal(double value) {
    QString text = one_decimal(value);
    // NaN has no sign to write.
    if (!std::isnan(value) && !text.startsWith(QLatin1Char('-'))) text.prepend(QLatin1Char('+'));
    return text;
}

}  // namespace heliodex
