#pragma once

#include <cstdint>

namespace orcane {

// The pseudo-random sequence from which the dither tables are filled at compile time.
class NoiseSource {
 public:
  explicit constexpr NoiseSource(uint32_t seed) : state_(seed) {}

  // Marsaglia's xorshift, which visits every word but 0.
  constexpr uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }

  // In 0..count - 1.
  constexpr int Uniform(int count) { return static_cast<int>(uint64_t{Next()} * count >> 32); }

  // Bell-shaped around 0, within 3 * `spread` of it.
  constexpr int Bell(int spread) {
    int sum = -3 * spread;
    for (int term = 0; term < 3; ++term) sum += Uniform(2 * spread + 1);
    return sum;
  }

 private:
  uint32_t state_;
};

}  // namespace orcane
