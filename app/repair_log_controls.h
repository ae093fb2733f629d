// The repair log in the main window: the log of the open report, its section
// in the card, the crew's name kept in the settings (`repair_crew`), and the
// logged state shown beside the package's own in the defect list.
#pragma once

#include "json.h"
#include "repair_mark.h"
#include "repair_marks.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace heliodex {

class MainWindow;
class RepairLog;
class RepairLogSection;

struct RepairEntry;

class RepairLogControls : public QObject {
    Q_OBJECT
public:
    explicit RepairLogControls(MainWindow& window);

    // The log of the package at `path` (the one just opened).
    void report_opened(const QString& path);
    // The card shows `panel`.
    void panel_shown(const JsonPtr& panel);
    // Puts the logged state beside the package's in the defect list's entries.
    void mark_defect_list();
    // In the map's layer "Serwis": a badge on each logged panel, in its
    // logged state's colour; in the other layers none.
    void update_map_marks();
    // The badges on the map now (none outside "Serwis" or without entries).
    RepairMarksItem* map_marks() const { return marks_item_.data(); }

    // The log of the open report (empty before one opens).
    const std::shared_ptr<RepairLog>& log() const { return log_; }
    // The newest entry of a module, or nullptr.
    const RepairEntry* latest_for(const QString& panel_id) const;
    // The log as the exports ask it; none while it holds no entry, so that
    // an export without a log keeps its columns and blocks as they are.
    RepairMarkFn mark_fn() const;

    RepairLogSection* section = nullptr;

signals:
    // An entry was written; whatever shows logged states shows them anew.
    void logChanged();

private:
    void _entry_added(const QString& panel_id, const QString& crew);
    // Offers the log's states in the defect list's filters while it holds entries.
    void _offer_filter();
    MainWindow& window_;
    std::shared_ptr<RepairLog> log_;
    QPointer<RepairMarksItem> marks_item_;  // gone with the scene at a map load
};

// The text that follows an entry of the defect list with a logged state.
QString logged_state_suffix(const RepairEntry& entry);

}  // namespace heliodex
