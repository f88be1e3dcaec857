/*
 * Turns and flips one plane by moving its units, or its luma and chroma bytes where pixels share
 * chroma. Units and MacroPixels supply the steps that depend on the kind of plane, and the
 * templates after them build the other kernels from these. A quarter turn is a transposition with
 * the rows of either the source or the destination taken in reverse. The tables at the end bind
 * the kernels to each kind of plane.
 */
#include "pixeltransfer/kernels/rotation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "pixeltransfer/kernels/color.h"
#include "pixeltransfer/kernels/layouts.h"

namespace kestrix {
namespace {

// Quarter turns go tile by tile, so that the rows read and the rows written both stay in the cache.
constexpr int kTile = 16;

// `right` and `bottom` are exclusive.
struct Tile {
  int left, top, right, bottom;
};

template <class Visit>
void ForEachTile(int width, int height, Visit visit) {
  // Tiles at the far edges are cut short: a width of 20 gives columns 0 to 16 and 16 to 20.
  for (int left = 0; left < width; left += kTile)
    for (int top = 0; top < height; top += kTile)
      visit(Tile{left, top, std::min(left + kTile, width), std::min(top + kTile, height)});
}

// A plane whose units are only moved, never taken apart.
template <class Unit>
struct Units {
  static Unit Get(const uint8_t* row, int x) {
    Unit unit;
    // Copying by memcpy works for rows that are not aligned to the size of a unit.
    std::memcpy(&unit, row + x * sizeof unit, sizeof unit);
    return unit;
  }

  static void Put(uint8_t* row, int x, Unit unit) { std::memcpy(row + x * sizeof unit, &unit, sizeof unit); }

  static size_t RowLength(int width) { return width * sizeof(Unit); }

  // Source row y becomes destination column y, so the destination needs `width` rows of `height`
  // units.
  static void Transpose(const PlaneMove move) {
    ForEachTile(move.width, move.height, [&](Tile tile) {
      for (int x = tile.left; x < tile.right; ++x)
        for (int y = tile.top; y < tile.bottom; ++y) Put(move.destination.Row(x), y, Get(move.source.Row(y), x));
    });
  }

  static void Rotate270(PlaneMove move) {
    // The destination has as many rows as the source has columns. Reversing them puts the leftmost
    // source column in the bottom row.
    move.destination = move.destination.UpsideDown(move.width);
    Transpose(move);
  }

  // Both ends are read before either is written, so `in` may be `out`.
  template <class Change = std::identity>
  static void MirrorRow(const uint8_t* in, uint8_t* out, int width, Change change = {}) {
    // The test includes equality so that the middle unit of an odd width also reaches `out`.
    for (int left = 0, right = width - 1; left <= right; ++left, --right) {
      const Unit a = Get(in, left), b = Get(in, right);
      Put(out, left, change(b));
      Put(out, right, change(a));
    }
  }
};

// A packed 4:2:2 plane: macro-pixels of two luma samples and the chroma they share.
template <int kLumaByte>
struct MacroPixels {
  using Row = Packed422<Range::kVideo, kLumaByte>;

  // An odd width still takes a whole macro-pixel at the end: 5 pixels make 3 units, or 12 bytes.
  static size_t RowLength(int width) { return Units<uint32_t>::RowLength((width + 1) / 2); }

  static void PutBlack(uint8_t* bytes, int firstPair, int endPair) {
    const Row row({PlaneRows{bytes}}, 0);
    for (int k = firstPair; k < endPair; ++k) {
      row.Y(2 * k) = row.Y(2 * k + 1) = BlackLevel(Range::kVideo);
      row.Cb(k) = row.Cr(k) = kNeutralChroma;
    }
  }

  static void Transpose(const PlaneMove move) {
    const Planes source{move.source}, destination{move.destination};
    ForEachTile(move.width, move.height, [&](Tile tile) {
      for (int x = tile.left; x < tile.right; ++x) {
        const Row out(destination, x);
        for (int y = tile.top; y < tile.bottom; ++y) {
          const Row in(source, y);
          out.Y(y) = in.Y(x);
          // Two source rows become the two columns of one macro-pixel, which has room for one
          // chroma pair. The pixel at x = 5, y = 2 gives its luma to column 2 of row 5 and the
          // chroma of source pair 2 to pair 1 there.
          if (y % 2 != 0) continue;
          out.Cb(y / 2) = in.Cb(x / 2);
          out.Cr(y / 2) = in.Cr(x / 2);
        }
      }
    });
  }

  static void Rotate270(PlaneMove move) {
    // With a width of 5, destination row 4 turns black and the width drops to 4. Columns 3 to 0
    // then fill rows 0 to 3.
    if (move.width % 2 != 0) PutBlack(move.destination.Row(--move.width), 0, (move.height + 1) / 2);
    if (move.width == 0) return;
    move.destination = move.destination.UpsideDown(move.width);
    Transpose(move);
  }

  static void MirrorRow(const uint8_t* in, uint8_t* out, int width) {
    // Rotating the masked word by 16 bits exchanges the two luma bytes, while the chroma bytes
    // stay put: Cb, Y0, Cr, Y1 becomes Cb, Y1, Cr, Y0.
    constexpr uint32_t kLumaBytes = 0x00FF00FFu << 8 * kLumaByte;
    const auto swapLuma = [](uint32_t pair) { return (pair & ~kLumaBytes) | std::rotl(pair & kLumaBytes, 16); };
    Units<uint32_t>::MirrorRow(in, out, width / 2, swapLuma);
    PutBlack(out, width / 2, (width + 1) / 2);
  }
};

template <class Plane>
void Rotate90(PlaneMove move) {
  // Reading from the bottom up makes the last source row the first destination column, which is
  // the clockwise turn.
  move.source = move.source.UpsideDown(move.height);
  Plane::Transpose(move);
}

template <class Plane>
void Mirror(const PlaneMove move) {
  for (int y = 0; y < move.height; ++y) Plane::MirrorRow(move.source.Row(y), move.destination.Row(y), move.width);
}

template <class Plane>
void FlipRows(const PlaneMove move) {
  const size_t length = Plane::RowLength(move.width);
  const PlaneRows flipped = move.destination.UpsideDown(move.height);
  if (move.InPlace()) {
    // Each step exchanges a row with its counterpart, so half the height is enough; going further
    // would swap them back. The middle row of an odd height stays.
    for (int y = 0; y < move.height / 2; ++y)
      std::swap_ranges(flipped.Row(y), flipped.Row(y) + length, move.source.Row(y));
  } else {
    for (int y = 0; y < move.height; ++y) std::memmove(flipped.Row(y), move.source.Row(y), length);
  }
}

template <class Plane>
void Rotate180(PlaneMove move) {
  // In place, the rows must be exchanged before Mirror reverses each one within itself. With two
  // planes, reading the source upside down does both in one pass.
  if (move.InPlace())
    FlipRows<Plane>(move);
  else
    move.source = move.source.UpsideDown(move.height);
  Mirror<Plane>(move);
}

template <class Plane>
constexpr RotationKernels kKernelsOf = {Rotate90<Plane>, Plane::Rotate270, Rotate180<Plane>, Mirror<Plane>,
                                        FlipRows<Plane>};

}  // namespace

const RotationKernels kRotateU8 = kKernelsOf<Units<uint8_t>>;
const RotationKernels kRotateU16 = kKernelsOf<Units<uint16_t>>;
const RotationKernels kRotateU32 = kKernelsOf<Units<uint32_t>>;
const RotationKernels kRotate2vuy = kKernelsOf<MacroPixels<1>>;
const RotationKernels kRotateYuvs = kKernelsOf<MacroPixels<0>>;

}  // namespace kestrix
