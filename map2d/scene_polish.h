// Polishing a graphics scene's new items now rather than on the next turn of
// the event loop.
#pragma once

class QGraphicsScene;

namespace heliodex {

// Gives every item added to `scene` and not yet polished its polish now (the
// visibility notifications and, for widgets, the polish event), as the event
// loop would on its next turn. False when Qt no longer offers the call.
//
// Qt polishes new items in a queued call of the scene's private slot
// `_q_polishItems` and has no public function that does only that: the only
// public alternative, delivering the scene's posted calls, also runs its
// queued dirty-region work. So the slot is called by its name, and
// tests/map2d/scene_polish_test.cpp fails if a Qt upgrade renames it or
// stops it polishing (the call would otherwise silently do nothing).
bool polish_pending_items(QGraphicsScene& scene);

}  // namespace heliodex
