// The sub-sample data of a reference picture: made once per picture content, by whichever threads ask first, and then
// shared by all that search or predict from it.

#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <mutex>

#include "orcane/common/arithmetic.h"
#include "orcane/common/planes.h"
#include "orcane/os/cpu.h"
#include "orcane/os/memory.h"

namespace orcane {

// All four luma planes hold valid samples this far around the picture; chroma as many bytes and half as many rows.
inline constexpr int kRefBorder = kBorderBytes;

// A `finalRows` argument for a picture that is complete.
inline constexpr int kAllRows = INT_MAX;

// How many luma rows of a reference must be final before a block that ends in row `lastRow` can be predicted from it:
// one more for the quarter-sample average, and three for the six-tap filter. Chroma makes it even.
constexpr int OrcSubpelRowsNeeded(int lastRow) { return AlignUp(std::max(lastRow, 0) + 1 + 1 + 3, 2); }

// Full samples and the half samples b, h and j of H.264 Figure 8-4.
enum OrcSubpelPlane { kPlaneFull, kPlaneH, kPlaneV, kPlaneHV, kSubpelPlanes };

// The same position in each of the four planes.
struct OrcSubpelView {
  std::array<const uint8_t*, kSubpelPlanes> plane{};
  ptrdiff_t stride = 0;

  OrcSubpelView At(ptrdiff_t x, ptrdiff_t y) const {
    const ptrdiff_t offset = y * stride + x;
    return {{plane[0] + offset, plane[1] + offset, plane[2] + offset, plane[3] + offset}, stride};
  }
};

// Work on consecutive rows that any thread may take further, one thread at a time.
struct OrcRowProgress {
  std::mutex mutex;
  std::atomic<int> done{0};
};

// The threads that need the same reference share its building, band by band.
using OrcBandsProgress = std::array<OrcRowProgress, 16>;

// The portable kernels' copy of the four planes, cut into macroblocks; see halfpel_tiles.h.
struct OrcHalfpelTiles {
  OrcBuffer<uint8_t> bytes;
  OrcBandsProgress progress;
  std::atomic<bool> built{false};
};

struct OrcRefPlanes {
  OrcPlaneView picture;
  OrcSimd simd = OrcSimd::kPortable;
  OrcSubpelView luma;  // at sample (0, 0); the half-sample planes are null until the record is created

  OrcBuffer<uint8_t> halfPlanes;
  OrcHalfpelTiles tiles;

  std::mutex createMutex;
  std::atomic<bool> created{false};
  OrcRowProgress borderProgress;
  OrcBandsProgress planesProgress;
};

// Binds the record to a picture's samples and resets it. Allocates nothing, and keeps buffers that still fit.
void OrcSubpelRefAttach(OrcRefPlanes& ref, const OrcPlaneView& picture, OrcSimd simd);

// Makes sure that the buffers exist. Any thread may call it, and again after a failure.
[[nodiscard]] OrcStatus OrcSubpelRefEnsure(OrcRefPlanes& ref);

// The builders do what is still missing and return when it is there, whichever thread did it. While the picture is
// being coded, `finalRows` says how many of its luma rows, from the top, will not change any more.

// Only extends the picture's own planes into their borders: enough for a full-sample search, and needs no buffers.
void OrcSubpelRefBuildBorders(OrcRefPlanes& ref, int finalRows = kAllRows);
// The borders and the three half-sample planes: enough for every kernel.
void OrcSubpelRefBuildPlanes(OrcRefPlanes& ref, int finalRows = kAllRows);
// The tiles of a complete picture, where the record has them.
void OrcSubpelRefBuildTiles(OrcRefPlanes& ref);

// Ensures and builds all that motion compensation reads.
[[nodiscard]] OrcStatus OrcSubpelRefPrepare(OrcRefPlanes& ref, int finalRows = kAllRows);

// The picture's content has changed. As with the next two functions, no other thread may be using the record.
void OrcSubpelPlanesReset(OrcRefPlanes& ref);

// Moves the buffers of `donor`, if it has any, to a record that has none. The two pictures are of one size.
void OrcSubpelRefTakeBuffers(OrcRefPlanes& ref, OrcRefPlanes& donor);

// Frees the buffers early.
void OrcSubpelRefRelease(OrcRefPlanes& ref);

}  // namespace orcane
