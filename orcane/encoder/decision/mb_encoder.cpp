#include "orcane/encoder/decision/mb_encoder.h"

#include "orcane/encoder/decision/fast_path.h"
#include "orcane/encoder/decision/rd_path.h"
#include "orcane/encoder/decision/trial.h"

namespace orcane {
namespace {

constexpr int kFirstHighProfile = 100;

OrcMeReference ReferenceOf(const OrcMdSlice& slice, int list, int refIdx) {
  const OrcSliceHeader& header = *slice.header;
  const OrcEncoderPicture& picture = *slice.refs->Picture(list, refIdx);
  const OrcRefWeights& weights = header.weights.refs[list][refIdx];
  const auto weightOf = [&](int component, bool given) -> OrcMcWeight {
    const int logWd = component == 0 ? header.weights.luma_log2_weight_denom : header.weights.chroma_log2_weight_denom;
    if (!given) return {logWd, 1 << logWd, 0};
    return {logWd, weights.weight[component], weights.offset[component]};
  };

  OrcMeReference reference{.poc = picture.poc, .fastMotion = picture.fastMotion.data()};
  reference.mc.planes = &picture.refPlanes;
  if (header.field_pic_flag)
    reference.mc.chromaMvOffset = OrcMcChromaMvOffset(header.bottom_field_flag, picture.contents == kBottomField);
  reference.mc.weighted = slice.weighted;
  reference.mc.weights = {weightOf(0, weights.luma_weight_flag), weightOf(1, weights.chroma_weight_flag),
                          weightOf(2, weights.chroma_weight_flag)};
  // A header that has no weights at all leaves them zero.
  reference.searchWeight = weightOf(0, weights.luma_weight_flag || weights.weight[0] != 0);
  return reference;
}

void DescribeForSearch(OrcMeSlice& search, const OrcMdSlice& slice) {
  OrcEncoderPicture& picture = *slice.picture;
  search.isB = slice.header->Type() == kSliceB;
  search.firstMb = slice.header->first_mb_in_slice;
  search.mbWidth = picture.planes.MbWidth();
  search.mbHeight = picture.planes.MbHeight();
  search.poc = picture.poc;
  search.fastMotion = picture.fastMotion.data();
  search.qpModulation = &picture.qpModulation;
  search.band = slice.band;
  for (int list = 0; list < 2; ++list) {
    search.refCount[list] = slice.header->ActiveRefs(list);
    for (int refIdx = 0; refIdx < search.refCount[list]; ++refIdx)
      search.references[list][refIdx] = ReferenceOf(slice, list, refIdx);
  }
}

// These are forced inline because GCC drops the call of a function that does nothing but prefetch.

// A macroblock reads 16 bytes from each of well over a hundred rows, more streams than a processor follows by itself.
// Four macroblocks share a cache line, so each asks for a quarter of the lines that the next four will need.
[[gnu::always_inline]] inline void PrefetchPlane(Block<const uint8_t> mb, int mbX, int rows) {
  constexpr int kAhead = 4 * kMbSize;
  const int quarter = rows / 4;
  for (int y = 0; y < quarter; ++y) __builtin_prefetch(&mb(kAhead + kMbSize, (mbX & 3) * quarter + y));
}

// The macroblocks ahead are taken to move like the one to the left.
[[gnu::always_inline]] inline void PrefetchReference(const OrcMbEncContext& ctx, int list) {
  const OrcRefPlanes& planes = *ctx.search.references[list][0].mc.planes;
  const OrcMv mv = ctx.mb.mbA->motion->mv[list][0];
  const OrcPoint origin = ctx.mb.Origin();
  const OrcPoint at = OrcMcClampPosition(planes.picture, {origin.x + (mv.x >> 2), origin.y + (mv.y >> 2)});
  const OrcSubpelView luma = planes.luma.At(at.x, at.y);
  for (const uint8_t* plane : luma.plane) PrefetchPlane({plane, luma.stride}, ctx.mb.mbX, 16);
  PrefetchPlane(planes.picture.chroma.At(at.x, at.y >> 1), ctx.mb.mbX, 8);
}

// The maps with an entry for each macroblock, which were last touched long ago or by another thread.
[[gnu::always_inline]] inline void PrefetchMaps(const OrcMbEncContext& ctx) {
  const OrcEncoderPicture& picture = *ctx.slice.picture;
  const int ahead = std::min(ctx.mb.address + 4, picture.mbAnalysisMap.mbCount - 1);
  __builtin_prefetch(&picture.mbAnalysisMap.flags[ahead]);
  __builtin_prefetch(&picture.mbTexture.quarterTexture_[ahead]);
  __builtin_prefetch(&picture.preMbStats.blkVar8x8_[4 * ahead]);
  __builtin_prefetch(&picture.fastMotion[ahead]);
  const OrcMbMotion& motion = picture.motion.Frame().data[ahead];
  __builtin_prefetch(&motion);
  for (const auto& vectors : motion.mv) __builtin_prefetch(&vectors[8]);
  for (int list = 0; list < 2 && ctx.search.refCount[list] > 0; ++list)
    __builtin_prefetch(&ctx.search.references[list][0].fastMotion[ahead]);
  if (ctx.IsB()) __builtin_prefetch(&ctx.slice.refs->Picture(1, 0)->motion.Frame().data[ahead]);
}

void OrcMdMbBegin(OrcMbEncContext& ctx, int address, int previousQp) {
  const int mbY = address / ctx.search.mbWidth;
  ctx.rows.SetNeighbours(ctx.mb, address - mbY * ctx.search.mbWidth, mbY);
  ctx.mb.address = address;
  ctx.previousQp = previousQp;
  const OrcPlaneView place = OrcMdPlaceInPicture(ctx);
  OrcMbLoadPixels(place, ctx.mb.source);

  PrefetchMaps(ctx);
  PrefetchPlane(place.luma, ctx.mb.mbX, 16);
  PrefetchPlane(place.chroma, ctx.mb.mbX, 8);
  for (int list = 0; list < 2 && ctx.search.refCount[list] > 0; ++list) PrefetchReference(ctx, list);
}

}  // namespace

OrcMbEncContext::OrcMbEncContext() = default;
OrcMbEncContext::~OrcMbEncContext() = default;

OrcStatus OrcMdThreadInit(OrcMbEncContext& ctx, const OrcEncoderSettings& settings) {
  ORC_TRY(OrcMdSettleTools(settings, ctx.tools));
  ctx.settings = &settings;
  ctx.quant.simd = OrcSimdLevel();
  ctx.kernels = &OrcMeKernelsFor(ctx.quant.simd);
  if (!settings.fastMbPath) ORC_TRY(OrcMdRdThreadInit(ctx));
  const int mbWidth = DivideRoundingUp<int>(settings.width, kMbSize);
  ORC_TRY(ctx.skippedSources.Allocate(2 * mbWidth));
  return ctx.rows.Allocate(mbWidth);
}

OrcStatus OrcMdSliceInit(OrcMbEncContext& ctx, const OrcMdSlice& slice) {
  const OrcSliceHeader& header = *slice.header;
  ctx.slice = slice;
  ctx.sliceType = header.Type();
  ctx.counters = {};
  ctx.rows.StartSlice(header.first_mb_in_slice);

  ctx.quant.intraSlice = ctx.sliceType == kSliceI;
  ctx.quant.fieldScan = header.field_pic_flag;
  ctx.quant.scalingLists = slice.sps->seq_scaling_matrix_present_flag;
  ctx.quant.limitLevels = !slice.pps->entropy_coding_mode_flag && slice.sps->profile_idc < kFirstHighProfile;

  DescribeForSearch(ctx.search, slice);
  if (ctx.sliceType == kSliceI) return OrcOk;
  ctx.references = OrcDecMapRefLists({slice.picture, slice.picture->contents}, *slice.refs);
  if (ctx.IsB())
    ctx.directPredictor.StartSlice(ctx.references, header.direct_spatial_mv_pred_flag,
                                   slice.sps->direct_8x8_inference_flag);
  if (ctx.rd) return OrcMdRdSliceInit(ctx);
  OrcMeFastSliceSetup(ctx.fastSearch, *ctx.settings, ctx.search, *ctx.kernels);
  return OrcOk;
}

const OrcCodedMb& OrcMdEncodeMb(OrcMbEncContext& ctx, int address, int qp, int previousQp) {
  OrcMdMbBegin(ctx, address, previousQp);
  return ctx.rd ? OrcMdEncodeMbRd(ctx, qp) : OrcMdEncodeMbFast(ctx, qp);
}

}  // namespace orcane
