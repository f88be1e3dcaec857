// The arithmetic coder of H.264 9.3.4 as its flowcharts draw it: a bit at a time, with the outstanding bits of the
// standard. It checks the library's coder and writes the CABAC slices of the test streams.

#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "orcane/common/cabac_tables.h"

namespace kestrix::test {

// `PutBit` takes each bit written, as a bool.
template <class PutBit>
class CabacFlowchartCoder {
 public:
  explicit CabacFlowchartCoder(PutBit putBit) : putBit_(std::move(putBit)) {}

  template <class State>
  void Decision(State& state, bool bin) {
    const uint32_t lps = orcane::kOrcCabacRangeLps[state >> 1][range_ >> 6 & 3];
    const bool isLps = bin != (state & 1);
    range_ -= lps;
    if (isLps) low_ += std::exchange(range_, lps);
    state = static_cast<State>(orcane::kOrcCabacNextState[isLps][state]);
    Renormalise();
  }

  void Bypass(bool bin) {
    low_ = 2 * low_ + (bin ? range_ : 0);
    Settle(512);
  }

  // A bin of 1 ends the arithmetic code with the flush of 9.3.4.5, whose last bit is 1: at the end of a slice it is
  // rbsp_stop_one_bit.
  void Terminate(bool bin) {
    range_ -= 2;
    if (bin) low_ += std::exchange(range_, 2);
    Renormalise();
    if (!bin) return;
    Put(low_ >> 9 & 1);
    putBit_(low_ >> 8 & 1);
    putBit_(true);
  }

  // After the samples of an I_PCM macroblock (9.3.1.2).
  void Restart() { low_ = 0, range_ = 510, first_ = true, outstanding_ = 0; }

  uint32_t Low() const { return low_; }
  uint32_t Range() const { return range_; }

 private:
  void Renormalise() {
    for (; range_ < 256; range_ *= 2, low_ *= 2) Settle(256);
  }

  // One bit of the interval, at `quarter` and twice it: 0 below, 1 above, outstanding astride.
  void Settle(uint32_t quarter) {
    if (low_ < quarter) return Put(false);
    const bool decided = low_ >= 2 * quarter;
    low_ -= decided ? 2 * quarter : quarter;
    decided ? Put(true) : void(++outstanding_);
  }

  void Put(bool bit) {
    if (!std::exchange(first_, false)) putBit_(bit);
    for (; outstanding_ > 0; --outstanding_) putBit_(!bit);
  }

  PutBit putBit_;
  uint32_t low_ = 0, range_ = 510;
  size_t outstanding_ = 0;
  bool first_ = true;
};

}  // namespace kestrix::test
