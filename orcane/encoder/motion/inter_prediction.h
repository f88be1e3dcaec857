// Inter prediction for the encoder, from prepared references (see ref_planes.h) into work buffers. Any vector is safe.

#pragma once

#include <array>
#include <span>

#include "orcane/encoder/mb_pixels.h"
#include "orcane/encoder/motion/plane_pair.h"

namespace orcane {

// Explicit weighting of one colour component (H.264 8.4.2.3.2). An unweighted one has the weight 1 << logWd.
struct OrcMcWeight {
  int logWd = 0;
  int weight = 1;
  int offset = 0;

  bool IsNeutral() const { return weight == 1 << logWd && offset == 0; }
};

// An entry of a reference list as a slice predicts from it. Both lists of a slice share each component's logWd.
struct OrcMcReference {
  const OrcRefPlanes* planes = nullptr;
  int chromaMvOffset = 0;                // OrcMcChromaMvOffset in a field, else 0
  bool weighted = false;                 // the slice predicts with `weights`
  std::array<OrcMcWeight, 3> weights{};  // Y, Cb, Cr
};

// H.264 Table 8-10.
constexpr int OrcMcChromaMvOffset(bool currentIsBottom, bool referenceIsBottom) {
  return 2 * (currentIsBottom - referenceIsBottom);
}

// A partition inside its macroblock, in luma samples. Each size is 4, 8 or 16.
struct OrcMcBlockRect {
  int x = 0;
  int y = 0;
  int width = 16;
  int height = 16;
};

struct OrcMcPartJob {
  OrcMcBlockRect rect;
  std::array<const OrcMcReference*, 2> reference{};  // per list; null for a list that is not used
  std::array<OrcMv, 2> mv{};
};

// `mb` is always the luma position of the macroblock's top-left sample.

// Predict one partition at its place in `out`, from one reference or two.
void OrcMcPartitionLuma(OrcPoint mb, const OrcMcPartJob& job, OrcMbPixels& out);
void OrcMcPartitionChroma(OrcPoint mb, const OrcMcPartJob& job, OrcMbPixels& out);

// Predicts luma and chroma of all partitions. With `lumaReady` the caller already holds the luma in `out`.
void OrcMcEncMb(OrcPoint mb, std::span<const OrcMcPartJob> jobs, OrcMbPixels& out, bool lumaReady = false);

// For the searches: luma alone, written from `out` on in rows kMbPixelsPitch apart.

// One reference, without weights.
void OrcMcLumaBlock(const OrcRefPlanes& ref, OrcMv mv, OrcPoint mb, OrcMcBlockRect rect, uint8_t* out);
// The job's one or two references, with their weights.
void OrcMcBiPredBlock(OrcPoint mb, const OrcMcPartJob& job, uint8_t* out);

}  // namespace orcane
