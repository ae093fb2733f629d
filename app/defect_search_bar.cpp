#include "defect_search_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace heliodex {

namespace {

// Item data of the status choice that means "every status".
const QString kAnyStatus = QStringLiteral("\x01any");

}  // namespace

DefectSearchBar::DefectSearchBar(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);
    search = new QLineEdit(this);
    search->setObjectName("defectSearch");
    search->setPlaceholderText(QStringLiteral("Szukaj: panel, defekt, status…"));
    search->setClearButtonEnabled(true);
    layout->addWidget(search);

    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    priority = new QComboBox(this);
    priority->setObjectName("defectPriorityFilter");
    priority->setToolTip(QStringLiteral("Pokaż tylko usterki o tym priorytecie"));
    priority->addItem(QStringLiteral("P0–P4"), -1);
    for (int p = 0; p <= 4; ++p) priority->addItem(QStringLiteral("P%1").arg(p), p);
    status = new QComboBox(this);
    status->setObjectName("defectStatusFilter");
    status->setToolTip(QStringLiteral("Pokaż tylko usterki o tym statusie serwisu"));
    status->addItem(QStringLiteral("Każdy status"), kAnyStatus);
    // The choices stay narrow in a narrow pane; long statuses are elided.
    for (QComboBox* box : {priority, status}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(5);
    }
    row->addWidget(priority);
    row->addWidget(status, 1);
    layout->addLayout(row);

    connect(search, &QLineEdit::textChanged, this, [this] { apply(); });
    connect(priority, &QComboBox::currentIndexChanged, this, [this] { apply(); });
    connect(status, &QComboBox::currentIndexChanged, this, [this] { apply(); });
}

void DefectSearchBar::attach(QListWidget* list, QLabel* title) {
    list_ = list;
    title_ = title;
    title_text_ = title ? title->text() : QString();
    // A filter that shows thousands of entries again would lay them all out
    // before the next keystroke is read; in batches the first screenful is
    // drawn at once and the rest follows between keystrokes.
    if (list_) {
        list_->setLayoutMode(QListView::Batched);
        list_->setBatchSize(200);
    }
}

void DefectSearchBar::refresh() {
    if (!list_) return;
    std::vector<JsonPtr> records;
    records.reserve(static_cast<std::size_t>(list_->count()));
    for (int i = 0; i < list_->count(); ++i) records.push_back(list_->item(i)->data(Qt::UserRole).value<JsonPtr>());
    index_.build(records);
    shown_.assign(records.size(), 1);
    {
        const QSignalBlocker b1(search), b2(priority), b3(status);
        search->clear();
        priority->setCurrentIndex(0);
        while (status->count() > 1) status->removeItem(1);
        for (const QString& s : index_.statuses()) {
            status->addItem(s.isEmpty() ? QStringLiteral("(bez statusu)") : s, s);
        }
        status->setCurrentIndex(0);
    }
    // The new entries are all shown already; only the title may need its text back.
    if (title_) title_->setText(title_text_);
}

DefectFilter DefectSearchBar::filter() const {
    DefectFilter f;
    f.text = search->text();
    f.priority = priority->currentData().toInt();
    const QString s = status->currentData().toString();
    f.any_status = status->currentIndex() <= 0 || s == kAnyStatus;
    if (!f.any_status) f.status = s;
    return f;
}

void DefectSearchBar::apply() {
    if (!list_) return;
    const DefectFilter f = filter();
    const std::vector<char> now = index_.matches(f);
    const int rows = std::min<int>(list_->count(), static_cast<int>(now.size()));
    int shown = 0;
    // Only the entries that change are touched: a keystroke that narrows a
    // search re-lays out the list once, not once per entry.
    list_->setUpdatesEnabled(false);
    for (int i = 0; i < rows; ++i) {
        if (now[i]) ++shown;
        if (now[i] != shown_[i]) list_->setRowHidden(i, !now[i]);
    }
    list_->setUpdatesEnabled(true);
    shown_ = now;
    if (title_) {
        title_->setText(f.active() ? QStringLiteral("%1 (%2 z %3)").arg(title_text_).arg(shown).arg(rows) : title_text_);
    }
}

}  // namespace heliodex
