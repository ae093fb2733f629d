// Search and filter rules of the defect list: which entries a search text,
// a priority class and a service status leave shown.
#pragma once

#include "json.h"
#include "severity.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace heliodex {

// A text brought to the form the search compares: case folded and without
// diacritics ("Pęknięcie" and "PEKNIECIE" fold alike; "ł" folds to "l").
QString fold_for_search(const QString& text);

// The priority class of a record's priority text, by the rule of its
// colour: 0..4 for the first of P0..P4 found in the upper-cased text, -1 when
// none is found.
int priority_class_of(const JsonValue& panel);

// The severity choice that leaves every class.
inline constexpr int ANY_SEVERITY = -2;
// The repair-log choices: every record, or those without an entry; any other
// value is a state of the crew's log (its position in the log's states).
inline constexpr int ANY_REPAIR = -2;
inline constexpr int NO_REPAIR_ENTRY = -1;
// The state a record has in the crew's log: NO_REPAIR_ENTRY or a state.
using RepairStateOf = std::function<int(const JsonValue& record)>;

struct DefectFilter {
    QString text;            // as typed; blanks around it are ignored
    int priority = -1;       // -1: every class; 0..4: only that class
    bool any_status = true;  // false: only records whose status is `status`
    QString status;
    // ANY_SEVERITY, or a SeverityClass (-1 "brak klasy", 0..2).
    int severity = ANY_SEVERITY;
    int repair = ANY_REPAIR;  // ANY_REPAIR, NO_REPAIR_ENTRY or a logged state

    bool active() const {
        return !text.trimmed().isEmpty() || priority >= 0 || !any_status || severity != ANY_SEVERITY ||
               repair != ANY_REPAIR;
    }
};

// The defect-list records, prepared once per fill so that every keystroke
// only compares folded texts. The folded texts are made at the first search
// by text, not at every fill.
class DefectIndex {
public:
    void build(const std::vector<JsonPtr>& records);
    // The class of every record by `rule` (none: every record "brak klasy").
    void set_severity(const std::optional<SeverityRule>& rule);
    // The state of every record in the crew's log (none: no record has one).
    void set_repair_states(const RepairStateOf& state_of);
    std::size_t size() const { return entries_.size(); }

    // For each record, in order, whether `filter` shows it.
    std::vector<char> matches(const DefectFilter& filter) const;

    // The distinct service statuses of the records, in code-point order (the
    // empty status included when a record has none).
    QStringList statuses() const;

private:
    struct Entry {
        JsonPtr record;
        int priority = -1;
        QString status;
        SeverityClass severity = SeverityClass::None;
        int repair = NO_REPAIR_ENTRY;
    };
    void make_haystacks() const;
    std::vector<Entry> entries_;
    // Folded panel id, defect, priority and status, one per line, of each entry.
    mutable std::vector<QString> haystacks_;
};

}  // namespace heliodex
