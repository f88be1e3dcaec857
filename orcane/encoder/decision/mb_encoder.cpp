/*
 * Prepares a macroblock encoding context and sends each macroblock down one of two decision paths.
 * One of the two thread initialisers comes first, then OrcMdSliceInit for each slice, then
 * OrcMdEncodeMb for its macroblocks. Every stage leaves its results in the context, where the next
 * one finds them. Whether `ctx.rd` is set selects the path, both when a slice is set up and when a
 * macroblock is coded.
 */
#include "orcane/encoder/decision/mb_encoder.h"

#include "orcane/encoder/decision/fast_path.h"
#include "orcane/encoder/decision/mb_prefetch.h"
#include "orcane/encoder/decision/rd_path.h"
#include "orcane/encoder/decision/trial.h"

namespace orcane {
namespace {

// The result points into the reference picture, which therefore has to outlive the slice's
// searches.
OrcMeReference ReferenceOf(const OrcMdSlice& slice, int list, int refIdx) {
  const OrcSliceHeader& header = *slice.header;
  const OrcEncoderPicture& picture = *slice.refs->Picture(list, refIdx);
  const OrcRefWeights& weights = header.weights.refs[list][refIdx];
  const auto weightOf = [&](int component, bool given) -> OrcMcWeight {
    const int logWd = component == 0 ? header.weights.luma_log2_weight_denom : header.weights.chroma_log2_weight_denom;
    // The neutral weight: with logWd 5 it is 32 / 32 and no offset, so samples keep their value.
    if (!given) return {logWd, 1 << logWd, 0};
    return {logWd, weights.weight[component], weights.offset[component]};
  };

  OrcMeReference reference{.poc = picture.poc, .fastMotion = picture.fastMotion.data()};
  reference.mc.planes = &picture.refPlanes;
  // Fields of opposite parity have their chroma rows at different heights, so vertical chroma
  // vectors need a correction that depends on both parities.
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
    // Only the entries below refCount belong to this slice; the loop does not clear those above
    // it.
    search.refCount[list] = slice.header->ActiveRefs(list);
    for (int refIdx = 0; refIdx < search.refCount[list]; ++refIdx)
      search.references[list][refIdx] = ReferenceOf(slice, list, refIdx);
  }
}

// The samples that the searches and the trials measure against: the macroblock of the picture, before it is coded.
void OrcMeLoadSourceMb(OrcMbEncContext& ctx) { OrcMbLoadPixels(OrcMdPlaceInPicture(ctx), ctx.mb.source); }

void OrcMdMbBegin(OrcMbEncContext& ctx, int address, int previousQp) {
  // Addresses run in raster order: with 120 macroblocks to a row, address 250 is row 2, column 10.
  const int mbY = address / ctx.search.mbWidth;
  ctx.rows.OrcMbSetNeighbours(ctx.mb, address - mbY * ctx.search.mbWidth, mbY);
  ctx.mb.address = address;
  ctx.previousQp = previousQp;
  // The place in the picture is found from the context alone, so the position is set before this.
  OrcMeLoadSourceMb(ctx);
  OrcMdPrefetchAhead(ctx);
}

// Rounds up so that a partly covered last column counts: a width of 1366 gives 86.
int MbWidthOf(const OrcEncoderSettings& settings) { return DivideRoundingUp<int>(settings.width, kMbSize); }

// What both paths need.
OrcStatus InitContext(OrcMbEncContext& ctx, const OrcEncoderSettings& settings) {
  ORC_TRY(OrcMdSettleTools(settings, ctx.tools));
  // Only the pointer is kept, so the settings must live as long as the context uses them.
  ctx.settings = &settings;
  ctx.quant.simd = settings.simd;
  ctx.kernels = &OrcMeKernelsFor(ctx.quant.simd);
  return ctx.rows.Allocate(MbWidthOf(settings));
}

}  // namespace

OrcMbEncContext::OrcMbEncContext() = default;
OrcMbEncContext::~OrcMbEncContext() = default;

OrcStatus OrcMdThreadInit(OrcMbEncContext& ctx, const OrcEncoderSettings& settings) {
  ORC_TRY(InitContext(ctx, settings));
  return OrcMdRdThreadInit(ctx);
}

// The fast path keeps the sources of the skipped macroblocks of two rows.
OrcStatus OrcMdThreadInitFast(OrcMbEncContext& ctx, const OrcEncoderSettings& settings) {
  ORC_TRY(InitContext(ctx, settings));
  return ctx.skippedSources.Allocate(2 * MbWidthOf(settings));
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
  // Below the High profile, CAVLC has no escape codes for the largest levels, so they are limited;
  // CABAC needs no such limit.
  ctx.quant.limitLevels = !slice.pps->entropy_coding_mode_flag && slice.sps->profile_idc < kProfileHigh;

  DescribeForSearch(ctx.search, slice);
  if (ctx.sliceType == kSliceI) return OrcOk;
  // Has to precede the direct predictor's start, which takes these references.
  ctx.references = OrcDecMapRefLists({slice.picture, slice.picture->contents}, *slice.refs);
  if (ctx.IsB())
    ctx.directPredictor.StartSlice(ctx.references, header.direct_spatial_mv_pred_flag,
                                   slice.sps->direct_8x8_inference_flag);
  if (ctx.rd) return OrcMdRdSliceInit(ctx);
  OrcMeFastSliceSetup(ctx.fastSearch, *ctx.settings, ctx.search, *ctx.kernels);
  return OrcOk;
}

const OrcMbSyntax& OrcMdEncodeMb(OrcMbEncContext& ctx, int address, int qp, int previousQp) {
  OrcMdMbBegin(ctx, address, previousQp);
  return ctx.rd ? OrcMdEncodeMbRd(ctx, qp) : OrcMdEncodeMbFast(ctx, qp);
}

}  // namespace orcane
