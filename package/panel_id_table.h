// A look-up by panel id over the ids as the documents hold them.
#pragma once

#include "json.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace heliodex {

// Panel id -> value. A farm has hundreds of thousands of panels: a text id is
// not copied (it is viewed where the document holds it, so the document must
// outlive the entry), only ids of other kinds are written out once; the table
// is one flat array of slots.
template <class Value>
class PanelIdTable {
public:
    // The value entered under `id`, or a default value.
    Value value(const QString& id) const {
        const QByteArray utf8 = id.toUtf8();
        return value_of_text(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    Value operator[](const QString& id) const { return value(id); }
    // The same for an id given as UTF-8.
    Value value_of_text(std::string_view id) const {
        const std::uint32_t e = entry_of(id);
        return e ? values_[e - 1] : Value{};
    }
    bool contains(const QString& id) const {
        const QByteArray utf8 = id.toUtf8();
        return entry_of(std::string_view(utf8.constData(), size_t(utf8.size()))) != 0;
    }
    qsizetype size() const { return qsizetype(keys_.size()); }
    bool isEmpty() const { return keys_.empty(); }

    void clear() {
        keys_.clear();
        values_.clear();
        slots_.clear();
        copies_.clear();
    }

    void reserve(size_t n) {
        keys_.reserve(n);
        values_.reserve(n);
        size_t cap = 16;
        while (cap < n + n / 2) cap *= 2;
        if (cap <= slots_.size()) return;
        slots_.assign(cap, Slot{});
        for (size_t i = 0; i < keys_.size(); ++i) {
            const size_t hash = hash_of(keys_[i]);
            slots_[find_slot(keys_[i], hash)] = {std::uint32_t(i + 1), tag_of(hash)};
        }
    }

    // Enters `value` under the panel id of `panel` (its "panel_id" as shown):
    // a later entry of the same id replaces the earlier one, or, without
    // `replace`, leaves it.
    void insert_panel(const JsonValue& panel, Value value, bool replace = true) {
        insert_id(member(panel, "panel_id"), std::move(value), replace);
    }
    // The same with the panel's "panel_id" value already found (nullptr: none).
    void insert_id(const JsonValue* id, Value value, bool replace = true) {
        if (id && id->IsString()) {
            put(std::string_view(id->GetString(), id->GetStringLength()), std::move(value), false, replace);
        } else {
            put(display_text(id), std::move(value), true, replace);
        }
    }

    // Asks for the slot of `id` from memory ahead of an insert of it (a
    // hint: changes nothing). The slots of a large table lie far apart.
    void prefetch_slot(std::string_view id) const {
        if (!slots_.empty()) prefetch_for_read(&slots_[hash_of(id) & (slots_.size() - 1)]);
    }

private:
    static size_t hash_of(std::string_view s) { return std::hash<std::string_view>()(s); }

    // A slot: the entry's index + 1 (0: empty) and bits of its id's hash.
    // The bits settle almost every probe without reading the id, which lies
    // in another panel record (a cache miss on a large document).
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t tag = 0;
    };
    static std::uint32_t tag_of(size_t hash) { return std::uint32_t(std::uint64_t(hash) ^ (std::uint64_t(hash) >> 32)); }

    // The entry's index + 1, or 0 when `id` has none.
    std::uint32_t entry_of(std::string_view id) const {
        return slots_.empty() ? 0 : slots_[find_slot(id, hash_of(id))].entry;
    }

    size_t find_slot(std::string_view id, size_t hash) const {
        const size_t mask = slots_.size() - 1;
        const std::uint32_t tag = tag_of(hash);
        for (size_t s = hash & mask;; s = (s + 1) & mask) {
            const Slot& slot = slots_[s];
            if (slot.entry == 0 || (slot.tag == tag && keys_[slot.entry - 1] == id)) return s;
        }
    }

    void put(std::string_view id, Value value, bool keep_copy, bool replace) {
        if ((keys_.size() + 1) * 3 > slots_.size() * 2) reserve(std::max<size_t>(16, slots_.size()));
        const size_t hash = hash_of(id);
        const size_t s = find_slot(id, hash);
        if (slots_[s].entry != 0) {
            if (replace) values_[slots_[s].entry - 1] = std::move(value);
            return;
        }
        if (keep_copy) id = copies_.emplace_back(id);
        keys_.push_back(id);
        values_.push_back(std::move(value));
        slots_[s] = {std::uint32_t(keys_.size()), tag_of(hash)};
    }

    std::vector<std::string_view> keys_;
    std::vector<Value> values_;
    std::vector<Slot> slots_;
    std::deque<std::string> copies_;
};

}  // namespace heliodex
