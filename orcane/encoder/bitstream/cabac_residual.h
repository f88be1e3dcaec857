// residual_block_cabac() (H.264 7.3.5.3.3 and 9.3.3.1.3) behind its coded_block_flag.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "orcane/encoder/bitstream/cabac_encoder.h"
#include "orcane/encoder/bitstream/level_mask.h"

namespace orcane {

// Codes the levels of one block in two passes over a mask of its nonzero positions: first a map
// that runs forward and tells where they are, then their magnitudes and signs from the last back
// to the first. The block category fixes the level count and the contexts at compile time. The map
// has to come first, since a decoder needs it to know how many levels follow.
template <OrcBlockCategory Category>
inline constexpr int kOrcLevelCount = kOrcBlockContexts[Category].maxNumCoeff;

template <OrcBlockCategory Category>
using OrcCategoryMask = OrcLevelMaskOf<kOrcLevelCount<Category>>;

template <OrcBlockCategory Category, class Output>
[[gnu::always_inline]] inline void OrcCabacEncodeSigMap(OrcCabacEncoder<Output>& encoder,
                                                        OrcCategoryMask<Category> mask, bool field) {
  constexpr bool kIs8x8 = Category == kOrcLuma8x8;
  const int significant = kOrcBlockContexts[Category].significant[field];
  const int last = kOrcBlockContexts[Category].last[field];
  const uint8_t* const significantInc = kOrcSignificantInc8x8[field];

  // A block that reaches its final position needs no flags there.
  for (int i = 0; i < kOrcLevelCount<Category> - 1; ++i, mask >>= 1) {
    // Positions of an 8x8 block share contexts through a table, while other blocks use the
    // position itself as the increment.
    const int ctxIdx = significant + (kIs8x8 ? significantInc[i] : i);
    if ((mask & 1) == 0) {
      OrcCabacEncode(encoder, ctxIdx, false);
      continue;
    }
    OrcCabacEncode(encoder, ctxIdx, true);
    // A mask of 1 means nothing is left above this position. The mask 101 gives significant 1,
    // last 0, then significant 0, then significant 1, last 1.
    OrcCabacEncode(encoder, last + (kIs8x8 ? kOrcLastInc8x8[i] : i), mask == 1);
    if (mask == 1) return;
  }
}

// coeff_abs_level_minus1 after its first bin, for a magnitude of 2 or more.
template <class Output>
[[gnu::always_inline]] inline void OrcCabacEncodeAbsLevelRest(OrcCabacEncoder<Output>& encoder, int ctxIdx,
                                                              uint32_t magnitude) {
  constexpr uint32_t kFirstEscaped = 15;
  // A magnitude of 4 gives 1, 1, 0 here. From 15 on there are 13 ones and no closing 0, and the
  // excess goes into the bypass suffix: 17 leaves 2.
  for (uint32_t i = 2; i < std::min(magnitude, kFirstEscaped); ++i) OrcCabacEncode(encoder, ctxIdx, true);
  if (magnitude < kFirstEscaped) {
    OrcCabacEncode(encoder, ctxIdx, false);
  } else {
    OrcCabacEncodeUegBypass(encoder, magnitude - kFirstEscaped, 0);
  }
}

template <OrcBlockCategory Category, class Output>
[[gnu::always_inline]] inline void OrcCabacEncodeLevels(OrcCabacEncoder<Output>& encoder,
                                                        OrcCategoryMask<Category> mask, const int16_t* levels) {
  constexpr int kBase = kOrcBlockContexts[Category].level;
  // ctxIdxInc of the first bin after a level of 1: it counts those up to 4, but stays 0 once a larger one has come.
  static constexpr uint8_t kIncAfterOne[5] = {0, 2, 3, 4, 4};
  // For the levels 1, 1, 3, 1 in coding order, the first bins use the increments 1, 2, 3 and 0.
  int firstInc = 1;
  int restInc = 5;
  // The test comes after the body, so an empty mask would fetch a level that does not exist.
  do {
    const int level = levels[OrcTakeLastLevel(mask)];
    const auto magnitude = static_cast<uint32_t>(std::abs(level));
    OrcCabacEncode(encoder, kBase + firstInc, magnitude > 1);
    firstInc = kIncAfterOne[firstInc];
    if (magnitude > 1) {
      OrcCabacEncodeAbsLevelRest(encoder, kBase + restInc, magnitude);
      firstInc = 0;
      // Larger levels have their own increments, which go from 5 up to 9 and stay there.
      restInc = std::min(restInc + 1, 9);
    }
    OrcCabacEncodeBypass(encoder, level < 0);
  } while (mask != 0);
}

// `mask` is the OrcLevelMask of the levels, and not empty.
template <OrcBlockCategory Category, class Output>
[[gnu::noinline]] void OrcCabacEncodeResidual(OrcCabacEncoder<Output>& out, OrcCategoryMask<Category> mask,
                                              const int16_t* levels, bool field) {
  OrcCabacEncoder<Output> encoder = out;
  OrcCabacEncodeSigMap<Category>(encoder, mask, field);
  OrcCabacEncodeLevels<Category>(encoder, mask, levels);
  // Range and output state lived in the local copy and must go back, or the next element would
  // start from the old interval. The context states were updated in place through the pointer.
  out = encoder;
}

}  // namespace orcane
