/*
 * Shows what the repair log holds for one module and lets the user add an entry. The log, the
 * module id, the package's status and the last write failure are the whole state; set_log,
 * show_panel and save_entry change it and then call _refresh, which derives the texts, colours,
 * visibility and enabled fields from it. Signals are sent after that refresh, so a receiver finds
 * the section up to date. A change to the state without a call to _refresh would leave the old
 * display standing.
 */
#include "repair_log_section.h"

#include "repair_log.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace heliodex {

namespace {

// Earlier entries shown under the state; the file keeps them all.
constexpr std::size_t kShownEntries = 6;

// Date, then who and what, of an entry.
QString entry_details(const RepairEntry& e) {
    // Like entry_line but without the state, which _refresh puts on a line of its own above this
    // text. An empty crew or note is left out together with its separator.
    QString line = e.date.toString(Qt::ISODate);
    if (!e.crew.isEmpty()) line += QStringLiteral("  •  ") + e.crew;
    if (!e.note.isEmpty()) line += QStringLiteral("  •  ") + e.note;
    return line;
}

QString entry_line(const RepairEntry& e) {
    QString line = e.date.toString(Qt::ISODate) + QStringLiteral("  ") + repair_state_text(e.state);
    if (!e.crew.isEmpty()) line += QStringLiteral("  •  ") + e.crew;
    if (!e.note.isEmpty()) line += QStringLiteral("  •  ") + e.note;
    return line;
}

}  // namespace

RepairLogSection::RepairLogSection(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("repairLogSection"));
    // The id selector keeps the background and border on the frame itself; the second rule clears
    // both for the labels inside.
    setStyleSheet(QStringLiteral("#repairLogSection{background:#111d27;border:1px solid #334a5b;border-radius:8px;}"
                                 "#repairLogSection QLabel{background:transparent;border:none;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    title = new QLabel(QStringLiteral("DZIENNIK NAPRAW"), this);
    title->setStyleSheet(QStringLiteral("font-size:10px;font-weight:700;color:#90a4b4;"));
    layout->addWidget(title);
    state_label = new QLabel(this);
    state_label->setWordWrap(true);
    state_label->setTextFormat(Qt::PlainText);
    layout->addWidget(state_label);
    package_label = new QLabel(this);
    package_label->setWordWrap(true);
    package_label->setTextFormat(Qt::PlainText);
    package_label->setStyleSheet(QStringLiteral("font-size:10px;color:#aebdca;"));
    layout->addWidget(package_label);
    entries_label = new QLabel(this);
    entries_label->setWordWrap(true);
    entries_label->setTextFormat(Qt::PlainText);
    entries_label->setStyleSheet(QStringLiteral("font-size:10px;color:#9fb0bc;"));
    layout->addWidget(entries_label);

    // Each widget is created in the section and the form is in place before
    // its rows: a widget moved under a new parent is restyled again.
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 4, 0, 0);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->addLayout(form);
    state_box = new QComboBox(this);
    // Each item carries its state as an integer, and save_entry reads that back instead of the
    // text or the position, so wording and order can change without altering what is logged.
    for (RepairState s : REPAIR_STATES) state_box->addItem(repair_state_text(s), static_cast<int>(s));
    form->addRow(QStringLiteral("Stan:"), state_box);
    date_edit = new QDateEdit(QDate::currentDate(), this);
    date_edit->setCalendarPopup(true);
    date_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    form->addRow(QStringLiteral("Data:"), date_edit);
    crew_edit = new QLineEdit(this);
    crew_edit->setPlaceholderText(QStringLiteral("imię i nazwisko lub ekipa"));
    // The limit also cuts a name that set_crew puts in, not just typed text.
    crew_edit->setMaxLength(200);
    form->addRow(QStringLiteral("Kto:"), crew_edit);
    note_edit = new QLineEdit(this);
    note_edit->setPlaceholderText(QStringLiteral("co zrobiono (opcjonalnie)"));
    note_edit->setMaxLength(2000);
    form->addRow(QStringLiteral("Notatka:"), note_edit);

    save_btn = new QPushButton(QStringLiteral("Zapisz w dzienniku"), this);
    layout->addWidget(save_btn, 0, Qt::AlignLeft);
    notice = new QLabel(this);
    notice->setWordWrap(true);
    notice->setTextFormat(Qt::PlainText);
    notice->hide();
    layout->addWidget(notice);

    // With no log yet, this puts the section into its "no report" state with the form disabled.
    _refresh();
    connect(save_btn, &QPushButton::clicked, this, [this] { save_entry(); });
    connect(note_edit, &QLineEdit::returnPressed, this, [this] { save_entry(); });
}

// A null log is allowed and means no report is open. The failure text is dropped because it
// concerned the former log; the module id stays, so the same module is looked up in the new log.
void RepairLogSection::set_log(std::shared_ptr<RepairLog> log) {
    log_ = std::move(log);
    failure_.clear();
    _refresh();
}

void RepairLogSection::show_panel(const QString& panel_id, const QString& package_state) {
    // Showing the same module again keeps a half-typed note and the message of a failed write.
    if (panel_id != panel_id_) {
        // A note belongs to one module; the date and the name carry over.
        note_edit->clear();
        failure_.clear();
    }
    panel_id_ = panel_id;
    package_state_ = package_state;
    // A log on a share may have grown by another viewer's entries.
    const bool reloaded = log_ && log_->reload_if_changed();
    _refresh();
    // Sent whenever the log was read again, whether or not the shown module gained entries.
    if (reloaded) emit logReloaded();
}

void RepairLogSection::set_crew(const QString& crew) { crew_edit->setText(crew); }

bool RepairLogSection::save_entry() {
    // The form is disabled in these cases, but this function can also be called directly, so it
    // checks for itself. It returns false without setting a failure text.
    if (!log_ || !log_->is_open() || panel_id_.isEmpty()) return false;
    const auto state = static_cast<RepairState>(state_box->currentData().toInt());
    const QString crew = crew_edit->text().trimmed();
    // Both building the entry and adding it are covered. On failure the note stays in its field,
    // so the user can try again without retyping it.
    try {
        log_->add(RepairEntry::make(panel_id_, state, date_edit->date(), crew, note_edit->text().trimmed()));
    } catch (const RepairLogError& e) {
        failure_ = e.message();
        _refresh();
        return false;
    }
    failure_.clear();
    note_edit->clear();
    _refresh();
    // The trimmed name goes along with the id, so whoever keeps the settings can remember it for
    // set_crew.
    emit entryAdded(panel_id_, crew);
    return true;
}

// Rebuilds the whole display from the current state, so it can be called after any change and as
// often as needed.
void RepairLogSection::_refresh() {
    const bool open = log_ && log_->is_open();
    // Non-null only with an open log and a module id, so the code below may use log_ freely
    // wherever latest is set. The pointer is not kept beyond this call.
    const RepairEntry* latest = open && !panel_id_.isEmpty() ? log_->latest_for(panel_id_) : nullptr;
    if (!open) {
        state_label->setText(QStringLiteral("Otwórz raport, aby prowadzić dziennik napraw."));
        state_label->setStyleSheet(QStringLiteral("color:#9fb0bc;"));
    } else if (!latest && !log_->problem().isEmpty()) {
        // The refused file may hold this module's entries: nothing is known.
        state_label->setText(QStringLiteral("Nie odczytano dziennika napraw (poniżej dlaczego)."));
        state_label->setStyleSheet(QStringLiteral("color:#9fb0bc;"));
    } else if (!latest) {
        state_label->setText(QStringLiteral("Brak wpisów dla tego modułu."));
        state_label->setStyleSheet(QStringLiteral("color:#9fb0bc;"));
    } else {
        state_label->setText(QStringLiteral("Stan w dzienniku: ") + repair_state_text(latest->state) +
                             QLatin1Char('\n') + entry_details(*latest));
        state_label->setStyleSheet(QStringLiteral("font-weight:700;color:%1;").arg(QLatin1String(repair_state_colour(latest->state))));
    }
    package_label->setText(QStringLiteral("Stan serwisowy według pakietu: ") +
                           (package_state_.isEmpty() ? QStringLiteral("-") : package_state_));
    package_label->setVisible(open && !panel_id_.isEmpty());
    QStringList earlier;
    if (latest) {
        const auto all = log_->entries_for(panel_id_);
        // Entry 0 is already shown in state_label, so the list starts at 1 and holds at most six
        // lines. With 9 entries, 1 to 6 are listed and the last line says "… i 2 wcześniejszych"
        // (9 - 6 - 1); with 7 entries that line is not needed.
        for (std::size_t i = 1; i < std::min(all.size(), kShownEntries + 1); ++i) earlier << entry_line(*all[i]);
        if (all.size() > kShownEntries + 1) earlier << QStringLiteral("… i %1 wcześniejszych").arg(all.size() - kShownEntries - 1);
    }
    entries_label->setText(earlier.join(QLatin1Char('\n')));
    entries_label->setVisible(!earlier.isEmpty());

    // A refused file or a failed write in red; the cache in amber.
    QString text = failure_;
    QString colour = QStringLiteral("#e06c5a");
    if (text.isEmpty() && open) text = log_->problem();
    if (text.isEmpty() && open && log_->uses_cache()) {
        text = QStringLiteral("Folder pakietu jest tylko do odczytu: dziennik napraw jest przechowywany w pamięci "
                              "podręcznej tego komputera i nie trafi do folderu z pakietem.");
        colour = QStringLiteral("#e8b04a");
    }
    notice->setText(text);
    notice->setStyleSheet(QStringLiteral("font-size:10px;color:%1;").arg(colour));
    notice->setVisible(!text.isEmpty());

    // A log with a problem blocks writing, whereas a log kept in the cache can still be written
    // to.
    const bool can_write = open && !panel_id_.isEmpty() && log_->problem().isEmpty();
    // The list type is spelled out because the widgets have different pointer types, from which a
    // plain braced list could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{state_box, date_edit, crew_edit, note_edit, save_btn}) {
        w->setEnabled(can_write);
    }
}

}  // namespace heliodex
