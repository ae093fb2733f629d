// A series of inspections of one sample farm: inspection K of N is the farm
// of the seed after K steps, each step a few months on. Between two steps
// some defects are mended, some grow, the rest stay about as they were, and
// a few modules gain a defect; all of it drawn from the seed and the step, so
// every inspection of a series is the same on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace heliodex::tools {

// Months between two inspections of a series.
inline constexpr int SERIES_STEP_MONTHS = 3;

// What a step changes of one module.
struct SeriesModule {
    bool defect = false;
    double amp = 0;         // the defect's amplitude
    bool repaired = false;  // mended in this step
};

// One step (1, 2, …) of the series of `seed`: defects mended, grown or eased
// in place; `gains_defect(i)` is called for each module i that gains one.
void series_step(std::vector<SeriesModule>& modules, unsigned seed, int step,
                 const std::function<void(std::size_t)>& gains_defect);

// The inspection date of inspection `index` (0 first) of a series that starts
// on `first` (YYYY-MM-DD); `first` itself when it is not such a date.
std::string series_date(const std::string& first, int index);

}  // namespace heliodex::tools
