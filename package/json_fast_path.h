// The project fast path of the JSON reader: while a project document is
// parsed, the builder below also finds out what the open would otherwise walk
// all the panel records again for (ProjectFacts), and reports the progress.
#pragma once

#include "json_internal.h"

#include <cstdint>
#include <vector>

namespace heliodex::json_internal {

// The document builder that also finds out, on the way, which panel records
// of a project document do not have their temperatures in the normal form
// (see ProjectFacts). Only the first levels are followed: the root object,
// its `panels` array, the records and their `temperature` objects.
// It also tells `progress` now and then how much of `stream` has been read.
template <class Stream>
class ProjectFactsBuilder : public DocumentBuilder {
public:
    ProjectFactsBuilder(JsonDocument& doc, ProjectFacts& facts, const Stream& stream,
                        const ParseProgressFn& progress, PanelPlaces places = PanelPlaces::Kept)
        : DocumentBuilder(doc), facts_(facts), stream_(stream), progress_(progress),
          places_kept_(places == PanelPlaces::Kept),
          outline_keeps_(places_kept_ ? MAX_OUTLINE_POINTS + 1 : 0) {
        facts_ = ProjectFacts{};
        facts_.complete = true;
    }

    bool Null() {
        if (dropped()) return true;
        scalar(true);
        return DocumentBuilder::Null();
    }
    bool Bool(bool b) {
        if (dropped()) return true;
        scalar(false);
        return DocumentBuilder::Bool(b);
    }
    bool String(const char* s, rapidjson::SizeType len, bool copy) {
        if (dropped()) return true;
        scalar(false);
        return DocumentBuilder::String(s, len, copy);
    }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool copy) {
        if (dropped()) return true;
        scalar(false);
        return DocumentBuilder::RawNumber(s, len, copy);
    }
    bool Key(const char* s, rapidjson::SizeType len, bool copy) {
        tick();
        if (skip_depth_ > 0) return true;
        const std::string_view key(s, len);
        pending_ = Pending::None;
        switch (levels_.empty() ? Level::Other : levels_.back()) {
        case Level::Root:
            if (key == "panels") {
                // A repeated `panels` is merged later, which is not followed here.
                if (++root_panels_ > 1) facts_.complete = false;
                pending_ = Pending::Panels;
            }
            break;
        case Level::Record:
            if (key == "temperature") count(record_temperatures_, Pending::Temperature);
            else if (key == "polygon_2d" || key == "polygon_3d") pending_ = Pending::Outline;
            else if (key == "coordinate_3d" && !places_kept_) pending_ = Pending::Outline;
            break;
        case Level::Temperature:
            if (key == "reference_c") count(reference_, Pending::Reference);
            else if (key == "delta_reference_c") count(delta_, Pending::Delta);
            break;
        default: break;
        }
        return DocumentBuilder::Key(s, len, copy);
    }
    bool StartObject() {
        if (dropped(true)) return true;
        Level level = Level::Other;
        if (levels_.empty()) {
            level = Level::Root;
        } else if (levels_.back() == Level::Panels) {
            level = Level::Record;
            record_ = records_++;
            record_temperatures_ = 0;
            needs_ = false;
        } else if (levels_.back() == Level::Record && pending_ == Pending::Temperature) {
            level = Level::Temperature;
            reference_ = delta_ = 0;
        }
        levels_.push_back(level);
        pending_ = Pending::None;
        return DocumentBuilder::StartObject();
    }
    bool EndObject(rapidjson::SizeType n) {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        const Level level = levels_.back();
        levels_.pop_back();
        // A temperature object without both members is given them.
        if (level == Level::Temperature && (reference_ != 1 || delta_ != 1)) needs_ = true;
        // So is a record without one temperature object.
        if (level == Level::Record && (needs_ || record_temperatures_ != 1)) {
            facts_.records_to_normalize.push_back(record_);
        }
        pending_ = Pending::None;
        return DocumentBuilder::EndObject(n);
    }
    bool StartArray() {
        if (dropped(true)) return true;
        Level level = Level::Other;
        if (!levels_.empty() && levels_.back() == Level::Root && pending_ == Pending::Panels) level = Level::Panels;
        if (!levels_.empty() && levels_.back() == Level::Panels) ++records_;  // an element, though no record
        // A temperature that is not an object is made one.
        if (!levels_.empty() && levels_.back() == Level::Record && pending_ == Pending::Temperature) needs_ = true;
        if (!levels_.empty() && levels_.back() == Level::Record && pending_ == Pending::Outline) {
            level = Level::Outline;
            outline_entries_ = 0;
        }
        levels_.push_back(level);
        pending_ = Pending::None;
        return DocumentBuilder::StartArray();
    }
    bool EndArray(rapidjson::SizeType n) {
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        if (levels_.back() == Level::Outline) n = outline_entries_;
        levels_.pop_back();
        pending_ = Pending::None;
        return DocumentBuilder::EndArray(n);
    }

private:
    enum class Level : std::uint8_t { Other, Root, Panels, Record, Temperature, Outline };
    enum class Pending : std::uint8_t { None, Panels, Temperature, Reference, Delta, Outline };

    // True when the value starting with this event is left out of the
    // document: it lies inside a value being left out, or it is an entry of
    // an outline past the first MAX_OUTLINE_POINTS + 1 (see json.h), or of
    // any place of a record when the places are left out. Counts
    // the entries of an outline that are kept. `opens` tells that the event
    // starts an object or an array, whose end events are then left out too.
    bool dropped(bool opens = false) {
        if (skip_depth_ > 0) {
            if (opens) ++skip_depth_;
            tick();
            return true;
        }
        if (levels_.empty() || levels_.back() != Level::Outline) return false;
        if (outline_entries_ >= outline_keeps_) {
            if (opens) skip_depth_ = 1;
            tick();
            return true;
        }
        ++outline_entries_;
        return false;
    }

    // A member followed here. A name repeated in one object is merged later,
    // which is not followed here: the record is normalised as a whole.
    void count(int& seen, Pending next) {
        if (++seen > 1) needs_ = true;
        pending_ = next;
    }
    // Every so many events, the share of the text read so far.
    void tick() {
        if (--until_report_ > 0) return;
        until_report_ = kEventsPerReport;
        if (progress_ && stream_.size_ > 0) progress_(double(stream_.Tell()) / double(stream_.size_));
    }
    static constexpr int kEventsPerReport = 1 << 16;

    // A value that is no object or array, for the member named last.
    void scalar(bool null) {
        tick();
        if (!levels_.empty() && levels_.back() == Level::Panels) ++records_;  // an element, though no record
        if (pending_ == Pending::Temperature) needs_ = true;
        if (null && (pending_ == Pending::Reference || pending_ == Pending::Delta)) needs_ = true;
        pending_ = Pending::None;
    }

    ProjectFacts& facts_;
    const Stream& stream_;
    const ParseProgressFn& progress_;
    int until_report_ = kEventsPerReport;
    std::vector<Level> levels_;
    Pending pending_ = Pending::None;
    int root_panels_ = 0;
    std::uint32_t records_ = 0;  // elements of `panels` so far
    std::uint32_t record_ = 0;   // the element being read
    bool needs_ = false;         // the record being read needs the normalisation
    int record_temperatures_ = 0;
    int reference_ = 0;
    int delta_ = 0;
    const bool places_kept_;
    const rapidjson::SizeType outline_keeps_;  // entries kept of each outline
    rapidjson::SizeType outline_entries_ = 0;  // entries kept of the outline being read
    int skip_depth_ = 0;                       // open objects and arrays of a value left out
};

}  // namespace heliodex::json_internal
