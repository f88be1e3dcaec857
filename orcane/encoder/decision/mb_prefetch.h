// Asks for the memory that the next macroblocks will read. All of it is forced inline, because GCC drops the call of a
// function that does nothing but prefetch.
#pragma once

#include "orcane/common/prefetch.h"
#include "orcane/encoder/decision/trial.h"

namespace orcane {

// A macroblock reads 16 bytes from each of well over a hundred rows, more streams than a processor follows by itself.
// Four macroblocks share a cache line, so each asks for a quarter of the lines that the next four will need.
[[gnu::always_inline]] inline void OrcMdPrefetchPlane(Block<const uint8_t> mb, int mbX, int rows) {
  constexpr int kAhead = 5 * kMbSize;
  const int quarter = rows / 4;
  for (int y = 0; y < quarter; ++y) OrcPrefetch(mb.data, ((mbX & 3) * quarter + y) * mb.stride + kAhead);
}

// The macroblocks ahead are taken to move like the one to the left.
[[gnu::always_inline]] inline void OrcMdPrefetchReference(const OrcMbEncContext& ctx, int list) {
  const OrcRefPlanes& planes = *ctx.search.references[list][0].mc.planes;
  const OrcMv mv = ctx.mb.mbA->motion->mv[list][0];
  const OrcPoint origin = ctx.mb.Origin();
  const OrcPoint at = OrcMcClampPosition(planes.picture, {origin.x + (mv.x >> 2), origin.y + (mv.y >> 2)});
  const OrcSubpelView luma = planes.luma.At(at.x, at.y);
  for (const uint8_t* plane : luma.plane) OrcMdPrefetchPlane({plane, luma.stride}, ctx.mb.mbX, 16);
  OrcMdPrefetchPlane(planes.picture.chroma.At(at.x, at.y >> 1), ctx.mb.mbX, 8);
}

// The maps with an entry for each macroblock, which were last touched long ago or by another thread.
[[gnu::always_inline]] inline void OrcMdPrefetchMaps(const OrcMbEncContext& ctx) {
  const OrcEncoderPicture& picture = *ctx.slice.picture;
  const int ahead = std::min(ctx.mb.address + 4, picture.mbAnalysisMap.mbCount - 1);
  __builtin_prefetch(&picture.mbAnalysisMap.flags[ahead]);
  __builtin_prefetch(&picture.mbTexture.quarterTexture_[ahead]);
  __builtin_prefetch(&picture.preMbStats.blkVar8x8_[4 * ahead]);
  __builtin_prefetch(&picture.fastMotion[ahead]);
  const OrcPartMotion& motion = picture.motion.Frame().data[ahead];
  __builtin_prefetch(&motion);
  for (const auto& vectors : motion.mv) __builtin_prefetch(&vectors[8]);
  for (int list = 0; list < 2 && ctx.search.refCount[list] > 0; ++list)
    __builtin_prefetch(&ctx.search.references[list][0].fastMotion[ahead]);
  if (ctx.IsB()) __builtin_prefetch(&ctx.slice.refs->Picture(1, 0)->motion.Frame().data[ahead]);
}

[[gnu::always_inline]] inline void OrcMdPrefetchAhead(const OrcMbEncContext& ctx) {
  const OrcPlaneView place = OrcMdPlaceInPicture(ctx);
  OrcMdPrefetchMaps(ctx);
  OrcMdPrefetchPlane(place.luma, ctx.mb.mbX, 16);
  OrcMdPrefetchPlane(place.chroma, ctx.mb.mbX, 8);
  for (int list = 0; list < 2 && ctx.search.refCount[list] > 0; ++list) OrcMdPrefetchReference(ctx, list);
}

}  // namespace orcane
