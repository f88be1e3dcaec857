// The tests by which both decision paths spare themselves intra trials.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "orcane/encoder/decision/mb_encoder.h"

namespace orcane {

inline std::span<const uint32_t> OrcMdBlockVariances(const OrcMbEncContext& ctx) {
  return ctx.slice.picture->preMbStats.blkVar8x8_.span().subspan(4 * ctx.mb.address, 4);
}

inline bool OrcMdMbFlatBlocks(const OrcMbEncContext& ctx) { return std::ranges::max(OrcMdBlockVariances(ctx)) < 4; }

// Whether two macroblocks have nearly the same vector into the first reference of a list.
inline bool OrcMdMovesAlike(const OrcMePartMotion& own, const OrcMePartMotion& other, int list) {
  constexpr int kMaxDistance = 16;  // Quarter samples.
  return own.refIdx[list] == 0 && other.refIdx[list] == 0 &&
         std::abs(own.mv[list].x - other.mv[list].x) < kMaxDistance &&
         std::abs(own.mv[list].y - other.mv[list].y) < kMaxDistance;
}

inline bool OrcMdMatchesAlike(int64_t ownDistortion, int64_t otherDistortion) {
  constexpr int64_t kMaxPercent = 45;
  return 100 * std::abs(otherDistortion - ownDistortion) < kMaxPercent * (ownDistortion + 1);
}

// False when an inter neighbour is so much like the macroblock that intra prediction is unlikely to win.
// `motionOf(address)` gives a macroblock's 16x16 motion as an OrcMePartMotion, `distortionOf(address, list)` what it
// leaves.
template <class MotionOf, class DistortionOf>
[[gnu::always_inline]] inline bool OrcMdIntraNeeded(const OrcMbEncContext& ctx, const MotionOf& motionOf,
                                                    const DistortionOf& distortionOf) {
  const OrcMeMb& mb = ctx.mb;
  const OrcMePartMotion own = motionOf(mb.address);
  const auto alike = [&](const OrcMbRecord* neighbour, int address) {
    if (!neighbour->IsAvailable() || neighbour->IsIntra()) return false;
    const OrcMePartMotion other = motionOf(address);
    for (int list = 0; list < 2; ++list) {
      if (OrcMdMovesAlike(own, other, list) &&
          OrcMdMatchesAlike(distortionOf(mb.address, list), distortionOf(address, list)))
        return true;
    }
    return false;
  };
  const int above = mb.address - ctx.search.mbWidth;
  return !(alike(mb.mbA, mb.address - 1) || alike(mb.mbB, above) || alike(mb.mbC, above + 1) ||
           alike(mb.mbD, above - 1));
}

// The same, except that a macroblock with a nearly flat 8x8 block always tries intra.
template <class MotionOf, class DistortionOf>
[[gnu::always_inline]] inline bool OrcMdIntraNeededBlocks(const OrcMbEncContext& ctx, const MotionOf& motionOf,
                                                          const DistortionOf& distortionOf) {
  constexpr uint32_t kFlatBlockVariance = 3;
  if (std::ranges::min(OrcMdBlockVariances(ctx)) < kFlatBlockVariance) return true;
  return OrcMdIntraNeeded(ctx, motionOf, distortionOf);
}

// Whether intra is to be tried, by the test that the settings' intraCheckMode chooses.
template <class MotionOf, class DistortionOf>
[[gnu::always_inline]] inline bool OrcMdIntraCheck(const OrcMbEncContext& ctx, const MotionOf& motionOf,
                                                   const DistortionOf& distortionOf) {
  constexpr uint8_t kByNeighbours = 2;
  constexpr uint8_t kByNeighboursUnlessFlat = 3;
  switch (ctx.settings->intraCheckMode) {
    case kByNeighbours:
      return OrcMdIntraNeeded(ctx, motionOf, distortionOf);
    case kByNeighboursUnlessFlat:
      return OrcMdIntraNeededBlocks(ctx, motionOf, distortionOf);
    default:
      return true;
  }
}

}  // namespace orcane
