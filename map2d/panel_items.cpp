/*
 * An open-addressing hash table from panel id to outline: slots_ holds one-based positions into
 * the parallel keys_ and values_, with 0 for a free slot. insert and value both probe through
 * find_slot. The probe stops only at the id itself or at a free slot, so insert grows the table
 * before it looks.
 */
#include "panel_items.h"

#include <functional>

namespace heliodex {

namespace {
size_t hash_of(std::string_view s) { return std::hash<std::string_view>()(s); }
}  // namespace

void PanelItems::clear() {
    keys_.clear();
    values_.clear();
    slots_.clear();
    copies_.clear();
}

void PanelItems::reserve(size_t n) {
    keys_.reserve(n);
    values_.reserve(n);
    size_t cap = 16;
    while (cap < n + n / 2) cap *= 2;
    if (cap <= slots_.size()) return;
    slots_.assign(cap, 0);
    for (size_t i = 0; i < keys_.size(); ++i) slots_[find_slot(keys_[i], hash_of(keys_[i]))] = quint32(i + 1);
}

void PanelItems::grow() { reserve(std::max<size_t>(16, slots_.size())); }

size_t PanelItems::find_slot(std::string_view id, size_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const quint32 e = slots_[s];
        if (e == 0 || keys_[e - 1] == id) return s;
    }
}

void PanelItems::insert(std::string_view id, ClickablePolygon* outline, bool keep_copy) {
    // With 16 slots the eleventh key grows the table (33 > 32): grow passes 16 to reserve, which
    // doubles until 24 fits, giving 32.
    if ((keys_.size() + 1) * 3 > slots_.size() * 2) grow();
    const size_t s = find_slot(id, hash_of(id));
    if (slots_[s] != 0) {
        values_[slots_[s] - 1] = outline;
        return;
    }
    // keys_ holds views, so without a copy the caller's text must outlive the table.
    if (keep_copy) id = copies_.emplace_back(id);
    keys_.push_back(id);
    values_.push_back(outline);
    slots_[s] = quint32(keys_.size());
}

ClickablePolygon* PanelItems::value(const QString& id) const {
    if (slots_.empty()) return nullptr;
    const QByteArray utf8 = id.toUtf8();
    const std::string_view key(utf8.constData(), size_t(utf8.size()));
    const quint32 e = slots_[find_slot(key, hash_of(key))];
    return e ? values_[e - 1] : nullptr;
}

}  // namespace heliodex
