#include "sample_series.h"

#include <QDate>
#include <QString>

namespace heliodex::tools {

namespace {

// A stream of its own per step, so that a longer series never changes the
// inspections before it.
struct StepRng {
    std::uint64_t state;
    double uniform() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
    }
};

}  // namespace

void series_step(std::vector<SeriesModule>& modules, unsigned seed, int step,
                 const std::function<void(std::size_t)>& gains_defect) {
    StepRng rng{static_cast<std::uint64_t>(seed) * 0xD1B54A32D192ED03ull + static_cast<std::uint64_t>(step) * 7919u};
    for (std::size_t i = 0; i < modules.size(); ++i) {
        SeriesModule& m = modules[i];
        m.repaired = false;
        const double r = rng.uniform();
        if (m.defect) {
            if (r < 0.15) {
                m.defect = false;
                m.amp = 0;
                m.repaired = true;
            } else if (r < 0.40) {
                m.amp *= 1.35 + 0.3 * rng.uniform();  // worse by a clear step
            } else if (r < 0.52) {
                m.amp *= 0.5 + 0.15 * rng.uniform();  // eased (cleaned, shaded less)
            } else {
                m.amp *= 0.95 + 0.1 * rng.uniform();  // much as it was
            }
        } else if (r < 0.008) {
            m.defect = true;
            if (gains_defect) gains_defect(i);
        }
    }
}

std::string series_date(const std::string& first, int index) {
    const QDate d = QDate::fromString(QString::fromStdString(first), Qt::ISODate);
    if (!d.isValid()) return first;
    return d.addMonths(index * SERIES_STEP_MONTHS).toString(Qt::ISODate).toStdString();
}

}  // namespace heliodex::tools
