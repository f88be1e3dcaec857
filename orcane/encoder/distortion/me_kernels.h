// The distortion measures of motion search and mode decision. Sums are exact: none wraps or saturates.

#pragma once

#include <array>
#include <cstdint>

#include "orcane/encoder/mb_pixels.h"
#include "orcane/encoder/motion/plane_pair.h"

namespace orcane {

// Partition shapes, the index of OrcMeKernels::shape and of every OrcMeKernelTable.
enum OrcMeShape { kShape16x16, kShape16x8, kShape8x16, kShape8x8, kShape8x4, kShape4x8, kShape4x4, kMeShapes };

// A shape's size in samples, and how many partitions of it make a macroblock.
struct OrcMbShapeSize {
  int width;
  int height;
  int partitionCount;
};
inline constexpr std::array<OrcMbShapeSize, kMeShapes> OrcMbShapeTable = {
    {{16, 16, 1}, {16, 8, 2}, {8, 16, 2}, {8, 8, 4}, {8, 4, 8}, {4, 8, 8}, {4, 4, 16}}};

constexpr OrcMeShape OrcMeShapeOf(int width, int height) {
  if (width == 16) return height == 16 ? kShape16x16 : kShape16x8;
  if (width == 8) return height == 16 ? kShape8x16 : height == 8 ? kShape8x8 : kShape8x4;
  return height == 8 ? kShape4x8 : kShape4x4;
}

// One partition and one reference. The kernels that take it clamp nothing: the search keeps each block, and one more
// row and column, within kRefBorder of the picture.
struct OrcMeKernelCtx {
  OrcSubpelView ref;      // at the partition's own position
  const uint8_t* source;  // the partition's first sample in an OrcMbPixels

  // The full-sample block for the whole-sample part of `mv`.
  const uint8_t* FullPel(OrcMv mv) const { return ref.plane[kPlaneFull] + ((mv.y >> 2) * ref.stride + (mv.x >> 2)); }
};

// The points of the search patterns in quarter samples, in the order of the kernels' results.
inline constexpr std::array<OrcMv, 6> kHexagonPoints = {{{-8, 4}, {0, 8}, {8, 4}, {8, -4}, {0, -8}, {-8, -4}}};
inline constexpr std::array<OrcMv, 8> kSquarePoints = {
    {{0, -4}, {0, 4}, {-4, 0}, {4, 0}, {-4, -4}, {-4, 4}, {4, -4}, {4, 4}}};
inline constexpr std::array<OrcMv, 4> kHalfPelDiamondPoints = {{{0, -2}, {0, 2}, {-2, 0}, {2, 0}}};

template <size_t Count>
using OrcMeCosts = std::array<uint32_t, Count>;

// The measures of one shape. A `source` lies in an OrcMbPixels, 16-byte aligned for the shapes that are 16 wide.
// SATD is half the sum of the magnitudes of the 4x4 Hadamard coefficients.
struct OrcMeBlockShapeKernels {
  uint32_t (*sad)(const uint8_t* source, Block<const uint8_t> block);
  uint32_t (*satd)(const uint8_t* source, Block<const uint8_t> block);
  uint32_t (*ssd)(const uint8_t* source, Block<const uint8_t> block);  // the sum of the squared differences

  // Writes a prediction to a work buffer, aligned like a source.
  void (*predict)(uint8_t* out, const OrcPlanePair& prediction);

  // At four blocks of the full-sample plane. Of the context it reads only the stride and the source. The look-ahead
  // calls it, not the fast search, so it stays with the shape's measures rather than among the search's tables.
  OrcMeCosts<4> (*sad4)(const OrcMeKernelCtx& ctx, const std::array<const uint8_t*, 4>& blocks);
};

// The cost kernels that a search calls for the partition of its context: one table per kind, indexed by OrcMeShape.
template <class Kernel>
struct OrcMeKernelTable {
  std::array<Kernel*, kMeShapes> slot;

  Kernel* operator[](size_t shape) const { return slot[shape]; }
};

// At one quarter-sample vector.
using OrcMeQpelKernel = uint32_t(const OrcMeKernelCtx& ctx, OrcMv mv);
// At kHalfPelDiamondPoints around a quarter-sample vector.
using OrcMeSubpelKernel = OrcMeCosts<4>(const OrcMeKernelCtx& ctx, OrcMv centre);
// At blocks of the full-sample plane. Of the context these read only the stride and the source.
using OrcMeSad3Kernel = OrcMeCosts<3>(const OrcMeKernelCtx& ctx, const std::array<const uint8_t*, 3>& blocks);
template <size_t Count>
using OrcMePatternKernel = OrcMeCosts<Count>(const OrcMeKernelCtx& ctx, const uint8_t* centre);

struct OrcMeTransformSatds {
  uint32_t satd4x4;
  uint32_t satd8x8;
};

struct OrcMeKernels {
  std::array<OrcMeBlockShapeKernels, kMeShapes> shape;

  // The fast search's tables. Each member is a whole table, named as the kernel family that fills it; the fast search
  // binds the slots of each shape once a slice (OrcMeBindShapeKernels).
  OrcMeKernelTable<OrcMeQpelKernel> OrcMeKernelsSadQpel;
  OrcMeKernelTable<OrcMeQpelKernel> OrcMeKernelsSatdQpel;
  OrcMeKernelTable<OrcMeSubpelKernel> OrcMeKernelsSubpelSad;
  OrcMeKernelTable<OrcMeSad3Kernel> OrcMeKernelsSad3;
  OrcMeKernelTable<OrcMePatternKernel<6>> OrcMeKernelsSad6;  // kHexagonPoints
  OrcMeKernelTable<OrcMePatternKernel<8>> OrcMeKernelsSad8;  // kSquarePoints

  // The following take the luma of a whole OrcMbPixels as `source`.

  // The four 8x8 SADs, in raster order.
  OrcMeCosts<4> (*sadQuadrants)(const uint8_t* source, const OrcPlanePair& prediction);
  // The sixteen 4x4 SADs, by luma4x4BlkIdx.
  std::array<uint16_t, 16> (*sad4x4Blocks)(const uint8_t* source, Block<const uint8_t> block);
  // The SAD at a quarter-sample vector; the prediction is kept in `prediction`, the luma of an OrcMbPixels.
  uint32_t (*qpelPredSad16x16)(const OrcMeKernelCtx& ctx, OrcMv mv, uint8_t* prediction);

  // A quarter of the sum of the magnitudes of one block's 8x8 Hadamard coefficients, rounded.
  uint32_t (*satdHadamard8x8)(const uint8_t* source, Block<const uint8_t> block);
  // The SATD of two work buffers' luma, and the sum of its four blocks' satdHadamard8x8: the two share most of the
  // work.
  OrcMeTransformSatds (*satdBothTransforms)(const uint8_t* source, const uint8_t* prediction);
  // The SATD of Cb plus that of Cr, for the chroma of two OrcMbPixels.
  uint32_t (*satdChroma)(const uint8_t* source, const uint8_t* prediction);
  // Four 4x4 predictions, side by side in four rows of a work buffer, each against the same source block.
  OrcMeCosts<4> (*satd4x4Trials)(const uint8_t* source, const uint8_t* predictions);
};

extern const OrcMeKernels kMeKernelsPortable;
extern const OrcMeKernels kMeKernelsSse2;

inline const OrcMeKernels& OrcMeKernelsFor(OrcSimd simd) {
  return simd == OrcSimd::kSse2 ? kMeKernelsSse2 : kMeKernelsPortable;
}

}  // namespace orcane
