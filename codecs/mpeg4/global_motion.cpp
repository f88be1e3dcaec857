/*
 * Turns a layer's warping points into reference positions for the samples of a macroblock, and
 * interpolates the prediction there. MPEG4Core_SetupGMC reduces the trajectories to the parameters
 * of one model, and the number of points then selects the position function for luma and for
 * chroma. The resulting arrays feed MPEG4Core_WarpBlock, while the luma one also yields the mean
 * vector. The affine model works in integers with warpShift fractional bits; the perspective model
 * needs a division per sample and uses doubles.
 */
#include "codecs/mpeg4/global_motion.h"

#include <bit>
#include <cmath>

namespace kestrix::mpeg4 {
namespace {

// Virtual points have 1/16 sample accuracy, whatever s is.
constexpr int kVirtualBits = 4;

// The sprite reference points: where the corners (0, 0), (W, 0), (0, H) and (W, H) go.
using Corners = std::array<WarpPoint, 4>;

// Trajectories are in half samples, so a factor of s / 2 brings them to units of 1 / s. They are
// also differences: the second and third points add to the first, and the fourth adds to all
// three. With s = 4, width 176, du 3 and then -1, the top-right corner goes to 2 * (352 + 3 - 1) =
// 708, which is sample 177.
Corners WarpedCorners(const Trajectories& d, int warpScale, int width, int height) {
  const int64_t half = warpScale / 2;
  return {{{half * d[0].du, half * d[0].dv},
           {half * (2 * width + d[0].du + d[1].du), half * (d[0].dv + d[1].dv)},
           {half * (d[0].du + d[2].du), half * (2 * height + d[0].dv + d[2].dv)},
           {half * (2 * width + d[0].du + d[2].du + d[3].du), half * (2 * height + d[0].dv + d[2].dv + d[3].dv)}}};
}

// Gives 8 for both 176 and 256, and 0 for 1. The size must be at least 1, since size - 1 would
// wrap around for 0.
int CeilLog2(int size) { return std::bit_width(static_cast<uint32_t>(size - 1)); }

// One coordinate of a virtual point, relative to the warped origin: the corner `size` samples along an axis is
// extrapolated to the next power of two, so that positions need no division. `along` says whether the coordinate is
// that axis's own.
int64_t VirtualOffset(int64_t origin, int64_t corner, int r, int size, bool along) {
  const int64_t extent = int64_t{1} << CeilLog2(size), unit = along ? 1 << kVirtualBits : 0;
  // Holds the deviation from an unwarped axis, times size; the division rounds halves away from
  // zero. For size 176, extent 256, r = 4, origin 0 and corner 708 this is 256 * (2832 - 2816) =
  // 4096, and the result is 4096 + 23 = 4119, or about 16.09 sixteenths per sample.
  const int64_t scaled = (size - extent) * r * origin + extent * (r * corner - unit * size);
  return unit * extent + std::llround(static_cast<double>(scaled) / size) - r * origin;
}

void MPEG4Core_SetupGMCAffine(MPEG4GMCParams& params, const Corners& c, int width, int height) {
  const int rBits = kVirtualBits - params.warpScaleLog2, r = 1 << rBits;
  const int widthBits = CeilLog2(width), heightBits = CeilLog2(height);
  const int bits = params.points == 2 ? widthBits : std::max(widthBits, heightBits);
  // An offset covers 2^bits samples in sixteenths, and rBits more take sixteenths to units of 1 /
  // s. With 4119 from above and a shift of 8 + 2, sample 176 lands on (4119 * 176 + 512) >> 10 =
  // 708, the corner itself.
  params.warpShift = bits + rBits;
  // Both axes share one warpShift, so the axis with the smaller power of two is scaled up to
  // match.
  params.perX = {VirtualOffset(c[0].x, c[1].x, r, width, true) << (bits - widthBits),
                 VirtualOffset(c[0].y, c[1].y, r, width, false) << (bits - widthBits)};
  if (params.points == 2) {
    // Two points fix only rotation and uniform scale, so the vertical step is the horizontal one
    // turned by a right angle: (4096, 16) gives (-16, 4096).
    params.perY = {-params.perX.y, params.perX.x};
  } else {
    params.perY = {VirtualOffset(c[0].x, c[2].x, r, height, false) << (bits - heightBits),
                   VirtualOffset(c[0].y, c[2].y, r, height, true) << (bits - heightBits)};
  }
}

void MPEG4Core_SetupGMCPerspective(MPEG4GMCParams& params, const Corners& c, double width, double height) {
  const auto cross = [](WarpPoint a, WarpPoint b) { return static_cast<double>(a.x * b.y - b.x * a.y); };
  const WarpPoint d1{c[1].x - c[3].x, c[1].y - c[3].y}, d2{c[2].x - c[3].x, c[2].y - c[3].y};
  const WarpPoint d3{c[0].x - c[1].x - c[2].x + c[3].x, c[0].y - c[1].y - c[2].y + c[3].y};
  // The slopes g and h come from d3, which is zero when the corners form a parallelogram; the
  // denominator is then constant and the model affine. Every form is multiplied by width * height,
  // which avoids dividing here and cancels in the quotient. At (width, 0), for example, the
  // quotient reduces to c1.
  const double d = cross(d1, d2), g = cross(d3, d2) * height, h = cross(d1, d3) * width;
  const auto numerator = [&](double c0, double c1, double c2) {
    return MPEG4GMCParams::LinearForm{g * c1 + d * (c1 - c0) * height, h * c2 + d * (c2 - c0) * width,
                                      d * c0 * width * height};
  };
  params.numeratorX = numerator(c[0].x, c[1].x, c[2].x);
  params.numeratorY = numerator(c[0].y, c[1].y, c[2].y);
  params.denominator = {g, h, d * width * height};
}

// A denominator of zero gives a position far outside.
int64_t PerspectivePosition(double numerator, double denominator) {
  // The clamp must precede the cast, because converting a double that int64_t cannot hold is
  // undefined.
  constexpr double kFar = INT32_MAX;
  return static_cast<int64_t>(denominator == 0 ? kFar : std::clamp(numerator / denominator + 0.5, -kFar, kFar));
}

// Where sample (x, y) of the picture comes from under each model: translation (no point, which leaves the picture
// where it is, or one), affine (two points, isotropic, or three), perspective (four).
WarpPoint MPEG4Core_WarpPositionsTranslationLuma(const MPEG4GMCParams& p, int x, int y) {
  return {p.warpScale * x + p.origin.x, p.warpScale * y + p.origin.y};
}

WarpPoint MPEG4Core_WarpPositionsAffineLuma(const MPEG4GMCParams& p, int x, int y) {
  // Halving after the shift gives 0 when warpShift is 0, where shifting by warpShift - 1 would be
  // undefined.
  const int64_t roundHalf = (int64_t{1} << p.warpShift) / 2;
  return {p.origin.x + ((p.perX.x * x + p.perY.x * y + roundHalf) >> p.warpShift),
          p.origin.y + ((p.perX.y * x + p.perY.y * y + roundHalf) >> p.warpShift)};
}

WarpPoint MPEG4Core_WarpPositionsPerspectiveLuma(const MPEG4GMCParams& p, int x, int y) {
  const double denominator = p.denominator.At(x, y, 1);
  return {PerspectivePosition(p.numeratorX.At(x, y, 1), denominator),
          PerspectivePosition(p.numeratorY.At(x, y, 1), denominator)};
}

WarpPoint MPEG4Core_WarpPositionsTranslationChroma(const MPEG4GMCParams& p, int x, int y) {
  const int s = p.warpScale;
  // An odd offset goes to whichever neighbour of its half is odd: 3 gives 1, 5 gives 3 and -3
  // gives -1. A fractional part is thus not rounded away.
  const auto halve = [](int64_t offset) { return offset >> 1 | (offset & 1); };
  return {s * x + halve(p.origin.x), s * y + halve(p.origin.y)};
}

// A chroma sample lies amid four luma samples; the two models below take its luma coordinates, doubled.
WarpPoint MPEG4Core_WarpPositionsAffineChroma(const MPEG4GMCParams& p, int x, int y) {
  const int s = p.warpScale;
  // Chroma sample x sits at luma 2 * x + 1/2, and doubling that keeps it an integer.
  const int x2 = 4 * x + 1, y2 = 4 * y + 1;
  const int64_t roundHalf = (int64_t{1} << p.warpShift) / 2;
  const auto coordinate = [&](int64_t perX, int64_t perY, int64_t origin) {
    // If L is the warped luma position, the chroma one is L / 2 - s / 4, computed as (2 * L - s) /
    // 4; hence the two extra bits of shift. Without motion, s = 2 and x = 3 give (2 * 13 - 2) / 4
    // = 6, which is sample 3 again.
    return (perX * x2 + perY * y2 + ((2 * origin - s) << p.warpShift) + 4 * roundHalf) >> (p.warpShift + 2);
  };
  return {coordinate(p.perX.x, p.perY.x, p.origin.x), coordinate(p.perX.y, p.perY.y, p.origin.y)};
}

WarpPoint MPEG4Core_WarpPositionsPerspectiveChroma(const MPEG4GMCParams& p, int x, int y) {
  const int s = p.warpScale;
  const int x2 = 4 * x + 1, y2 = 4 * y + 1;
  // The weight of 2 matches the doubled coordinates, so numerators and denominator are all doubled
  // and their quotient is unchanged.
  const double denominator = p.denominator.At(x2, y2, 2);
  return {PerspectivePosition(2 * p.numeratorX.At(x2, y2, 2) - s * denominator, 4 * denominator),
          PerspectivePosition(2 * p.numeratorY.At(x2, y2, 2) - s * denominator, 4 * denominator)};
}

// kSize is both the side of the square and the distance between macroblocks in that plane. The
// model is a template argument, so the choice is made once per square and not per sample.
template <int kSize, auto PositionOf>
WarpPositions<kSize> PositionsOfSquare(const MPEG4GMCParams& params, int mbX, int mbY) {
  WarpPositions<kSize> positions;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) positions[y * kSize + x] = PositionOf(params, mbX * kSize + x, mbY * kSize + y);
  return positions;
}

}  // namespace

MPEG4GMCParams MPEG4Core_SetupGMC(const VideoObjectLayer& layer, const Trajectories& trajectories) {
  // At least 1, because VirtualOffset divides by the size and CeilLog2 cannot take 0.
  const int width = std::max<int>(layer.video_object_layer_width, 1);
  const int height = std::max<int>(layer.video_object_layer_height, 1);
  const int scaleBits = layer.sprite_warping_accuracy + 1;
  MPEG4GMCParams params{
      .points = layer.no_of_sprite_warping_points, .warpScale = 1 << scaleBits, .warpScaleLog2 = scaleBits};
  const Corners corners = WarpedCorners(trajectories, params.warpScale, width, height);
  // Without points the origin stays zero from the initialisation, whatever the trajectories hold.
  if (params.points > 0) params.origin = corners[0];
  if (params.points == 2 || params.points == 3) MPEG4Core_SetupGMCAffine(params, corners, width, height);
  if (params.points == 4) MPEG4Core_SetupGMCPerspective(params, corners, width, height);
  return params;
}

WarpPositions<kMbSize> MPEG4Core_WarpPositionsLuma(const MPEG4GMCParams& params, int mbX, int mbY) {
  if (params.points < 2) return PositionsOfSquare<kMbSize, MPEG4Core_WarpPositionsTranslationLuma>(params, mbX, mbY);
  if (params.points == 4) return PositionsOfSquare<kMbSize, MPEG4Core_WarpPositionsPerspectiveLuma>(params, mbX, mbY);
  return PositionsOfSquare<kMbSize, MPEG4Core_WarpPositionsAffineLuma>(params, mbX, mbY);
}

WarpPositions<kBlockSize> MPEG4Core_WarpPositionsChroma(const MPEG4GMCParams& params, int mbX, int mbY) {
  if (params.points < 2)
    return PositionsOfSquare<kBlockSize, MPEG4Core_WarpPositionsTranslationChroma>(params, mbX, mbY);
  if (params.points == 4)
    return PositionsOfSquare<kBlockSize, MPEG4Core_WarpPositionsPerspectiveChroma>(params, mbX, mbY);
  return PositionsOfSquare<kBlockSize, MPEG4Core_WarpPositionsAffineChroma>(params, mbX, mbY);
}

WarpPoint MPEG4Core_GMCAverageVector(const MPEG4GMCParams& params, const WarpPositions<kMbSize>& positions, int mbX,
                                     int mbY, bool quarterSample) {
  WarpPoint sum{};
  for (int i = 0; i < kMbSize * kMbSize; ++i) {
    sum.x += positions[i].x - (mbX * kMbSize + i % kMbSize) * params.warpScale;
    sum.y += positions[i].y - (mbY * kMbSize + i / kMbSize) * params.warpScale;
  }
  // The 8 divides by the 256 samples, warpScaleLog2 goes to whole samples, and 1 or 2 bits come
  // back for half or quarter samples. With s = 4 and half samples the shift is 9: a uniform
  // displacement of 6 sums to 1536, and the mean is 3.
  const int shift = 8 + params.warpScaleLog2 - (quarterSample ? 2 : 1);
  // Rounds halves away from zero; the extra -1 does that for negative totals.
  const auto mean = [&](int64_t total) { return (total + (1 << (shift - 1)) - (total < 0)) >> shift; };
  return {mean(sum.x), mean(sum.y)};
}

template <int kSize>
void MPEG4Core_WarpBlock(Area destination, const MPEG4Plane& reference, const MPEG4GMCParams& params,
                         const WarpPositions<kSize>& positions, int rounding) {
  const int s = params.warpScale, bits = params.warpScaleLog2;
  for (int i = 0; i < kSize * kSize; ++i) {
    // Clamping first keeps the remainder and the shift below from seeing negative values. At the
    // last column or row the fraction is 0, so the neighbour beyond has no weight, but it is still
    // read and the plane needs its border.
    const int x = static_cast<int>(std::clamp<int64_t>(positions[i].x, 0, (reference.width - 1) * s));
    const int y = static_cast<int>(std::clamp<int64_t>(positions[i].y, 0, (reference.height - 1) * s));
    const int fx = x % s, fy = y % s;
    const uint8_t* upper = reference.Sample(x >> bits, y >> bits);
    const uint8_t* lower = upper + reference.stride;
    const int sum = (s - fy) * ((s - fx) * upper[0] + fx * upper[1]) + fy * ((s - fx) * lower[0] + fx * lower[1]);
    // The weights add up to s * s, hence the shift by 2 * bits. A rounding of 1 sends exact halves
    // down: with s = 2, midway between 10 and 11, the sum 42 gives 11 without it and 10 with it.
    destination.Row(i / kSize)[i % kSize] = static_cast<uint8_t>((sum + s * s / 2 - rounding) >> 2 * bits);
  }
}

// The template is defined only in this source file, so another size needs its own instantiation
// here to link.
template void MPEG4Core_WarpBlock<kBlockSize>(Area, const MPEG4Plane&, const MPEG4GMCParams&,
                                              const WarpPositions<kBlockSize>&, int);
template void MPEG4Core_WarpBlock<kMbSize>(Area, const MPEG4Plane&, const MPEG4GMCParams&,
                                           const WarpPositions<kMbSize>&, int);

}  // namespace kestrix::mpeg4
