/*
 * Predicts partitions from one or two references into a macroblock's work buffers. Luma and chroma
 * share PredictPartition, which predicts from the first list that is present, adds the second if
 * there is one, and applies weights where they change anything. Luma comes from the tiles once
 * they are built and from the planes until then, so callers need not know which exists.
 */
#include "orcane/encoder/motion/inter_prediction.h"

#include "orcane/common/dsp/inter_prediction.h"
#include "orcane/encoder/distortion/me_kernels.h"
#include "orcane/encoder/motion/halfpel_tiles.h"

namespace orcane {
namespace {

// H.264 8.4.2.2.2: the luma vector counts eighths of a chroma sample.
void OrcMcChroma(const OrcMcReference& reference, OrcMv mv, OrcPoint mb, OrcMcBlockRect rect, uint8_t* out) {
  const OrcRefPlanes& ref = *reference.planes;
  // The offset touches only the vertical component, and must be added before the vector is split
  // into whole and fractional parts.
  const int mvY = mv.y + reference.chromaMvOffset;
  const OrcPoint at = OrcMcClampChromaPosition(
      ref.picture, {((mb.x + rect.x) >> 1) + (mv.x >> 3), ((mb.y + rect.y) >> 1) + (mvY >> 3)});
  // Cb and Cr alternate, so column at.x starts at byte 2 * at.x. The fraction index runs from 0 to
  // 63: a vector of (13, 10) moves by (1, 1) and leaves (5, 2), index 21.
  OrcInterKernelsFor(ref.simd).OrcMcDecChromaBilin[OrcWidthIndex(rect.width)](
      MbBlock(out), ref.picture.chroma.At(2 * at.x, at.y), rect.height >> 1, 8 * (mvY & 7) + (mv.x & 7));
}

// What differs between predicting a partition's luma and its chroma. The components are those of a row's even and
// odd bytes.
struct Luma {
  static constexpr int kComponents[2] = {0, 0};
  static constexpr int kRowShift = 0;

  static void Predict(const OrcMcReference& reference, OrcMv mv, OrcPoint mb, OrcMcBlockRect rect, uint8_t* out) {
    OrcMcLumaBlock(*reference.planes, mv, mb, rect, out);
  }
};

// Chroma has half the rows, but a row has as many bytes as in luma because two components share
// it. Widths in bytes therefore serve both planes unchanged.
struct Chroma {
  static constexpr int kComponents[2] = {1, 2};
  static constexpr int kRowShift = 1;

  static void Predict(const OrcMcReference& reference, OrcMv mv, OrcPoint mb, OrcMcBlockRect rect, uint8_t* out) {
    OrcMcChroma(reference, mv, mb, rect, out);
  }
};

template <class Plane>
bool IsWeighted(const OrcMcReference& reference) {
  // Explicit weights that are all neutral are skipped.
  return reference.weighted && !(reference.weights[Plane::kComponents[0]].IsNeutral() &&
                                 reference.weights[Plane::kComponents[1]].IsNeutral());
}

// For prediction from one list, both arguments are its reference.
template <class Plane>
OrcSampleWeights WeightsOf(const OrcMcReference& first, const OrcMcReference& second) {
  // Both lists share one logWD, taken from the first reference that is weighted, so at least one
  // of them must be. An unweighted partner gets the neutral weight at that scale, such as 32 for a
  // logWD of 5.
  OrcSampleWeights weights;
  weights.logWD = (first.weighted ? first : second).weights[Plane::kComponents[0]].logWd;
  const OrcMcWeight neutral = {weights.logWD, 1 << weights.logWD, 0};
  for (int byte = 0; byte < 2; ++byte) {
    const OrcMcWeight& a = first.weighted ? first.weights[Plane::kComponents[byte]] : neutral;
    const OrcMcWeight& b = second.weighted ? second.weights[Plane::kComponents[byte]] : neutral;
    weights.weight[0][byte] = static_cast<int16_t>(a.weight);
    weights.weight[1][byte] = static_cast<int16_t>(b.weight);
    // Offsets are averaged with rounding up: 3 and 4 give 4. With the same reference passed twice,
    // (2 * offset + 1) >> 1 returns the offset itself, which is why one list needs no separate
    // path.
    weights.offset[byte] = static_cast<int16_t>((a.offset + b.offset + 1) >> 1);
  }
  return weights;
}

template <class Plane>
void PredictPartition(OrcPoint mb, const OrcMcPartJob& job, uint8_t* out) {
  // At least one of the two references must be set, since the chosen one is dereferenced at once.
  const int list = job.reference[0] ? 0 : 1;
  const OrcMcReference& first = *job.reference[list];
  Plane::Predict(first, job.mv[list], mb, job.rect, out);

  const OrcInterKernels& kernels = OrcInterKernelsFor(first.planes->simd);
  const Block<uint8_t> block = MbBlock(out);
  const int width = OrcWidthIndex(job.rect.width);
  const int rows = job.rect.height >> Plane::kRowShift;
  if (list == 1 || !job.reference[1]) {
    // Weighting works in place: `block` is both source and destination.
    if (IsWeighted<Plane>(first))
      kernels.OrcMcDecWeightUniChroma[width](block, block, rows, WeightsOf<Plane>(first, first));
    return;
  }

  const OrcMcReference& second = *job.reference[1];
  alignas(16) uint8_t other[kMbSize * kMbPixelsPitch];
  Plane::Predict(second, job.mv[1], mb, job.rect, other);
  // One weighted reference is enough to take this path; WeightsOf fills in the other.
  if (IsWeighted<Plane>(first) || IsWeighted<Plane>(second)) {
    kernels.OrcMcDecWeightBiChroma[width](block, MbBlock(other), rows, WeightsOf<Plane>(first, second));
  } else {
    kernels.OrcMcDecReconBi[width](block, MbBlock(other), rows);
  }
}

}  // namespace

void OrcMcPartitionLuma(OrcPoint mb, const OrcMcPartJob& job, OrcMbPixels& out) {
  PredictPartition<Luma>(mb, job, out.luma + job.rect.y * kMbPixelsPitch + job.rect.x);
}

// Only y is halved. A partition at (8, 8) starts at row 4, byte 8, which is the fifth Cb and Cr
// pair.
void OrcMcPartitionChroma(OrcPoint mb, const OrcMcPartJob& job, OrcMbPixels& out) {
  PredictPartition<Chroma>(mb, job, out.chroma + (job.rect.y >> 1) * kMbPixelsPitch + job.rect.x);
}

// With lumaReady the caller vouches that out.luma already holds the prediction for these jobs, and
// only chroma is added.
void OrcMcEncMb(OrcPoint mb, std::span<const OrcMcPartJob> jobs, OrcMbPixels& out, bool lumaReady) {
  for (const OrcMcPartJob& job : jobs) {
    if (!lumaReady) OrcMcPartitionLuma(mb, job, out);
    OrcMcPartitionChroma(mb, job, out);
  }
}

void OrcMcLumaBlock(const OrcRefPlanes& ref, OrcMv mv, OrcPoint mb, OrcMcBlockRect rect, uint8_t* out) {
  // The acquire load keeps the reads of the tiles from being moved ahead of the check, so another
  // thread may be building them meanwhile.
  if (ref.tiles.built.load(std::memory_order_acquire)) return OrcMcQpelLuma(ref, mv, mb, rect, out);
  const OrcMeBlockShapeKernels& shape = OrcMeKernelsFor(ref.simd).shape[OrcMeShapeOf(rect.width, rect.height)];
  shape.predict(out, OrcMcPlanePair(ref, {mb.x + rect.x, mb.y + rect.y}, mv));
}

// `out` is the block's own first sample: unlike in OrcMcPartitionLuma, the rectangle's position is
// not added. Rows are still kMbPixelsPitch apart.
void OrcMcBiPredBlock(OrcPoint mb, const OrcMcPartJob& job, uint8_t* out) { PredictPartition<Luma>(mb, job, out); }

}  // namespace orcane
