/*
 * Builds candidate macroblocks step by step and makes the chosen one part of the picture. A
 * candidate carries its motion, its samples and its syntax: prediction fills the samples, coding
 * the residual turns them into the reconstruction in place, and the syntax steps record what the
 * writer will send. The QP is settled last, because whether a delta is sent depends on the class
 * and levels found before it. Trials write to the candidate alone; only the commit touches the
 * picture, the neighbour records and the analysis map, on which the macroblocks after it depend.
 */
#include "orcane/encoder/decision/trial.h"

#include <type_traits>

#include "orcane/common/mv_prediction.h"
#include "orcane/encoder/bitstream/mb_writer.h"
#include "orcane/encoder/motion/mb_residual.h"

namespace orcane {
namespace {

// A macroblock without mb_qp_delta keeps the QP of the one before it. The delta wraps (H.264 7.4.5), so any QP is
// within its reach.
void SetQp(const OrcMbEncContext& ctx, OrcMbSyntax& coded, int qp) {
  // With a highest QP of 51 the delta is kept within -26 to 25. From 10 to 40 the difference of 30
  // becomes -22, and from 45 to 5 the difference of -40 becomes 12.
  constexpr int kQpCount = kOrcMaxQp + 1;
  // This reads the syntax as it stands, so the class and all levels, chroma included, must be set
  // before the call.
  if (!coded.HasQpDelta()) qp = ctx.previousQp;
  int delta = qp - ctx.previousQp;
  if (delta < -kQpCount / 2) delta += kQpCount;
  if (delta >= kQpCount / 2) delta -= kQpCount;
  coded.qp = static_cast<uint8_t>(qp);
  coded.mb_qp_delta = static_cast<int8_t>(delta);
}

// A monochrome picture's chroma plane is left as it is, and adds nothing to any distortion.
void KeepChroma(const OrcMbEncContext& ctx, OrcMbCandidate& candidate) {
  std::ranges::copy(ctx.mb.source.chroma, candidate.pixels.chroma);
}

void EncodeChroma(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, const OrcQuantSettings& quant) {
  OrcChromaLevels& levels = candidate.coded.chroma;
  if (ctx.settings->monochrome) {
    // Candidates are used again for other macroblocks, so what an earlier trial left here has to
    // be cleared.
    levels.pattern = levels.coded = 0;
    KeepChroma(ctx, candidate);
    return;
  }
  OrcXformChromaEncode(ctx.mb.source, candidate.pixels, quant, levels);
}

// Room for a job per partition, left as it is: most motion has one partition, and a clear of room for all of them
// takes as long as the prediction of a small one. An assignment to an element begins its life.
union PartJobs {
  PartJobs() {}
  OrcMcPartJob at[std::extent_v<decltype(OrcPartShape::parts)>];
};

// One partition with a vector out of range is enough to reject the whole motion.
bool WithinLimit(const OrcPartMotion& motion, int limit) {
  const OrcMvRange range = OrcMvRange::Around(limit);
  return std::ranges::all_of(OrcPartShapeMap[motion.layout], [&](OrcPartition part) {
    const OrcMePartMotion own = OrcMePartMotion::At(motion, part);
    return range.Contains(own.mv[0]) && range.Contains(own.mv[1]);
  });
}

// The position in the table is the value of sub_mb_type. A pair that the table lacks would give
// the table's size, so callers must pass a split and direction that exist for the slice type.
uint8_t SubMbType(bool isB, OrcSplit split, OrcPredDir direction) {
  const auto types = isB ? std::span<const OrcSubMbTypeInfo>(kOrcBSubMbTypes) : kOrcPSubMbTypes;
  const auto matches = [&](const OrcSubMbTypeInfo& type) { return type.split == split && type.predDir == direction; };
  return static_cast<uint8_t>(std::ranges::find_if(types, matches) - types.begin());
}

uint8_t MbType(bool isB, const OrcPartMotion& motion) {
  if (isB) {
    // Quadrant 0 lies in the first partition and quadrant 3 in the second, whether the macroblock
    // is split into 16x8 or 8x16. In a 16x16 layout both fall into the same one.
    const OrcPredDir first = OrcMePartMotion::At(motion, OrcQuadrant(0)).Direction();
    const OrcPredDir last = OrcMePartMotion::At(motion, OrcQuadrant(3)).Direction();
    return static_cast<uint8_t>(OrcMeBMbType(motion.layout, first, last));
  }
  if (OrcHasQuadrants(motion.layout)) return kOrcP8x8;
  return motion.layout == kOrcLayout16x16 ? kOrcP16x16 : motion.layout == kOrcLayout16x8 ? kOrcP16x8 : kOrcP8x16;
}

// Writes a partition's reference indices and the differences of its vectors from their predictors. `index` is
// mbPartIdx and `subIndex` subMbPartIdx.
void OrcMbStoreMvd(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, OrcPartition part, int index, int subIndex) {
  const OrcMePartMotion own = OrcMePartMotion::At(candidate.motion, part);
  for (int list = 0; list < 2; ++list) {
    // The entries of an unused list keep their old content. That does no harm, as the type comes
    // from the same motion and tells that they are not sent.
    if (!own.Uses(list)) continue;
    // The predictor may depend on earlier partitions of the same macroblock, so the candidate's
    // motion must be final by now.
    const OrcMv predictor = OrcMvpPredictPartition(ctx.mb, candidate.motion, list, part, own.refIdx[list]);
    candidate.coded.refIdx[list][index] = static_cast<uint8_t>(own.refIdx[list]);
    candidate.coded.mvd[list][index][subIndex] = own.mv[list] - predictor;
  }
}

void QuadrantSyntax(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, unsigned directQuadrants) {
  const OrcPartMotion& motion = candidate.motion;
  // Counted for each quadrant on its own, since subMbPartIdx starts from 0 in each.
  std::array<int, 4> subIndex{};
  for (const OrcPartition part : OrcPartShapeMap[motion.layout]) {
    const int quadrant = OrcQuadrantAt(part.x, part.y);
    // Bit n stands for quadrant n, so a mask of 4 marks quadrant 2 alone. A decoder derives the
    // motion of such a quadrant itself, so neither indices nor differences are stored.
    if (directQuadrants >> quadrant & 1) {
      candidate.coded.subMbType[quadrant] = SubMbType(true, kOrcSplitNone, kOrcPredDirect);
      continue;
    }
    // The layout holds two bits for each quadrant: that of quadrant 2 is found by a shift of 4.
    const auto split = static_cast<OrcSplit>(motion.layout >> 2 * quadrant & 3);
    // Written again for each part of a split quadrant, so all its parts must share one direction.
    candidate.coded.subMbType[quadrant] = SubMbType(ctx.IsB(), split, OrcMePartMotion::At(motion, part).Direction());
    OrcMbStoreMvd(ctx, candidate, part, quadrant, subIndex[quadrant]++);
  }
}

// The committed reconstruction goes into the picture, where the macroblocks after it predict from it.
void OrcMdStoreMbRecon(const OrcMbEncContext& ctx, const OrcMbPixels& recon) {
  OrcMbStorePixels(OrcMdPlaceInPicture(ctx), recon);
}

// Only what prediction asks of a neighbour is kept here; the writer has its own contexts.
void StoreRecord(OrcMbEncContext& ctx, const OrcMbCandidate& candidate) {
  const OrcMbSyntax& coded = candidate.coded;
  OrcPartMotion motion;
  // The candidate of an intra macroblock may still hold the motion of an earlier use, so a fresh
  // one is committed instead.
  if (!coded.IsIntra()) {
    motion = candidate.motion;
    // Done on a copy, because the candidate's own indices belong to the syntax that is still to be
    // written.
    OrcMvRefIdxToPicId(ctx.references, motion);
  }

  // Starting from the current record keeps the fields that are not set below.
  OrcMbRecord record = *ctx.mb.mbCurr;
  record.mbClass = coded.mbClass;
  record.mbTypeInClass = coded.mbTypeInClass;
  // The syntax lists the modes in coding order, while the record holds them by their cell, where
  // neighbours look them up.
  if (coded.IsIntraNxN()) {
    for (int block = 0; block < 16; ++block)
      record.intraModes[kOrcLumaCells[block]] = static_cast<int8_t>(coded.intraModes[block]);
  }
  OrcMbCommitRecord(ctx.mb, record, motion, ctx.slice.picture->motion.Frame());
}

}  // namespace

// The order of the tests is their priority: an intra slice or the general setting comes first,
// then a slice of skips, and only then the refresh. A macroblock due for refresh is therefore not
// forced to intra in a slice that only skips.
OrcMdTrialPlan OrcMdPlanTrials(const OrcMbEncContext& ctx) {
  const OrcMdSlice& slice = ctx.slice;
  if (ctx.sliceType == kSliceI || ctx.settings->noInter) return {.tryIntra = true};
  if (slice.skipOnly) return {.tryInter = true, .skipOnly = true};
  const bool forced = !ctx.IsB() && (slice.forcedIntra[0] == ctx.mb.address || slice.forcedIntra[1] == ctx.mb.address);
  if (forced || slice.noInter) return {.tryIntra = true, .forcedIntra = forced};
  return {.tryIntra = ctx.InterTools().intra, .tryInter = true};
}

int OrcMdGuardedQp(const OrcMbEncContext& ctx, int qp) {
  const OrcMdSlice& slice = ctx.slice;
  // The counter is only compared, and no other data is read on the strength of it, so a relaxed
  // load is enough.
  const bool overspent = slice.bitsSpent && slice.bitsSpent->load(std::memory_order_relaxed) > slice.bitLimit;
  // A QP of 20 becomes 40, while one of 30 stops at the highest QP.
  return overspent ? std::min(2 * qp, kOrcMaxQp) : qp;
}

// P_Skip always has a motion. In a B slice `motion` may already be filled when temporal vectors
// turn out to be too long, so the result must be tested before it is used.
bool OrcMvpDeriveMb(const OrcMbEncContext& ctx, OrcPartMotion& motion) {
  if (!ctx.IsB()) {
    OrcMbSetupPSkipPart(ctx.mb, motion);
    return true;
  }
  if (!ctx.directPredictor.OrcMvpDirectVectors(ctx.mb, motion)) return false;
  // Only scaling can take a vector beyond those that were searched.
  return ctx.slice.header->direct_spatial_mv_pred_flag ||
         WithinLimit(motion, OrcMeMvLimit(ctx.settings->maxVerticalMv));
}

bool OrcMdSkipInsideBand(const OrcMbEncContext& ctx, const OrcPartMotion& motion) {
  // Only the first list 0 vector is looked at, which is all there is to the motion of P_Skip.
  return !ctx.slice.band || ctx.slice.band->Allows(ctx.mb.mbY, motion.mv[0][0]);
}

void OrcMdPredictInter(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, bool lumaReady) {
  if (ctx.settings->monochrome) {
    if (!lumaReady) OrcMdPredictInterLuma(ctx, candidate);
    return KeepChroma(ctx, candidate);
  }
  const OrcPartShape& parts = OrcPartShapeMap[candidate.motion.layout];
  PartJobs jobs;
  for (int i = 0; i < parts.partCount; ++i)
    jobs.at[i] = ctx.search.Job(parts.parts[i], OrcMePartMotion::At(candidate.motion, parts.parts[i]));
  // Only the first `partCount` jobs have been given a value, so the span must not reach further.
  const std::span<const OrcMcPartJob> all(jobs.at, parts.partCount);
  if (lumaReady) return OrcMcEncMb(ctx.mb.Origin(), all, candidate.pixels, true);
  // A residual, where the candidate has one, is coded from the prediction afterwards.
  OrcMcEncMbAddResidual(ctx.quant.simd, ctx.mb.Origin(), all, nullptr, nullptr, candidate.pixels);
}

// If the test succeeds, OrcMdPredictInter with `lumaReady` completes the candidate without forming
// the luma again.
void OrcMdPredictInterLuma(const OrcMbEncContext& ctx, OrcMbCandidate& candidate) {
  for (const OrcPartition part : OrcPartShapeMap[candidate.motion.layout])
    OrcMcPartitionLuma(ctx.mb.Origin(), ctx.search.Job(part, OrcMePartMotion::At(candidate.motion, part)),
                       candidate.pixels);
}

void OrcMdSkipSyntax(const OrcMbEncContext& ctx, OrcMbCandidate& candidate) {
  OrcMbSyntax& coded = candidate.coded;
  coded.mbClass = ctx.IsB() ? OrcMbClass::kBSkip : OrcMbClass::kPSkip;
  coded.mbTypeInClass = 0;
  coded.transform_size_8x8_flag = false;
  // Cleared because the candidate may hold the levels of an earlier trial.
  coded.luma.coded = coded.luma.pattern = 0;
  coded.chroma.coded = coded.chroma.pattern = 0;
  // Passing the previous QP makes the delta 0 in either branch of SetQp.
  SetQp(ctx, coded, ctx.previousQp);
}

// Neither indices nor vector differences are set, as a decoder derives them. The patterns and the
// QP are still open until OrcMdReconInter.
void OrcMdDirectSyntax(OrcMbCandidate& candidate) {
  candidate.coded.mbClass = OrcMbClass::kB;
  candidate.coded.mbTypeInClass = kOrcBDirect16x16;
}

void OrcMdInterSyntax(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, unsigned directQuadrants) {
  candidate.coded.mbClass = ctx.IsB() ? OrcMbClass::kB : OrcMbClass::kP;
  candidate.coded.mbTypeInClass = MbType(ctx.IsB(), candidate.motion);
  // `directQuadrants` matters only here, since larger partitions cannot be direct one by one.
  if (OrcHasQuadrants(candidate.motion.layout)) return QuadrantSyntax(ctx, candidate, directQuadrants);
  int index = 0;
  for (const OrcPartition part : OrcPartShapeMap[candidate.motion.layout])
    OrcMbStoreMvd(ctx, candidate, part, index++, 0);
}

// The prediction in `pixels` is overwritten by the reconstruction, so trying the other transform
// needs a new prediction first.
void OrcMdReconInter(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, int qp, bool transform8x8) {
  OrcMbSyntax& coded = candidate.coded;
  const OrcQuantSettings quant = OrcMdQuant(ctx, qp);
  const auto encodeLuma = transform8x8 ? OrcXformQuantRecon8x8Mb : OrcXformInterLuma4x4;
  const int pattern = encodeLuma(ctx.mb.source, candidate.pixels, quant, coded.luma);
  // Without luma levels the flag is not sent, and the deblocking filter must take it for 0.
  coded.transform_size_8x8_flag = transform8x8 && pattern != 0;
  EncodeChroma(ctx, candidate, quant);
  // Must follow both encodings. With a QP of 30 after one of 28 and no levels left, the macroblock
  // is recorded with 28 and a delta of 0.
  SetQp(ctx, coded, qp);
}

// The result points into the context and the picture, so it serves the current macroblock only.
OrcIntraSite OrcMdIntraSite(const OrcMbEncContext& ctx) {
  const OrcPlaneView place = OrcMdPlaceInPicture(ctx);
  return {&ctx.mb.source, place.luma, place.chroma, &ctx.mb, ctx.slice.pps->constrained_intra_pred_flag};
}

void OrcMdIntraChromaEncode(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, int mode, int qp) {
  candidate.coded.intra_chroma_pred_mode = static_cast<uint8_t>(mode);
  EncodeChroma(ctx, candidate, OrcMdQuant(ctx, qp));
}

void OrcMdIntra16x16Encode(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, int mode, int qp) {
  OrcXformIntra16x16Encode(ctx.mb.source, candidate.pixels, OrcMdQuant(ctx, qp), candidate.coded.luma);
  // An Intra_16x16 type combines the mode with the luma and chroma patterns, so it can be set only
  // after both have been coded.
  OrcMbSetI16Type(candidate.coded, mode);
  SetQp(ctx, candidate.coded, qp);
}

void OrcMdIntraModeSyntax(const OrcMbEncContext& ctx, OrcMbCandidate& candidate, const OrcIntraNxN& luma,
                          bool transform8x8, int qp) {
  OrcMbSyntax& coded = candidate.coded;
  // Only the luma is replaced; the chroma coded earlier stays in the candidate.
  std::ranges::copy(luma.pixels.luma, candidate.pixels.luma);
  coded.mbClass = OrcMbClass::kIntra;
  coded.mbTypeInClass = kOrcINxN;
  coded.transform_size_8x8_flag = transform8x8;
  coded.intraModes = luma.modes;
  // Each mode is sent relative to its predicted one, so the two arrays must come from the same
  // trial.
  coded.predictedIntraModes = luma.predictedModes;
  coded.luma = luma.levels;
  SetQp(ctx, coded, qp);
}

OrcMdCost OrcMdCostCompute(const OrcMeKernels& kernels, double lambda, uint32_t bits, const OrcMbPixels& a,
                           const OrcMbPixels& b) {
  // Fits 32 bits: the 256 luma and 128 chroma samples reach at most 384 * 255 * 255 = 24969600.
  const uint32_t distortion =
      OrcMdSsd16Rows(kernels, a.luma, b.luma, 16) + OrcMdSsd16Rows(kernels, a.chroma, b.chroma, 8);
  return OrcMdCostOf(bits, distortion, lambda);
}

uint32_t OrcMdMbBits(const OrcMbEncContext& ctx, const OrcMbCandidate& candidate) {
  return ctx.slice.writer->CountBits(candidate.coded);
}

// The returned syntax lives in the candidate, which must stay untouched until the macroblock has
// been written.
const OrcMbSyntax& OrcMdCommitCandidate(OrcMbEncContext& ctx, const OrcMbCandidate& candidate,
                                        const OrcMdCost& intraCost, const OrcMdCost& interCost) {
  OrcMdStoreMbRecon(ctx, candidate.pixels);
  StoreRecord(ctx, candidate);
  OrcMbFlagRecordSet(ctx.slice.picture->mbAnalysisMap.flags[ctx.mb.address], candidate.coded.mbClass,
                     candidate.coded.mbTypeInClass, intraCost, interCost);
  return candidate.coded;
}

}  // namespace orcane
