// Deterministic random numbers and smooth noise for the sample farm. The
// standard distributions differ between library implementations, so
// everything is derived from splitmix64 and integer hashes here: the same
// seed gives the same farm on every platform.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace heliodex::tools::sample {

constexpr double kPi = 3.14159265358979323846;

class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(double p) { return uniform() < p; }
    double normal() {
        const double u1 = std::max(uniform(), 1e-12);
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

private:
    uint64_t state_;
};

// A hash of a lattice point, and the same as a number in 0..1.
uint32_t hash2(int32_t x, int32_t y, uint32_t seed);
double hash01(int32_t x, int32_t y, uint32_t seed);
// Smooth value noise in 0..1.
double value_noise(double x, double y, uint32_t seed);
// A few octaves of value noise, in 0..1.
double fbm(double x, double y, uint32_t seed, int octaves = 3);

double clamp01(double v);
double smoothstep(double e0, double e1, double x);

}  // namespace heliodex::tools::sample
