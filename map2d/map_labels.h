// Table, row and column labels drawn over the panel outlines of the 2D map.
#pragma once

#include "json.h"

#include <QRectF>
#include <QString>

#include <string>
#include <utility>
#include <vector>

class QGraphicsScene;

namespace heliodex {

// A box in scene units: smallest x, smallest y, largest x, largest y.
struct LabelBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Where a column label goes: the centre x and the top of the column's topmost panel.
struct ColumnAnchor {
    double cx = 0, top = 0;
};

// The groups of one load, each in the order its keys first appeared while
// walking the panels.
struct LabelGroups {
    std::vector<std::pair<std::string, LabelBox>> grouped;  // table id -> box
    std::vector<std::pair<std::pair<std::string, std::string>, LabelBox>> row_groups;  // (table, row) -> box
    std::vector<std::pair<std::pair<std::string, std::string>, ColumnAnchor>> table_columns;  // (table, col)
};

// Groups the panels by table and row, and, when `with_columns` is set, finds
// the anchor of every column. Panels whose outline has a point that cannot be
// read take no part.
LabelGroups group_map_labels(const std::vector<JsonPtr>& panels, bool with_columns);

// The text of a row label: "R" in front unless the row text starts with R or r.
QString row_label_text(const std::string& row_text);

// Draws the label layers whose flags are set (columns, then rows, then
// tables) and returns the bounding rectangle of everything added.
QRectF add_map_labels(QGraphicsScene& scene, const LabelGroups& groups, bool tables, bool rows, bool columns);

}  // namespace heliodex
