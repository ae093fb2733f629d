// The outline of each panel id: a compact look-up over the ids as the
// documents hold them.
#pragma once

#include <QString>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace heliodex {

class ClickablePolygon;

// Panel id -> outline. A farm has hundreds of thousands of panels: the ids
// are not copied into a text each (texts are viewed where the document holds
// them), and the table is one flat array of slots.
class PanelItems {
public:
    // The outline entered under `id`, or nullptr.
    ClickablePolygon* value(const QString& id) const;
    ClickablePolygon* operator[](const QString& id) const { return value(id); }
    bool contains(const QString& id) const { return value(id) != nullptr; }
    qsizetype size() const { return qsizetype(keys_.size()); }
    bool isEmpty() const { return keys_.empty(); }
    void clear();
    void reserve(size_t n);
    // Enters `outline` under `id`; a later entry of the same id replaces the
    // earlier one. `id` must stay valid while the entry lives (a text of the
    // document); `keep_copy` stores a copy instead.
    void insert(std::string_view id, ClickablePolygon* outline, bool keep_copy = false);

private:
    size_t find_slot(std::string_view id, size_t hash) const;
    void grow();

    std::vector<std::string_view> keys_;
    std::vector<ClickablePolygon*> values_;
    std::vector<quint32> slots_;  // 0: empty; otherwise the entry's index + 1
    std::deque<std::string> copies_;
};

}  // namespace heliodex
