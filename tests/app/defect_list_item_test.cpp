#include "defect_list_item.h"

#include <QBrush>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace heliodex;

namespace {

JsonPtr record(const char* json) { return parse_json(json, "test"); }

}  // namespace

// An entry makes its text, colour and record from the panel; a role set on
// it afterwards is what it shows from then on, and a copy keeps both.
TEST(DefectListItem, MakesItsRolesAndYieldsToRolesSetOnIt) {
    const JsonPtr panel = record(R"({"panel_id":7,"priority":"P1","defect":null})");
    QListWidget list;
    auto* item = new DefectListItem(panel, QColor("#d7a52a"));
    list.addItem(item);
    const QString sep = DefectListItem::kSeparator;
    EXPECT_EQ(list.item(0)->text(), "7" + sep + "P1" + sep);
    EXPECT_EQ(list.item(0)->foreground().color().name(), "#d7a52a");
    EXPECT_EQ(list.item(0)->data(Qt::UserRole).value<JsonPtr>(), panel);
    EXPECT_EQ(list.model()->data(list.model()->index(0, 0)).toString(), "7" + sep + "P1" + sep);

    item->setText(QStringLiteral("inny"));
    item->setForeground(QColor("#123456"));
    EXPECT_EQ(list.item(0)->text(), "inny");
    EXPECT_EQ(list.item(0)->foreground().color().name(), "#123456");

    std::unique_ptr<QListWidgetItem> copy(item->clone());
    EXPECT_EQ(copy->text(), "inny");
    EXPECT_EQ(copy->data(Qt::UserRole).value<JsonPtr>(), panel);
}

// Long texts are shortened as everywhere on screen; texts are taken as the
// document holds them.
TEST(DefectListItem, TextOfShortensLongParts) {
    const std::string long_defect(5000, 'x');
    const JsonPtr panel = record(("{\"panel_id\":\"A&B\",\"priority\":\"P0\",\"defect\":\"" + long_defect + "\"}").c_str());
    const QString text = DefectListItem::text_of(*panel);
    EXPECT_TRUE(text.startsWith("A&B" + DefectListItem::kSeparator + "P0" + DefectListItem::kSeparator + "xxx"));
    EXPECT_LT(text.size(), 4000);
    EXPECT_TRUE(text.endsWith(QStringLiteral("…")));
}
