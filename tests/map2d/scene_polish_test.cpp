// The map clears a large scene quickly only if it can polish the scene's new
// items on demand, through a slot Qt keeps private. These tests fail when a
// Qt upgrade removes that slot or makes it stop polishing.
#include "scene_polish.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsWidget>

#include <gtest/gtest.h>

namespace heliodex::test {
namespace {

// Counts the notifications an item gets when it is polished.
class CountingItem : public QGraphicsRectItem {
public:
    int shown = 0;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override {
        if (change == ItemVisibleHasChanged && value.toBool()) ++shown;
        return QGraphicsRectItem::itemChange(change, value);
    }
};

// Counts the polish events a widget item gets.
class CountingWidget : public QGraphicsWidget {
public:
    int polished = 0;

protected:
    void polishEvent() override { ++polished; }
};

TEST(ScenePolish, PolishesEveryItemAddedSinceTheLastTurnOfTheEventLoop) {
    QGraphicsScene scene;
    auto* a = new CountingItem;
    auto* b = new CountingItem;
    auto* w = new CountingWidget;
    scene.addItem(a);
    scene.addItem(b);
    scene.addItem(w);
    ASSERT_EQ(a->shown + b->shown + w->polished, 0) << "polished before the call: the test proves nothing";

    EXPECT_TRUE(polish_pending_items(scene));
    EXPECT_EQ(a->shown, 1);
    EXPECT_EQ(b->shown, 1);
    EXPECT_EQ(w->polished, 1);

    // Nothing is left pending: a second call polishes nothing again.
    EXPECT_TRUE(polish_pending_items(scene));
    EXPECT_EQ(a->shown, 1);
    EXPECT_EQ(w->polished, 1);
}

}  // namespace
}  // namespace heliodex::test
