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
inline bool OrcMdMovesAlike(const OrcPartMotion& own, const OrcPartMotion& other, int list) {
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
// `motionOf(address)` gives a macroblock's 16x16 motion as an OrcPartMotion, `distortionOf(address, list)` what it
// leaves.
template <class MotionOf, class DistortionOf>
bool OrcMdIntraNeeded(const OrcMbEncContext& ctx, const MotionOf& motionOf, const DistortionOf& distortionOf) {
  constexpr uint8_t kByNeighbours = 2;
  constexpr uint8_t kByNeighboursUnlessFlat = 3;
  const uint8_t mode = ctx.settings->intraCheckMode;
  if (mode != kByNeighbours && mode != kByNeighboursUnlessFlat) return true;
  if (mode == kByNeighboursUnlessFlat && std::ranges::min(OrcMdBlockVariances(ctx)) < 3) return true;

  const OrcMeMb& mb = ctx.mb;
  const OrcPartMotion own = motionOf(mb.address);
  const auto alike = [&](const OrcMbRecord* neighbour, int address) {
    if (!neighbour->IsAvailable() || neighbour->IsIntra()) return false;
    const OrcPartMotion other = motionOf(address);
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

}  // namespace orcane
