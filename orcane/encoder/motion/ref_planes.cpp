/*
 * Extends a reference picture's planes into their borders, filters three half-sample planes from
 * them, and cuts tiles for the portable kernels. Attaching binds the picture and resets the
 * progress, ensuring allocates, and building then fills the borders before the half samples,
 * because the filter also reads outside the picture. Counters of finished rows, each with its own
 * mutex, let several threads share the work and let a later call go on where an earlier one
 * stopped. Resetting the counters makes the same buffers ready for new content.
 */
#include "orcane/encoder/motion/ref_planes.h"

#include <cstring>

#include "orcane/encoder/motion/half_pel.h"
#include "orcane/encoder/motion/halfpel_tiles.h"

namespace orcane {
namespace {

// Half samples are filtered this far around the picture. Further out they repeat, as the full samples do.
constexpr int kFilteredColumns = 16;
constexpr int kFilteredRows = 3;

struct RowRange {
  int first;
  int end;
};

// Takes `progress` to the end of `rows` by `build(RowRange)`. Without `wait` it gives up when another thread is at it.
template <class Build>
void Advance(OrcRowProgress& progress, RowRange rows, bool wait, const Build& build) {
  const int wanted = rows.end - rows.first;
  // Callers must pass the same `rows.first` every time, since `done` counts from it. A range that
  // ends before it starts wants a negative count and returns here. The acquire pairs with the
  // release store below, so a thread that leaves without the lock sees the finished rows.
  if (progress.done.load(std::memory_order_acquire) >= wanted) return;
  const auto lock = wait ? std::unique_lock(progress.mutex) : std::unique_lock(progress.mutex, std::try_to_lock);
  if (!lock) return;
  // Another thread may have gone further before this one got the lock, so the count is read again
  // and only the rest is built.
  const int done = progress.done.load(std::memory_order_relaxed);
  if (done < wanted) {
    build(RowRange{rows.first + done, rows.end});
    progress.done.store(wanted, std::memory_order_release);
  }
}

// Builds the rows of `all` above `end`. A thread builds every band that no other has taken before it waits for any.
template <class Build>
void AdvanceBands(OrcBandsProgress& bands, RowRange all, int end, const Build& build) {
  // For a height of 1088 with 3 rows more on either side, 1094 rows make 16 bands of 69, rounded
  // up, and the last one stops early at 1091. Bands that start beyond `end` have nothing to do
  // yet.
  const int rowsPerBand = DivideRoundingUp(all.end - all.first, static_cast<int>(bands.size()));
  for (const bool wait : {false, true}) {
    int first = all.first;
    for (OrcRowProgress& band : bands) {
      Advance(band, {first, std::min(first + rowsPerBand, end)}, wait, build);
      first += rowsPerBand;
    }
  }
}

size_t PlaneBytes(const OrcPlaneView& picture) {
  return static_cast<size_t>(picture.luma.stride) * (picture.height + 2 * kRefBorder);
}

Block<uint8_t> HalfPlane(OrcRefPlanes& ref, OrcSubpelPlane plane) {
  // The three planes follow each other in one buffer. They share the picture's stride, so that one
  // offset reaches the same sample in all four planes.
  uint8_t* corner = ref.halfPlanes.data() + (plane - kPlaneH) * PlaneBytes(ref.picture);
  return Block<uint8_t>{corner, ref.picture.luma.stride}.At(kRefBorder, kRefBorder);
}

void MarkCreated(OrcRefPlanes& ref) {
  // The pointers must be set before `created`, because a thread that finds the flag true uses them
  // without taking the lock.
  for (OrcSubpelPlane plane : {kPlaneH, kPlaneV, kPlaneHV}) ref.luma.plane[plane] = HalfPlane(ref, plane).data;
  ref.created.store(true, std::memory_order_release);
}

// The tiles serve the portable kernels only.
OrcStatus OrcSubpelPlanesCreate(OrcRefPlanes& ref) {
  ORC_TRY(ref.halfPlanes.Allocate((kSubpelPlanes - kPlaneH) * PlaneBytes(ref.picture)));
  if (ref.simd == OrcSimd::kPortable) ORC_TRY(ref.tiles.bytes.Allocate(OrcSubpelTilesBytes(ref.picture)));
  MarkCreated(ref);
  return OrcOk;
}

// Undoes OrcSubpelPlanesCreate: the buffers go, and the half-sample planes' pointers with them.
void OrcSubpelPlanesFree(OrcRefPlanes& ref) {
  ref.halfPlanes.Release();
  ref.tiles.bytes.Release();
  ref.luma.plane = {ref.picture.luma.data};
}

void PadPicture(const OrcPlaneView& picture, RowRange rows) {
  OrcPicPadSides(picture.Rows(rows.first, rows.end - rows.first));
  if (rows.first == 0) {
    OrcPicRepeatRow(picture.luma, picture.width, -kRefBorder);
    OrcPicRepeatRow(picture.chroma, picture.width, -kRefBorder / 2);
  }
  if (rows.end == picture.height) {
    OrcPicRepeatRow(picture.luma.At(0, picture.height - 1), picture.width, kRefBorder);
    OrcPicRepeatRow(picture.chroma.At(0, picture.height / 2 - 1), picture.width, kRefBorder / 2);
  }
}

void PadHalfPlane(Block<uint8_t> plane, const OrcPlaneView& picture, RowRange rows) {
  constexpr int kRepeatedColumns = kRefBorder - kFilteredColumns;
  constexpr int kRepeatedRows = kRefBorder - kFilteredRows;
  for (int y = rows.first; y < rows.end; ++y) {
    // Columns -16 to width + 15 hold filtered samples; the outermost one on each side fills the
    // rest of the border.
    uint8_t* first = &plane(-kFilteredColumns, y);
    uint8_t* end = &plane(picture.width + kFilteredColumns, y);
    std::memset(first - kRepeatedColumns, *first, kRepeatedColumns);
    std::memset(end, end[-1], kRepeatedColumns);
  }
  if (rows.first == -kFilteredRows) OrcPicRepeatRow(plane.At(0, rows.first), picture.width, -kRepeatedRows);
  if (rows.end == picture.height + kFilteredRows)
    OrcPicRepeatRow(plane.At(0, rows.end - 1), picture.width, kRepeatedRows);
}

// A few rows at a time, so that they are padded while they are in the cache.
void FillHalfPlanes(OrcRefPlanes& ref, RowRange rows) {
  const OrcPlaneView& picture = ref.picture;
  for (int top = rows.first; top < rows.end; top += kMbSize) {
    const RowRange band = {top, std::min(top + kMbSize, rows.end)};
    const auto target = [&](OrcSubpelPlane plane) { return HalfPlane(ref, plane).At(-kFilteredColumns, top); };
    OrcSubpelPlanesKernelFor(ref.simd)({target(kPlaneH), target(kPlaneV), target(kPlaneHV)},
                                       picture.luma.At(-kFilteredColumns, top), picture.width + 2 * kFilteredColumns,
                                       band.end - top);
    for (OrcSubpelPlane plane : {kPlaneH, kPlaneV, kPlaneHV}) PadHalfPlane(HalfPlane(ref, plane), picture, band);
  }
}

// Rows count in pairs, as chroma has one for every two.
int UsableRows(const OrcPlaneView& picture, int finalRows) { return std::min(finalRows, picture.height) & ~1; }

}  // namespace

void OrcSubpelRefAttach(OrcRefPlanes& ref, const OrcPlaneView& picture, OrcSimd simd) {
  // The old buffers and the pointers into them stay usable only while size, stride and kernels are
  // the same.
  if (simd != ref.simd || picture.width != ref.picture.width || picture.height != ref.picture.height ||
      picture.luma.stride != ref.picture.luma.stride)
    OrcSubpelRefRelease(ref);
  ref.picture = picture;
  ref.simd = simd;
  ref.luma.plane[kPlaneFull] = picture.luma.data;
  ref.luma.stride = picture.luma.stride;
  OrcSubpelPlanesReset(ref);
}

OrcStatus OrcSubpelRefEnsure(OrcRefPlanes& ref) {
  if (ref.created.load(std::memory_order_acquire)) return OrcOk;
  const std::lock_guard lock(ref.createMutex);
  // A thread that waited here while another allocated finds the flag set. After a failure it is
  // still false, so the next call tries again.
  return ref.created.load(std::memory_order_relaxed) ? OrcOk : OrcSubpelPlanesCreate(ref);
}

void OrcSubpelRefBuildBorders(OrcRefPlanes& ref, int finalRows) {
  Advance(ref.borderProgress, {0, UsableRows(ref.picture, finalRows)}, true,
          [&](RowRange rows) { PadPicture(ref.picture, rows); });
}

void OrcSubpelRefBuildPlanes(OrcRefPlanes& ref, int finalRows) {
  const int height = ref.picture.height;
  const int usable = UsableRows(ref.picture, finalRows);
  OrcSubpelRefBuildBorders(ref, usable);
  // The filter reads kTapsAfter rows below the one it makes, so in an unfinished picture the
  // planes stay that far behind. A finished one has its lower border and goes 3 rows past the
  // edge. The bands are laid out over the full height either way, which keeps their first rows
  // fixed between calls.
  const int end = usable == height ? height + kFilteredRows : usable - kTapsAfter;
  AdvanceBands(ref.planesProgress, {-kFilteredRows, height + kFilteredRows}, end,
               [&](RowRange rows) { FillHalfPlanes(ref, rows); });
}

void OrcSubpelRefBuildTiles(OrcRefPlanes& ref) {
  if (ref.tiles.bytes.empty()) return;
  const int mbRows = ref.picture.height / kMbSize;
  AdvanceBands(ref.tiles.progress, {-kTileMargin, mbRows + kTileMargin}, mbRows + kTileMargin, [&](RowRange rows) {
    for (int row = rows.first; row < rows.end; ++row)
      OrcSubpelTilesRow(ref.tiles.bytes.data(), ref.picture, row, ref.simd);
  });
  ref.tiles.built.store(true, std::memory_order_release);
}

OrcStatus OrcSubpelRefPrepare(OrcRefPlanes& ref, int finalRows) {
  ORC_TRY(OrcSubpelRefEnsure(ref));
  OrcSubpelRefBuildPlanes(ref, finalRows);
  if (finalRows >= ref.picture.height) OrcSubpelRefBuildTiles(ref);
  return OrcOk;
}

void OrcSubpelPlanesReset(OrcRefPlanes& ref) {
  ref.borderProgress.done = 0;
  for (OrcRowProgress& band : ref.planesProgress) band.done = 0;
  for (OrcRowProgress& band : ref.tiles.progress) band.done = 0;
  ref.tiles.built = false;
}

void OrcSubpelRefTakeBuffers(OrcRefPlanes& ref, OrcRefPlanes& donor) {
  if (!donor.created || donor.simd != ref.simd) return;
  // Only memory moves: the progress of `ref` still decides what has to be built, and its pointers
  // are set anew to the buffers that it now owns.
  ref.halfPlanes = std::move(donor.halfPlanes);
  ref.tiles.bytes = std::move(donor.tiles.bytes);
  MarkCreated(ref);
  OrcSubpelRefRelease(donor);
}

void OrcSubpelRefRelease(OrcRefPlanes& ref) {
  ref.created = false;
  OrcSubpelPlanesFree(ref);
  OrcSubpelPlanesReset(ref);
}

}  // namespace orcane
