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

// Whether two macroblocks move alike in one list, and match their references about as well.
inline bool OrcMdMovesAlike(const OrcMbFastMotion& own, const OrcMbFastMotion& other, int list) {
  constexpr int kMaxDistance = 16;  // Quarter samples.
  constexpr int64_t kMaxPercent = 45;
  if (own.ref[list] != 0 || other.ref[list] != 0) return false;
  if (std::abs(own.mv[list].x - other.mv[list].x) >= kMaxDistance) return false;
  if (std::abs(own.mv[list].y - other.mv[list].y) >= kMaxDistance) return false;
  const int64_t distortion = own.dist[list];
  return 100 * std::abs(other.dist[list] - distortion) < kMaxPercent * (distortion + 1);
}

// False when an inter neighbour is so much like the macroblock that intra prediction is unlikely to win. `motionOf`
// gives the 16x16 motion of an address as an OrcMbFastMotion, of which the first `listCount` lists are compared.
template <class MotionOf>
bool OrcMdIntraNeeded(const OrcMbEncContext& ctx, int listCount, const MotionOf& motionOf) {
  constexpr uint8_t kByNeighbours = 2;
  constexpr uint8_t kByNeighboursUnlessFlat = 3;
  const uint8_t mode = ctx.settings->intraCheckMode;
  if (mode != kByNeighbours && mode != kByNeighboursUnlessFlat) return true;
  if (mode == kByNeighboursUnlessFlat && std::ranges::min(OrcMdBlockVariances(ctx)) < 3) return true;

  const OrcMeMb& mb = ctx.mb;
  const OrcMbFastMotion& own = motionOf(mb.address);
  const auto alike = [&](const OrcMbRecord* neighbour, int address) {
    if (!neighbour->IsAvailable() || neighbour->IsIntra()) return false;
    const OrcMbFastMotion& other = motionOf(address);
    return OrcMdMovesAlike(own, other, 0) || (listCount > 1 && OrcMdMovesAlike(own, other, 1));
  };
  const int above = mb.address - ctx.search.mbWidth;
  return !(alike(mb.mbA, mb.address - 1) || alike(mb.mbB, above) || alike(mb.mbC, above + 1) ||
           alike(mb.mbD, above - 1));
}

}  // namespace orcane
