// The headers nearly every file of the project includes, compiled once per
// target instead of once per file (see cmake/Precompiled.cmake). Only
// headers of the standard library and of Qt belong here: a header of the
// project would rebuild every target whenever it changed. Each Qt group is
// taken only where the target links that Qt module.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#if __has_include(<QString>)
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#endif

#if __has_include(<QImage>)
#include <QColor>
#include <QImage>
#include <QPainter>
#endif

#if __has_include(<QWidget>)
#include <QWidget>
#endif
