// Where the samples of each pixel format lie. A layout is a view of one row of pixels; the kernels are templates
// over a source and a destination layout.

#pragma once

#include <cstdint>

#include "pixeltransfer/kernels/conversion.h"

namespace kestrix {

enum class Range { kVideo, kFull };
enum class Family { kYCbCr, kRgb, kGray };

template <class Layout>
concept YCbCrLayout = Layout::kFamily == Family::kYCbCr;
template <class Layout>
concept RgbLayout = Layout::kFamily == Family::kRgb;
template <class Layout>
concept GrayLayout = Layout::kFamily == Family::kGray;

// In YCbCr layouts `x` counts pixels and `k` chroma samples. One chroma sample covers 2^kShiftX by 2^kShiftY pixels.
template <Range kSampleRange, int kChromaShiftX, int kChromaShiftY>
struct YCbCrTraits {
  static constexpr Family kFamily = Family::kYCbCr;
  static constexpr Range kRange = kSampleRange;
  static constexpr int kShiftX = kChromaShiftX;
  static constexpr int kShiftY = kChromaShiftY;
  static constexpr bool kPacked = false;
  static constexpr bool kAlphaPlane = false;
};

// Two pixels in four bytes; luma takes either the even or the odd ones.
template <Range kSampleRange, int kLumaByte>
struct Packed422 : YCbCrTraits<kSampleRange, 1, 0> {
  static constexpr bool kPacked = true;
  uint8_t* bytes;

  Packed422(const Planes& planes, int y) : bytes(planes[0].Row(y)) {}
  uint8_t& Y(int x) const { return bytes[2 * x + kLumaByte]; }
  uint8_t& Cb(int k) const { return bytes[4 * k + 1 - kLumaByte]; }
  uint8_t& Cr(int k) const { return bytes[4 * k + 3 - kLumaByte]; }
};

struct Packed422WithAlpha : Packed422<Range::kVideo, 1> {
  static constexpr bool kAlphaPlane = true;
  uint8_t* alpha;

  Packed422WithAlpha(const Planes& planes, int y) : Packed422(planes, y), alpha(planes[1].Row(y)) {}
};

template <Range kSampleRange, int kShift>
struct Biplanar : YCbCrTraits<kSampleRange, kShift, kShift> {
  uint8_t* luma;
  uint8_t* chroma;

  Biplanar(const Planes& planes, int y) : luma(planes[0].Row(y)), chroma(planes[1].Row(y >> kShift)) {}
  uint8_t& Y(int x) const { return luma[x]; }
  uint8_t& Cb(int k) const { return chroma[2 * k]; }
  uint8_t& Cr(int k) const { return chroma[2 * k + 1]; }
};

template <Range kSampleRange>
struct Planar420 : YCbCrTraits<kSampleRange, 1, 1> {
  uint8_t* luma;
  uint8_t* cb;
  uint8_t* cr;

  Planar420(const Planes& planes, int y)
      : luma(planes[0].Row(y)), cb(planes[1].Row(y >> 1)), cr(planes[2].Row(y >> 1)) {}
  uint8_t& Y(int x) const { return luma[x]; }
  uint8_t& Cb(int k) const { return cb[k]; }
  uint8_t& Cr(int k) const { return cr[k]; }
};

inline constexpr int kOpaque = 255;

struct Rgba {
  int r, g, b, a = kOpaque;
};

inline constexpr int kNoAlphaByte = -1;

// One byte a component, at these offsets in the pixel.
template <int kRedByte, int kGreenByte, int kBlueByte, int kAlphaByte = kNoAlphaByte>
struct ByteRgb {
  static constexpr Family kFamily = Family::kRgb;
  static constexpr int kR = kRedByte, kG = kGreenByte, kB = kBlueByte, kA = kAlphaByte;
  static constexpr int kPixelBytes = kA == kNoAlphaByte ? 3 : 4;
  uint8_t* bytes;

  ByteRgb(const Planes& planes, int y) : bytes(planes[0].Row(y)) {}

  Rgba Get(int x) const {
    const uint8_t* pixel = bytes + x * kPixelBytes;
    return {pixel[kR], pixel[kG], pixel[kB], kA == kNoAlphaByte ? kOpaque : pixel[kA]};
  }

  void Set(int x, Rgba color) const {
    uint8_t* pixel = bytes + x * kPixelBytes;
    pixel[kR] = static_cast<uint8_t>(color.r);
    pixel[kG] = static_cast<uint8_t>(color.g);
    pixel[kB] = static_cast<uint8_t>(color.b);
    if constexpr (kA != kNoAlphaByte) pixel[kA] = static_cast<uint8_t>(color.a);
  }
};

// Little-endian 5-6-5 words. The high bits of a component are repeated in its low ones.
struct Rgb565 {
  static constexpr Family kFamily = Family::kRgb;
  static constexpr int kPixelBytes = 2;
  const uint8_t* bytes;

  Rgb565(const Planes& planes, int y) : bytes(planes[0].Row(y)) {}

  Rgba Get(int x) const {
    const int word = bytes[2 * x] | bytes[2 * x + 1] << 8;
    const int r = word >> 11, g = word >> 5 & 63, b = word & 31;
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
  }
};

// One byte a pixel. Get and Set speak of full-range lightness, whichever way round it is stored.
template <bool kWhiteIsZero>
struct Gray {
  static constexpr Family kFamily = Family::kGray;
  static constexpr int kInversion = kWhiteIsZero ? 255 : 0;
  uint8_t* bytes;

  Gray(const Planes& planes, int y) : bytes(planes[0].Row(y)) {}
  int Get(int x) const { return bytes[x] ^ kInversion; }
  void Set(int x, int lightness) const { bytes[x] = static_cast<uint8_t>(lightness ^ kInversion); }
};

}  // namespace kestrix
