// From a quarter-sample vector to the one or two plane blocks whose rounded average is the prediction
// (H.264 8.4.2.2.1), and the clamp that keeps any vector inside the planes.

#pragma once

#include <array>

#include "orcane/common/arithmetic.h"
#include "orcane/common/motion_vector.h"
#include "orcane/encoder/motion/ref_planes.h"

namespace orcane {

struct OrcPlaneTap {
  uint8_t plane;
  uint8_t right;  // 1: the block one column further
  uint8_t down;   // 1: the block one row further
};

// Indexed by OrcMcQpelCase. At a full- or half-sample position both taps are the same.
inline constexpr std::array<std::array<OrcPlaneTap, 2>, 16> OrcMcQpelCaseTable = {{
    {{{kPlaneFull, 0, 0}, {kPlaneFull, 0, 0}}},  // G
    {{{kPlaneFull, 0, 0}, {kPlaneV, 0, 0}}},     // d
    {{{kPlaneV, 0, 0}, {kPlaneV, 0, 0}}},        // h
    {{{kPlaneV, 0, 0}, {kPlaneFull, 0, 1}}},     // n
    {{{kPlaneFull, 0, 0}, {kPlaneH, 0, 0}}},     // a
    {{{kPlaneV, 0, 0}, {kPlaneH, 0, 0}}},        // e
    {{{kPlaneV, 0, 0}, {kPlaneHV, 0, 0}}},       // i
    {{{kPlaneV, 0, 0}, {kPlaneH, 0, 1}}},        // p
    {{{kPlaneH, 0, 0}, {kPlaneH, 0, 0}}},        // b
    {{{kPlaneHV, 0, 0}, {kPlaneH, 0, 0}}},       // f
    {{{kPlaneHV, 0, 0}, {kPlaneHV, 0, 0}}},      // j
    {{{kPlaneHV, 0, 0}, {kPlaneH, 0, 1}}},       // q
    {{{kPlaneH, 0, 0}, {kPlaneFull, 1, 0}}},     // c
    {{{kPlaneH, 0, 0}, {kPlaneV, 1, 0}}},        // g
    {{{kPlaneHV, 0, 0}, {kPlaneV, 1, 0}}},       // k
    {{{kPlaneH, 0, 1}, {kPlaneV, 1, 0}}},        // r
}};

constexpr int OrcMcQpelCase(OrcMv mv) { return (mv.x & 3) * 4 + (mv.y & 3); }

struct OrcPlanePair {
  const uint8_t* first;
  const uint8_t* second;  // equal to `first` where there is nothing to average
  ptrdiff_t stride;

  static OrcPlanePair Of(Block<const uint8_t> block) { return {block.data, block.data, block.stride}; }
  bool Averaged() const { return first != second; }

  OrcPlanePair At(ptrdiff_t x, ptrdiff_t y) const {
    const ptrdiff_t offset = y * stride + x;
    return {first + offset, second + offset, stride};
  }
};

// The blocks of one OrcMcQpelCase for the block whose full sample lies `offset` bytes after the one at `view`.
inline OrcPlanePair OrcMcQpelPlanePairAt(const OrcSubpelView& view, ptrdiff_t offset, int qpelCase) {
  const auto address = [&](OrcPlaneTap tap) {
    return view.plane[tap.plane] + (offset + tap.right + tap.down * view.stride);
  };
  const auto& taps = OrcMcQpelCaseTable[qpelCase];
  return {address(taps[0]), address(taps[1]), view.stride};
}

// The blocks for the one at `view` moved by `mv`. Nothing is clamped.
inline OrcPlanePair OrcMeQpelPlanePair(const OrcSubpelView& view, OrcMv mv) {
  return OrcMcQpelPlanePairAt(view, (mv.y >> 2) * view.stride + (mv.x >> 2), OrcMcQpelCase(mv));
}

// The luma sample position of a block's top-left corner.
struct OrcPoint {
  int x;
  int y;
};

// Where a block of up to 16 x 16 samples is read. Beyond these limits all taps of all its samples repeat the picture's
// edge, so that moving it further would change nothing.
inline OrcPoint OrcMcClampPosition(const OrcPlaneView& picture, OrcPoint block) {
  constexpr int kBefore = 16 + 3;
  constexpr int kAfter = 2;
  return {Clip3(-kBefore, picture.width + kAfter, block.x), Clip3(-kBefore, picture.height + kAfter, block.y)};
}

// The same for a chroma block of up to 8 x 8 samples, in chroma samples.
inline OrcPoint OrcMcClampChromaPosition(const OrcPlaneView& picture, OrcPoint block) {
  constexpr int kBefore = 8;
  return {Clip3(-kBefore, picture.width / 2 - 1, block.x), Clip3(-kBefore, picture.height / 2 - 1, block.y)};
}

// The vector that predicts the same samples as `mv` for the block at `block`, from inside the planes.
inline OrcMv OrcMcClampVector(const OrcPlaneView& picture, OrcPoint block, OrcMv mv) {
  const OrcPoint read = OrcMcClampPosition(picture, {block.x + (mv.x >> 2), block.y + (mv.y >> 2)});
  return {(read.x - block.x) * 4 + (mv.x & 3), (read.y - block.y) * 4 + (mv.y & 3)};
}

// The blocks for any vector at all.
inline OrcPlanePair OrcMcPlanePair(const OrcRefPlanes& ref, OrcPoint block, OrcMv mv) {
  const OrcPoint read = OrcMcClampPosition(ref.picture, {block.x + (mv.x >> 2), block.y + (mv.y >> 2)});
  return OrcMcQpelPlanePairAt(ref.luma, read.y * ref.luma.stride + read.x, OrcMcQpelCase(mv));
}

}  // namespace orcane
