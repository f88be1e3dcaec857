// The arithmetic decoding engine (H.264 9.3.1.2 and 9.3.3.2).

#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <span>

#include "orcane/common/arithmetic.h"
#include "orcane/common/cabac_tables.h"

namespace orcane {

// codIRange and codIOffset are the top nine bits of two machine words. Below the offset come the bits that have been
// loaded but not consumed, then a single 1 that marks their end, so no counter is needed to know when to load more.
// Four words in all: a hot loop works on a copy, which stays in registers.
class OrcCabacDecoder {
 public:
  // `data` is followed by at least kOverread readable bytes. Returns false for a start that 9.3.1.2 forbids.
  bool Start(std::span<const uint8_t> data) {
    next_ = data.data();
    limit_ = next_ + data.size() + kSlack;
    range_ = Word{510} << kUnitShift;
    value_ = LoadMarked() << (kHalf - 1);
    return value_ < range_;
  }

  [[gnu::always_inline]] int Decision(OrcCabacState& context) {
    const unsigned state = context;
    const Word lps = Word{kRangeLps[4 * state + (range_ >> (kBits - 3))]} << kUnitShift;
    const Word mps = range_ - lps;
    const Word isLps = value_ >= mps;
    value_ -= mps & -isLps;
    range_ = mps ^ ((mps ^ lps) & -isLps);
    context = static_cast<OrcCabacState>(kOrcCabacNextState[isLps][state]);
    Renormalise();
    return static_cast<int>((state ^ isLps) & 1);
  }

  [[gnu::always_inline]] int Bypass() {
    const Word half = range_ >> 1;
    const Word bin = value_ >= half;
    value_ = (value_ - (half & -bin)) << 1;
    RefillIfNeeded();
    return static_cast<int>(bin);
  }

  // The magnitude with the sign that a bypass bin gives it.
  [[gnu::always_inline]] int Signed(int magnitude) {
    const int negative = Bypass();
    return (magnitude ^ -negative) + negative;
  }

  [[gnu::always_inline]] bool Terminate() {
    range_ -= Word{2} << kUnitShift;
    if (value_ >= range_) return true;
    Renormalise();
    return false;
  }

  // The suffix of UEGk (9.3.2.3). One that is longer than any value allows leaves the engine overrun.
  [[gnu::always_inline]] int ExpGolomb(int k) {
    constexpr int kLongest = 24;
    int value = 0;
    for (; Bypass(); value += 1 << k++) {
      if (k == kLongest) {
        next_ = limit_;
        return 0;
      }
    }
    while (k-- > 0) value += Bypass() << k;
    return value;
  }

  // The bits of the data that the standard's decoder would not yet have read; negative once it has run past the end.
  ptrdiff_t BitsLeft() const { return 8 * (limit_ - kSlack - next_) + (kUnitShift - 1 - std::countr_zero(value_)); }

  // The data from the next byte boundary on, when there has been no overrun.
  std::span<const uint8_t> RemainingBytes() const {
    const size_t size = static_cast<size_t>(BitsLeft() / 8);
    return {limit_ - kSlack - size, size};
  }

  static constexpr size_t kOverread = 20;

 private:
  using Word = size_t;
  static constexpr int kBits = 8 * sizeof(Word);
  static constexpr int kHalf = kBits / 2;
  static constexpr int kUnitShift = kBits - 9;

  // Loading stops this far beyond the end, which is further than a sound slice ever loads.
  static constexpr int kSlack = kOverread - sizeof(uint32_t);

  // By 4 * state + the top three bits of the range, the first of which is always 1.
  static constexpr std::array<uint8_t, 4 * 128 + 4> kRangeLps = [] {
    std::array<uint8_t, 4 * 128 + 4> table = {};
    for (int i = 0; i < 4 * 128; ++i) table[i + 4] = kOrcCabacRangeLps[i / 8][i % 4];
    return table;
  }();

  // Half a word of data and the mark after it.
  [[gnu::always_inline]] Word LoadMarked() {
    const Word bits = __builtin_bswap32(LoadUnaligned<uint32_t>(next_)) >> (32 - kHalf);
    next_ = std::min(next_ + kHalf / 8, limit_);
    return 2 * bits + 1;
  }

  [[gnu::always_inline]] void RefillIfNeeded() {
    if (value_ << kHalf == 0) [[unlikely]]
      value_ += (LoadMarked() - (Word{1} << kHalf)) << (__builtin_ctzll(value_) - kHalf);
  }

  [[gnu::always_inline]] void Renormalise() {
    const int shift = kBits == 64 ? __builtin_clzll(range_) : __builtin_clz(static_cast<uint32_t>(range_));
    range_ <<= shift;
    value_ <<= shift;
    RefillIfNeeded();
  }

  Word value_ = 1;
  Word range_ = 0;
  const uint8_t* next_ = nullptr;
  const uint8_t* limit_ = nullptr;
};

}  // namespace orcane
