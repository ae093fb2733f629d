/*
 * Decides which rows of the defect list a filter shows. build() makes one entry per record, in the
 * order given, with severity and repair state at their defaults, so set_severity() and
 * set_repair_states() have to be called after it. matches() then compares each entry with the
 * filter, and the first search by text also folds the searched texts and keeps them. That cache
 * lasts until the next build().
 */
#include "defect_filter.h"

#include "panel_rules.h"
#include "qt_text.h"

#include <QSet>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace heliodex {

namespace {

std::string status_text(const JsonValue& panel) { return text_or(member(panel, "service_status"), ""); }

}  // namespace

// Example: "Łódź" becomes "Lódź" by the replacements, then loses its marks after decomposition and
// ends as "lodz". ASCII text needs only lower case, which gives the same result.
QString fold_for_search(const QString& text) {
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return text.toLower();
    // Letters with a stroke do not decompose into a base letter and a mark.
    QString base = text;
    base.replace(u'ł', u'l').replace(u'Ł', u'L').replace(u'đ', u'd').replace(u'Đ', u'D').replace(u'ø', u'o').replace(u'Ø', u'O');
    const QString decomposed = base.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!c.isMark()) out += c;
    }
    return out.toCaseFolded();
}

int priority_class_of(const JsonValue& panel) { return priority_class(member(panel, "priority")); }

void DefectIndex::build(const std::vector<JsonPtr>& records) {
    entries_.clear();
    haystacks_.clear();
    entries_.reserve(records.size());
    // A report has a handful of statuses: each text is made once and shared.
    std::unordered_map<std::string, QString> statuses;
    for (const JsonPtr& record : records) {
        Entry e;
        if (record && record->IsObject()) {
            e.record = record;
            e.priority = priority_class_of(*record);
            std::string status = status_text(*record);
            auto known = statuses.find(status);
            if (known == statuses.end()) known = statuses.emplace(status, qt_text(status)).first;
            e.status = known->second;
        }
        // A null or non-object record still gets an entry, so that entry i stays row i of the
        // list.
        entries_.push_back(std::move(e));
    }
}

void DefectIndex::set_severity(const std::optional<SeverityRule>& rule) {
    for (Entry& e : entries_) e.severity = rule && e.record ? rule->of(*e.record).cls : SeverityClass::None;
}

void DefectIndex::set_repair_states(const RepairStateOf& state_of) {
    for (Entry& e : entries_) e.repair = state_of && e.record ? state_of(*e.record) : NO_REPAIR_ENTRY;
}

void DefectIndex::make_haystacks() const {
    // Equal sizes mean the texts are made: build() empties them, and severity and repair state are
    // not part of them.
    if (haystacks_.size() == entries_.size()) return;
    haystacks_.clear();
    haystacks_.reserve(entries_.size());
    for (const Entry& e : entries_) {
        if (!e.record) {
            haystacks_.emplace_back();
            continue;
        }
        const JsonValue& record = *e.record;
        // The line breaks keep a search from matching across fields: panel "T1" with defect "2x"
        // is not found by "T12".
        haystacks_.push_back(fold_for_search(qt_text(panel_id_text(record)) + u'\n' +
                                             qt_text(display_text(member(record, "defect"))) + u'\n' +
                                             qt_text(display_text(member(record, "priority"))) + u'\n' + e.status));
    }
}

std::vector<char> DefectIndex::matches(const DefectFilter& filter) const {
    const QString needle = fold_for_search(filter.text.trimmed());
    if (!needle.isEmpty()) make_haystacks();
    std::vector<char> out(entries_.size(), 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        // Every criterion that is set must hold. haystacks_ may be empty when there is no needle,
        // so the needle is tested before haystacks_[i] is read.
        const bool left_out = (filter.priority >= 0 && e.priority != filter.priority) ||
                              (!filter.any_status && e.status != filter.status) ||
                              (filter.severity != ANY_SEVERITY && int(e.severity) != filter.severity) ||
                              (filter.repair != ANY_REPAIR && e.repair != filter.repair) ||
                              (!needle.isEmpty() && !haystacks_[i].contains(needle));
        if (left_out) out[i] = 0;
    }
    return out;
}

QStringList DefectIndex::statuses() const {
    QSet<QString> seen;
    QStringList out;
    for (const Entry& e : entries_) {
        if (!seen.contains(e.status)) {
            seen.insert(e.status);
            out << e.status;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace heliodex
