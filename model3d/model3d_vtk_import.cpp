// Links the 3D plugin into a program that uses its static library (tests and
// benchmarks that look inside the scene), where the loader finds it first.
#include <QtPlugin>

Q_IMPORT_PLUGIN(HeliodexModel3DVtkPlugin)
