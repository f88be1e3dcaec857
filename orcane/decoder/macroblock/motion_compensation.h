// The inter prediction of a macroblock (H.264 8.4.2), written straight into the picture.

#pragma once

#include "orcane/common/dsp/inter_prediction.h"
#include "orcane/decoder/macroblock/row_record.h"
#include "orcane/decoder/macroblock/slice_context.h"

namespace orcane {

// Both planes from one position on.
struct OrcMcDest {
  Block<uint8_t> luma;
  Block<uint8_t> chroma;
};

// The row of a macroblock in its view of the picture.
inline int OrcRowInView(const OrcRowMbRecord& mb) { return mb.mbY >> mb.fieldMb; }

// kCopy macroblocks side by side in a row that have the same reference indices.
struct OrcCopyRun {
  int8_t refIdx[2];  // by list, kOrcRefUnused for a list that it does not use
  int mbY;
  int first;  // the column of the first macroblock
  int count;

  // Whether `mb`, whose motion is `motion`, continues the run.
  bool Takes(const OrcRowMbRecord& mb, const OrcPartMotion& motion) const {
    return mb.prediction == OrcMbPrediction::kCopy && mb.mbX == first + count && motion.refIdx[0][0] == refIdx[0] &&
           motion.refIdx[1][0] == refIdx[1];
  }
};

// A vector may point anywhere: the references need no border, apart from readable memory at the ends of their rows.
class OrcMotionCompensation {
 public:
  OrcMotionCompensation(const OrcSliceContext& slice, OrcSimd level)
      : slice_(slice), kernels_(OrcInterKernelsFor(level)) {}

  void OrcMcDecMb(const OrcRowMbRecord& mb, const OrcSliceView& view);

  // The prediction of a run, which is all of its reconstruction: the rectangle at the same place in the reference of
  // the list that it uses, or the rounded mean of the two (H.264 8.4.2.3.1). `view` is the frame view of a frame.
  void OrcDecCopyRefBlock(const OrcCopyRun& run, const OrcSliceView& view) const;

  // A hint for a macroblock that will soon be predicted.
  void Prefetch(const OrcRowMbRecord& mb) const;

 private:
  void PredictPartition(const OrcSliceView& view, const OrcPartMotion& motion, OrcPartition part, OrcRect area,
                        bool fieldMb);
  void Interpolate(const OrcSliceView& view, const OrcSliceView::Reference& reference, OrcMv mv, OrcRect area,
                   const OrcMcDest& dst);

  // Both planes of a partition, with the reference read in place (kTapsInside) or through FetchNearEdge.
  template <bool kTapsInside>
  void InterpolateFrom(const OrcPlaneView& picture, const OrcSliceView::Reference& reference, OrcMv mv, OrcRect area,
                       const OrcMcDest& dst);
  void InterpolateNearEdge(const OrcPlaneView& picture, const OrcSliceView::Reference& reference, OrcMv mv,
                           OrcRect area, const OrcMcDest& dst);

  // What the kernels read for `area` moved by the integer part of a vector: the reference itself, or where the taps
  // leave it, a copy in edge_ of what they read.
  template <bool kTapsInside>
  Block<const uint8_t> OrcMcDecLumaRefAddr(const OrcPlaneView& picture, const OrcSliceView::Reference& reference,
                                           OrcMv mv, OrcRect area);
  // `area` in bytes and chroma rows.
  template <bool kLumaTapsInside>
  Block<const uint8_t> OrcMcDecChromaRefAddr(const OrcPlaneView& picture, const OrcSliceView::Reference& reference,
                                             OrcRect area, int fraction);
  // The chroma of the block that a partition's luma `area` covers, at the eighth-sample position of `mv`.
  template <bool kLumaTapsInside>
  void OrcMcDecChromaBlock(const OrcPlaneView& picture, const OrcSliceView::Reference& reference, OrcMv mv,
                           OrcRect area, Block<uint8_t> dst);
  template <int kSampleBytes>
  Block<const uint8_t> FetchNearEdge(Block<const uint8_t> plane, int width, int height, OrcRect needed);

  // Both planes of a run from the reference of `list`, through `rows`.
  using RowCopier = void (OrcMotionCompensation::*)(Block<uint8_t> dst, Block<const uint8_t> src, int width,
                                                    int rows) const;
  void OrcDecCopyRefBlockOne(const OrcCopyRun& run, const OrcSliceView& view, int list,
                             RowCopier rows = &OrcMotionCompensation::OrcDecCopyRows) const;
  void OrcDecCopyRefBlockTwo(const OrcCopyRun& run, const OrcSliceView& view) const;
  // `width` bytes of `rows` rows, a macroblock's width at a time; `rows` is 8 or 16.
  void OrcDecCopyRows(Block<uint8_t> dst, Block<const uint8_t> src, int width, int rows) const;
  void OrcDecAverageRows(Block<uint8_t> dst, Block<const uint8_t> other, int width, int rows) const;  // rounded mean

  void WeightOneList(const OrcRefWeights& weights, OrcRect area, const OrcMcDest& dst) const;
  void WeightTwoLists(const OrcRefWeights& first, const OrcRefWeights& second, OrcRect area, const OrcMcDest& dst);
  void Blend(int weight1, OrcRect area, const OrcMcDest& dst);

  OrcMcDest SecondPrediction() { return {{secondLuma_, 16}, {secondChroma_, 16}}; }

  static constexpr int kEdgeStride = 32;

  const OrcSliceContext& slice_;
  const OrcInterKernels& kernels_;
  alignas(16) uint8_t secondLuma_[kOrcMbLumaSamples];
  alignas(16) uint8_t secondChroma_[kOrcMbChromaSamples];
  alignas(16) uint8_t edge_[kEdgeStride * (16 + 5)] = {};
};

}  // namespace orcane
