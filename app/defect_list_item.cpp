/*
 * Supplies a list entry's text, colour and record through data() instead of storing them as item
 * roles. The text is made from the record when asked for and then kept; the record itself is read
 * back through Qt::UserRole, as the search bar does when it is refreshed.
 */
#include "defect_list_item.h"

#include "qt_text.h"

#include <QBrush>

#include <string_view>

namespace heliodex {

namespace {

// A text member as shown: a text as the document holds it, another value
// written out.
QString part(const JsonValue* v) {
    if (v && v->IsString()) return qt_display_text(std::string_view(v->GetString(), v->GetStringLength()));
    return qt_display_text(display_text(v));
}

}  // namespace

const QString DefectListItem::kSeparator = QStringLiteral("  •  ");

DefectListItem::DefectListItem(JsonPtr panel, const QColor& colour)
    : QListWidgetItem(nullptr, QListWidgetItem::UserType), panel_(std::move(panel)), colour_(colour) {}

QString DefectListItem::text_of(const JsonValue& panel) {
    const QString id = part(member(panel, "panel_id"));
    const QString priority = part(member(panel, "priority"));
    const QString defect = part(member(panel, "defect"));
    QString text;
    text.reserve(id.size() + priority.size() + defect.size() + 2 * kSeparator.size());
    text += id;
    text += kSeparator;
    text += priority;
    text += kSeparator;
    text += defect;
    return text;
}

QVariant DefectListItem::data(int role) const {
    if (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::UserRole) {
        return QListWidgetItem::data(role);
    }
    // A value set for the role wins; until then the base class gives an invalid one and the
    // defaults below apply.
    if (QVariant set = QListWidgetItem::data(role); set.isValid()) return set;
    switch (role) {
    case Qt::DisplayRole:
        // Made once: a record changed later does not change a text already made.
        if (text_.isNull() && panel_) text_ = text_of(*panel_);
        return text_;
    case Qt::ForegroundRole: return QBrush(colour_);
    default: return QVariant::fromValue(panel_);
    }
}

QListWidgetItem* DefectListItem::clone() const {
    // text_ is not carried over; the copy makes its own when first asked.
    auto* copy = new DefectListItem(panel_, colour_);
    *static_cast<QListWidgetItem*>(copy) = *this;  // roles set on this entry, and its flags
    return copy;
}

}  // namespace heliodex
