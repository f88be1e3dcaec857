// The vector of every luma block of a VOP, and the prediction of a vector from them (ISO/IEC 14496-2 7.6.5).

#pragma once

#include <algorithm>
#include <vector>

#include "codecs/mpeg4/macroblock.h"

namespace kestrix::mpeg4 {

class MotionField {
 public:
  MotionField(int mbWidth, int mbHeight) : stride_(2 * mbWidth), vectors_(stride_ * 2 * mbHeight) {}

  void SetBlock(const MbPosition& position, int block, MotionVector vector) {
    vectors_[IndexOf(position, block)] = vector;
  }

  // Intra and not-coded macroblocks count as having the zero vector.
  void SetMacroblock(const MbPosition& position, MotionVector vector) {
    for (int block = 0; block < kLumaBlocks; ++block) SetBlock(position, block, vector);
  }

  // The median of three neighbours, where a missing one counts as zero; but when two are missing, the third. A
  // macroblock with one vector is predicted as its block 0.
  MotionVector MPEG4Core_PredictMV(const MbPosition& position, int block) const {
    constexpr int kThirdColumn[kLumaBlocks] = {2, 1, 1, -1};
    const bool inner = block >= 2;
    const bool hasLeft = block % 2 || position.HasLeft();
    const bool hasAbove = inner || position.HasAbove();
    const bool hasThird = inner || position.HasAboveRight();

    const MotionVector* own = &vectors_[IndexOf(position, block)];
    const MotionVector left = hasLeft ? own[-1] : MotionVector{};
    const MotionVector above = hasAbove ? own[-stride_] : MotionVector{};
    const MotionVector third = hasThird ? own[kThirdColumn[block] - stride_] : MotionVector{};
    if (hasLeft + hasAbove + hasThird == 1) return hasLeft ? left : hasAbove ? above : third;
    return {Median(left.x, above.x, third.x), Median(left.y, above.y, third.y)};
  }

 private:
  static int16_t Median(int a, int b, int c) {
    return static_cast<int16_t>(std::max(std::min(a, b), std::min(std::max(a, b), c)));
  }

  int IndexOf(const MbPosition& position, int block) const {
    return (2 * position.mbY + block / 2) * stride_ + 2 * position.mbX + block % 2;
  }

  int stride_;
  std::vector<MotionVector> vectors_;
};

}  // namespace kestrix::mpeg4
