/*
 * Invokes the scene's polishing slot by name and returns whether that worked.
 */
#include "scene_polish.h"

#include <QGraphicsScene>
#include <QMetaObject>

namespace heliodex {

bool polish_pending_items(QGraphicsScene& scene) { return QMetaObject::invokeMethod(&scene, "_q_polishItems"); }

}  // namespace heliodex
