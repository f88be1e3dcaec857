#include "orcane/decoder/macroblock/motion_compensation.h"

#include "orcane/common/prefetch.h"

namespace orcane {
namespace {

// What the six-tap filter reads before and after a block.
constexpr int kTapsBefore = 2;
constexpr int kTapsAfter = 3;

// How far prefetching looks to the right: in samples of a reference, and in macroblocks of the motion store.
constexpr int kReferenceLookahead = 48;
constexpr int kMotionLookahead = 6;

constexpr int kImplicitLogWD = 5;
constexpr int kEqualWeight = 1 << kImplicitLogWD;

// The kernels that copy and average whole macroblock columns.
constexpr int kWidest = OrcWidthIndex(kMbSize);
constexpr int kFullSample = 0;

constexpr int LumaFraction(OrcMv mv) { return 4 * (mv.y & 3) + (mv.x & 3); }

bool Contains(int width, int height, OrcRect area) {
  return ((area.x | area.y | (width - area.width - area.x) | (height - area.height - area.y)) >= 0);
}

// Where the chroma of a partition is predicted from: the block in bytes and rows, and the fraction.
struct ChromaSource {
  OrcRect area;
  int fraction;

  ChromaSource(OrcRect luma, OrcMv mv, int offsetY)
      : area{luma.x + 2 * (mv.x >> 3), luma.y / 2 + ((mv.y + offsetY) >> 3), luma.width, luma.height / 2},
        fraction(8 * ((mv.y + offsetY) & 7) + (mv.x & 7)) {}
};

// The weights for the even and the odd bytes of luma (components 0 and 0) or of chroma (1 and 2).
OrcSampleWeights ExplicitWeights(const OrcRefWeights& first, const OrcRefWeights& second, bool chroma, int logWD) {
  const int even = chroma, odd = 2 * chroma;
  const auto offset = [&](int c) { return static_cast<int16_t>((first.offset[c] + second.offset[c] + 1) >> 1); };
  return {{{first.weight[even], first.weight[odd]}, {second.weight[even], second.weight[odd]}},
          {offset(even), offset(odd)},
          logWD};
}

// The samples of `reference` at the place of `at` in `picture`: a slice's references have its picture's strides.
Block<const uint8_t> AtSamePlace(const uint8_t* reference, Block<const uint8_t> picture, Block<const uint8_t> at) {
  return {reference + (at.data - picture.data), picture.stride};
}

}  // namespace

// Where the taps leave the picture, they read a copy of what they need, with the picture's edges repeated: the
// reference sample positions of H.264 8.4.2.2.1, clamped.
template <int kSampleBytes>
Block<const uint8_t> OrcMotionCompensation::FetchNearEdge(Block<const uint8_t> plane, int width, int height,
                                                          OrcRect needed) {
  if (Contains(width, height, needed)) return plane.At(needed.x, needed.y);
  const Block<uint8_t> edge = {edge_, kEdgeStride};
  OrcFetchClamped<kSampleBytes>(edge, plane, width, height, needed);
  return edge;
}

// Away from the edges, the taps of every fraction are read in place. Near them, a filter reads only along the
// directions in which the vector has a fraction.
template <bool kTapsInside>
[[gnu::always_inline]] inline Block<const uint8_t> OrcMotionCompensation::OrcMcDecLumaRefAddr(
    const OrcPlaneView& picture, const OrcSliceView::Reference& reference, OrcMv mv, OrcRect area) {
  const Block<const uint8_t> plane = {reference.luma, picture.luma.stride};
  const int x = area.x + (mv.x >> 2), y = area.y + (mv.y >> 2);
  if constexpr (kTapsInside) {
    return plane.At(x, y);
  } else {
    const int filtersX = (mv.x & 3) != 0, filtersY = (mv.y & 3) != 0;
    const OrcRect needed = {x - kTapsBefore * filtersX, y - kTapsBefore * filtersY,
                            area.width + (kTapsBefore + kTapsAfter) * filtersX,
                            area.height + (kTapsBefore + kTapsAfter) * filtersY};
    return FetchNearEdge<1>(plane, picture.width, picture.height, needed)
        .At(kTapsBefore * filtersX, kTapsBefore * filtersY);
  }
}

// The bilinear filter reads the next pair and the next row only at a fraction. Where all the luma taps lie inside
// the picture, so does everything that chroma needs.
template <bool kLumaTapsInside>
[[gnu::always_inline]] inline Block<const uint8_t> OrcMotionCompensation::OrcMcDecChromaRefAddr(
    const OrcPlaneView& picture, const OrcSliceView::Reference& reference, OrcRect area, int fraction) {
  const Block<const uint8_t> plane = {reference.chroma, picture.chroma.stride};
  if constexpr (kLumaTapsInside) {
    return plane.At(area.x, area.y);
  } else {
    const int filters = fraction != 0;
    return FetchNearEdge<2>(plane, picture.width, picture.height / 2,
                            {area.x, area.y, area.width + 2 * filters, area.height + filters});
  }
}

template <bool kLumaTapsInside>
[[gnu::always_inline]] inline void OrcMotionCompensation::OrcMcDecChromaBlock(const OrcPlaneView& picture,
                                                                              const OrcSliceView::Reference& reference,
                                                                              OrcMv mv, OrcRect area,
                                                                              Block<uint8_t> dst) {
  const ChromaSource chroma(area, mv, reference.chromaOffsetY);
  kernels_.OrcMcDecChromaBilin[OrcWidthIndex(area.width)](
      dst, OrcMcDecChromaRefAddr<kLumaTapsInside>(picture, reference, chroma.area, chroma.fraction), chroma.area.height,
      chroma.fraction);
}

template <bool kTapsInside>
[[gnu::always_inline]] inline void OrcMotionCompensation::InterpolateFrom(const OrcPlaneView& picture,
                                                                          const OrcSliceView::Reference& reference,
                                                                          OrcMv mv, OrcRect area,
                                                                          const OrcMcDest& dst) {
  kernels_.OrcMcDecLuma[OrcWidthIndex(area.width)][LumaFraction(mv)](
      dst.luma, OrcMcDecLumaRefAddr<kTapsInside>(picture, reference, mv, area), area.height);
  if (!slice_.input.lumaOnly) OrcMcDecChromaBlock<kTapsInside>(picture, reference, mv, area, dst.chroma);
}

// Out of the way of the usual case.
[[gnu::noinline]] void OrcMotionCompensation::InterpolateNearEdge(const OrcPlaneView& picture,
                                                                  const OrcSliceView::Reference& reference, OrcMv mv,
                                                                  OrcRect area, const OrcMcDest& dst) {
  InterpolateFrom<false>(picture, reference, mv, area, dst);
}

// One test of the luma taps decides for both planes whether the reference is read in place.
[[gnu::always_inline]] inline void OrcMotionCompensation::Interpolate(const OrcSliceView& view,
                                                                      const OrcSliceView::Reference& reference,
                                                                      OrcMv mv, OrcRect area, const OrcMcDest& dst) {
  const OrcPlaneView& picture = view.picture;
  const OrcRect taps = {area.x + (mv.x >> 2) - kTapsBefore, area.y + (mv.y >> 2) - kTapsBefore,
                        area.width + kTapsBefore + kTapsAfter, area.height + kTapsBefore + kTapsAfter};
  if (!Contains(picture.width, picture.height, taps)) [[unlikely]]
    return InterpolateNearEdge(picture, reference, mv, area, dst);
  InterpolateFrom<true>(picture, reference, mv, area, dst);
}

// The inferred weights change nothing.
inline void OrcMotionCompensation::WeightOneList(const OrcRefWeights& weights, OrcRect area,
                                                 const OrcMcDest& dst) const {
  const OrcPredWeightSyntax& table = slice_.input.header->weights;
  const OrcInterKernels::Weight weigh = kernels_.OrcMcDecWeightUniChroma[OrcWidthIndex(area.width)];
  if (weights.luma_weight_flag)
    weigh(dst.luma, dst.luma, area.height, ExplicitWeights(weights, weights, false, table.luma_log2_weight_denom));
  if (weights.chroma_weight_flag && !slice_.input.lumaOnly)
    weigh(dst.chroma, dst.chroma, area.height / 2,
          ExplicitWeights(weights, weights, true, table.chroma_log2_weight_denom));
}

void OrcMotionCompensation::WeightTwoLists(const OrcRefWeights& first, const OrcRefWeights& second, OrcRect area,
                                           const OrcMcDest& dst) {
  const OrcPredWeightSyntax& table = slice_.input.header->weights;
  const OrcInterKernels::Weight weigh = kernels_.OrcMcDecWeightBiChroma[OrcWidthIndex(area.width)];
  weigh(dst.luma, SecondPrediction().luma, area.height,
        ExplicitWeights(first, second, false, table.luma_log2_weight_denom));
  if (!slice_.input.lumaOnly)
    weigh(dst.chroma, SecondPrediction().chroma, area.height / 2,
          ExplicitWeights(first, second, true, table.chroma_log2_weight_denom));
}

// Default and implicit prediction from two lists.
inline void OrcMotionCompensation::Blend(int weight1, OrcRect area, const OrcMcDest& dst) {
  const int width = OrcWidthIndex(area.width);
  const OrcMcDest second = SecondPrediction();
  if (weight1 == kEqualWeight) {
    kernels_.OrcMcDecReconBi[width](dst.luma, second.luma, area.height);
    if (!slice_.input.lumaOnly) kernels_.OrcMcDecReconBi[width](dst.chroma, second.chroma, area.height / 2);
    return;
  }
  const auto w0 = static_cast<int16_t>(2 * kEqualWeight - weight1), w1 = static_cast<int16_t>(weight1);
  const OrcSampleWeights weights = {{{w0, w0}, {w1, w1}}, {0, 0}, kImplicitLogWD};
  kernels_.OrcMcDecWeightBiChroma[width](dst.luma, second.luma, area.height, weights);
  if (!slice_.input.lumaOnly)
    kernels_.OrcMcDecWeightBiChroma[width](dst.chroma, second.chroma, area.height / 2, weights);
}

// Both fields of a reference frame have that frame's explicit weights.
[[gnu::always_inline]] inline void OrcMotionCompensation::PredictPartition(const OrcSliceView& view,
                                                                           const OrcPartMotion& motion,
                                                                           OrcPartition part, OrcRect area,
                                                                           bool fieldMb) {
  const int quadrant = OrcQuadrantAt(part.x, part.y), block = 4 * part.y + part.x;
  const int refIdx[2] = {motion.refIdx[0][quadrant], motion.refIdx[1][quadrant]};
  const OrcMcDest dst = {view.picture.luma.At(area.x, area.y), view.picture.chroma.At(area.x, area.y >> 1)};
  const auto weightsOf = [&](int list) -> const OrcRefWeights& {
    return slice_.input.header->weights.refs[list][refIdx[list] >> fieldMb];
  };

  const int first = refIdx[0] < 0;
  Interpolate(view, view.planes[first][refIdx[first]], motion.mv[first][block], area, dst);
  if ((refIdx[0] | refIdx[1]) < 0) {
    if (slice_.weighting == OrcWeighting::kExplicit) WeightOneList(weightsOf(first), area, dst);
    return;
  }
  Interpolate(view, view.planes[1][refIdx[1]], motion.mv[1][block], area, SecondPrediction());
  if (slice_.weighting == OrcWeighting::kExplicit) return WeightTwoLists(weightsOf(0), weightsOf(1), area, dst);
  Blend(slice_.weighting == OrcWeighting::kImplicit ? view.implicitWeights[refIdx[0]][refIdx[1]] : kEqualWeight, area,
        dst);
}

void OrcMotionCompensation::OrcMcDecMb(const OrcRowMbRecord& mb, const OrcSliceView& view) {
  const OrcPartMotion& motion = slice_.motion(mb.mbX, mb.mbY);
  const int x = 16 * mb.mbX, y = 16 * OrcRowInView(mb);
  if (motion.layout == kOrcLayout16x16) return PredictPartition(view, motion, kOrcWholeMb, {x, y, 16, 16}, mb.fieldMb);
  for (const OrcPartition part : OrcPartShapeMap[motion.layout])
    PredictPartition(view, motion, part, {x + 4 * part.x, y + 4 * part.y, 4 * part.width, 4 * part.height}, mb.fieldMb);
}

// Nothing here can fail: runs are made only in frame pictures (OrcSliceContext::copyRuns), each is one or more
// macroblocks of one row, a slice's references have the size and strides of its picture, and a skipped macroblock
// predicts from at least one list (8.4.1.1, 8.4.1.2).
void OrcMotionCompensation::OrcDecCopyRefBlock(const OrcCopyRun& run, const OrcSliceView& view) const {
  if (run.refIdx[0] >= 0 && run.refIdx[1] >= 0) return OrcDecCopyRefBlockTwo(run, view);
  OrcDecCopyRefBlockOne(run, view, run.refIdx[0] < 0);
}

// `rows` copies, or for the second list of a bi-predicted run averages into what the first left.
void OrcMotionCompensation::OrcDecCopyRefBlockOne(const OrcCopyRun& run, const OrcSliceView& view, int list,
                                                  RowCopier rows) const {
  const OrcPlaneView& picture = view.picture;
  const OrcPlaneView at = picture.Macroblock(run.first, run.mbY);
  const OrcSliceView::Reference& reference = view.planes[list][run.refIdx[list]];
  const int width = kMbSize * run.count;
  (this->*rows)(at.luma, AtSamePlace(reference.luma, picture.luma, at.luma), width, kMbSize);
  if (!slice_.input.lumaOnly)
    (this->*rows)(at.chroma, AtSamePlace(reference.chroma, picture.chroma, at.chroma), width, kMbSize / 2);
}

void OrcMotionCompensation::OrcDecCopyRefBlockTwo(const OrcCopyRun& run, const OrcSliceView& view) const {
  OrcDecCopyRefBlockOne(run, view, 0);
  OrcDecCopyRefBlockOne(run, view, 1, &OrcMotionCompensation::OrcDecAverageRows);
}

void OrcMotionCompensation::OrcDecCopyRows(Block<uint8_t> dst, Block<const uint8_t> src, int width, int rows) const {
  const OrcInterKernels::Luma copy = kernels_.OrcMcDecLuma[kWidest][kFullSample];
  for (int x = 0; x < width; x += kMbSize) copy(dst.At(x, 0), src.At(x, 0), rows);
}

void OrcMotionCompensation::OrcDecAverageRows(Block<uint8_t> dst, Block<const uint8_t> other, int width,
                                              int rows) const {
  const OrcInterKernels::Average average = kernels_.OrcMcDecReconBi[kWidest];
  for (int x = 0; x < width; x += kMbSize) average(dst.At(x, 0), other.At(x, 0), rows);
}

// A cache line serves four macroblocks, so each asks for a quarter of the rows.
void OrcMotionCompensation::Prefetch(const OrcRowMbRecord& mb) const {
  const OrcSliceView& view = slice_.View(mb.fieldMb, mb.mbY);
  const OrcPartMotion& motion = slice_.motion(mb.mbX, mb.mbY);
  const ptrdiff_t stride = view.picture.luma.stride;
  const int quarter = mb.mbX & 3;
  OrcPrefetch(&motion, kMotionLookahead * sizeof motion, sizeof motion);
  for (int list = 0; list < 2; ++list) {
    const int refIdx = motion.refIdx[list][0];
    if (refIdx < 0) continue;
    const OrcMv mv = motion.mv[list][0];
    const ptrdiff_t x = 16 * mb.mbX + (mv.x >> 2) + kReferenceLookahead, y = 16 * OrcRowInView(mb) + (mv.y >> 2);
    const OrcSliceView::Reference& reference = view.planes[list][refIdx];
    for (int i = 0; i < 4; ++i) OrcPrefetch(reference.luma, (y + kTapsAfter + 4 * quarter + i) * stride + x);
    for (int i = 0; i < 2; ++i) OrcPrefetch(reference.chroma, (y / 2 + 1 + 2 * quarter + i) * stride + x);
  }
}

}  // namespace orcane
