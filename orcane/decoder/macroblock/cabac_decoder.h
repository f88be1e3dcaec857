// The arithmetic decoding engine (H.264 9.3.1.2 and 9.3.3.2).

#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <span>

#include "orcane/common/arithmetic.h"
#include "orcane/common/cabac_tables.h"

namespace orcane {

// A context: its state in the low byte, and above it that state's row of rangeTabLPS, placed so that a left shift by
// 8 * qCodIRangeIdx lines an entry up with the engine's range. That takes a dependent load out of every decision.
struct OrcCabacModel {
  static constexpr uint64_t kFirstRange = uint64_t{0xff} << 55;

  uint64_t bits;

  static constexpr OrcCabacModel Of(unsigned state) {
    uint64_t bits = state;
    for (int q = 0; q < 4; ++q) bits |= uint64_t{kOrcCabacRangeLps[state >> 1][q]} << (55 - 8 * q);
    return {bits};
  }
};

// codIRange and codIOffset are the top nine bits of two machine words. Below the offset come the bits that have been
// loaded but not consumed, then a single 1 that marks their end, so no counter is needed to know when to load more.
// Four words in all: a hot loop works on a copy, which stays in registers.
class OrcCabacEngine {
 public:
  // `data` is followed by at least kOverread readable bytes. Returns false for a start that 9.3.1.2 forbids.
  bool OrcCabacStart(std::span<const uint8_t> data) {
    next_ = data.data();
    limit_ = next_ + data.size() + kSlack;
    range_ = Word{510} << kUnitShift;
    value_ = LoadMarked() << (kHalf - 1);
    return value_ < range_;
  }

  [[gnu::always_inline]] int OrcCabacDecodeDecision(OrcCabacModel& model) {
    const uint64_t lpsOnTop = model.bits << (range_ >> (kBits - 6) & 24) & OrcCabacModel::kFirstRange;
    const Word lps = static_cast<Word>(lpsOnTop >> (64 - kBits)), mps = range_ - lps;
    const Word isLps = value_ >= mps;
    value_ -= mps & -isLps;
    range_ = __builtin_expect_with_probability(isLps, 1, 0.5) ? lps : mps;
    const size_t state = static_cast<uint8_t>(model.bits);
    model = kTransitions[2 * state + isLps];
    Renormalise();
    return static_cast<int>((state ^ isLps) & 1);
  }

  [[gnu::always_inline]] int OrcCabacDecodeBypass() {
    const Word half = range_ >> 1;
    const Word bin = value_ >= half;
    value_ = (value_ - (half & -bin)) << 1;
    RefillIfNeeded();
    return static_cast<int>(bin);
  }

  // The magnitude with the sign that a bypass bin gives it.
  [[gnu::always_inline]] int Signed(int magnitude) {
    const int negative = OrcCabacDecodeBypass();
    return (magnitude ^ -negative) + negative;
  }

  [[gnu::always_inline]] bool OrcCabacDecodeTerminate() {
    range_ -= Word{2} << kUnitShift;
    if (value_ >= range_) return true;
    Renormalise();
    return false;
  }

  // The suffix of UEGk (9.3.2.3). One that is longer than any value allows leaves the engine overrun.
  [[gnu::always_inline]] int OrcCabacDecodeExpGolombBypass(int k) {
    constexpr int kLongest = 24;
    int value = 0;
    for (; OrcCabacDecodeBypass(); value += 1 << k++) {
      if (k == kLongest) {
        next_ = limit_;
        return 0;
      }
    }
    while (k-- > 0) value += OrcCabacDecodeBypass() << k;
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
  using HalfWord = std::conditional_t<sizeof(Word) == 8, uint32_t, uint16_t>;
  static constexpr int kBits = 8 * sizeof(Word);
  static constexpr int kHalf = kBits / 2;
  static constexpr int kUnitShift = kBits - 9;

  // Loading stops this far beyond the end, which is further than a sound slice ever loads.
  static constexpr int kSlack = kOverread - sizeof(uint32_t);

  // By 2 * state + whether the bin was the less probable one.
  static constexpr std::array<OrcCabacModel, 256> kTransitions = [] {
    std::array<OrcCabacModel, 256> table = {};
    for (int i = 0; i < 256; ++i) table[i] = OrcCabacModel::Of(kOrcCabacNextState[i & 1][i >> 1]);
    return table;
  }();

  // Half a word of data and the mark after it.
  [[gnu::always_inline]] Word LoadMarked() {
    const Word bits = __builtin_bswap32(LoadUnaligned<uint32_t>(next_)) >> (32 - kHalf);
    next_ = std::min(next_ + kHalf / 8, limit_);
    return 2 * bits + 1;
  }

  [[gnu::always_inline]] void RefillIfNeeded() {
    if (static_cast<HalfWord>(value_) == 0) [[unlikely]]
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
