// An entry of the defect list: a panel record, shown as "id  •  priority  •
// defect" in its priority's colour.
#pragma once

#include "json.h"

#include <QColor>
#include <QListWidgetItem>
#include <QString>

namespace heliodex {

// A large farm lists thousands of defective panels: an entry keeps only its
// record and colour and makes its text when the list first asks for it (the
// list lays its entries out in batches, so most are asked after the first
// paint). Roles set on an entry take the place of the ones it makes.
class DefectListItem : public QListWidgetItem {
public:
    // The separator between the parts of an entry's text.
    static const QString kSeparator;

    DefectListItem(JsonPtr panel, const QColor& colour);

    QVariant data(int role) const override;
    QListWidgetItem* clone() const override;

    // The text of the entry for `panel`.
    static QString text_of(const JsonValue& panel);

private:
    JsonPtr panel_;
    QColor colour_;
    mutable QString text_;  // made on first use
};

}  // namespace heliodex
