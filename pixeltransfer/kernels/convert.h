// The portable converter kernels, one template for each pair of layout families. Each converts the columns from
// `left` on, which is even, so that it can finish what its SSE2 twin began. Chroma is replicated, never interpolated.

#pragma once

#include <algorithm>

#include "pixeltransfer/kernels/color.h"
#include "pixeltransfer/kernels/layouts.h"

namespace kestrix {

// The other row or column of a chroma block that starts at `position`. A lone last one stands in for it.
constexpr int Partner(int position, int shift, int size) { return std::min(position + shift, size - 1); }

template <class Layout>
constexpr int ChromaWidth(int width) {
  return (width + Layout::kShiftX) >> Layout::kShiftX;
}

// The sums are truncated, not rounded.
template <YCbCrLayout Source, RgbLayout Destination>
void ConvertColumns(const Conversion c, int left) {
  const ToRgbWeights weights = WeightsToRgb(Source::kRange, c.matrix);
  for (int y = 0; y < c.height; ++y) {
    const Source in(c.source, y);
    const Destination out(c.destination, y);
    for (int x = left; x < c.width; ++x) {
      const int luma = (in.Y(x) - BlackLevel(Source::kRange)) * weights.luma;
      const int cb = in.Cb(x >> Source::kShiftX) - kNeutralChroma;
      const int cr = in.Cr(x >> Source::kShiftX) - kNeutralChroma;
      const auto component = [luma](int chroma) { return ClampToByte((luma + chroma) >> kColorFractionBits); };
      Rgba color{component(weights.crToR * cr), component(weights.cbToG * cb + weights.crToG * cr),
                 component(weights.cbToB * cb)};
      if constexpr (Source::kAlphaPlane) color.a = in.alpha[x];
      out.Set(x, color);
    }
  }
}

// Chroma is the rounded mean of the pixels that share it. A 4:2:2 row counts as both rows of its blocks.
template <RgbLayout Source, YCbCrLayout Destination>
void ConvertColumns(const Conversion c, int left) {
  const FromRgbWeights weights = WeightsFromRgb(Destination::kRange, c.matrix);
  constexpr int kLumaOffset = OffsetAndHalf(BlackLevel(Destination::kRange), kColorFractionBits);
  constexpr int kChromaOffset = OffsetAndHalf(kNeutralChroma, kChromaSumBits);

  for (int y = 0; y < c.height; y += 1 << Destination::kShiftY) {
    const int lowerY = Partner(y, Destination::kShiftY, c.height);
    const Source in[2] = {{c.source, y}, {c.source, lowerY}};
    const Destination out[2] = {{c.destination, y}, {c.destination, lowerY}};
    for (int x = left; x < c.width; x += 2) {
      Rgba sum{0, 0, 0};
      for (int row = 0; row < 2; ++row) {
        for (const int column : {x, Partner(x, 1, c.width)}) {
          const Rgba color = in[row].Get(column);
          sum = {sum.r + color.r, sum.g + color.g, sum.b + color.b};
          out[row].Y(column) = static_cast<uint8_t>((weights.y(color) + kLumaOffset) >> kColorFractionBits);
          if constexpr (Destination::kAlphaPlane) out[row].alpha[column] = static_cast<uint8_t>(color.a);
        }
      }
      // Pure blue and pure red come to 256 in full range.
      out[0].Cb(x / 2) = ClampToByte((weights.cb(sum) + kChromaOffset) >> kChromaSumBits);
      out[0].Cr(x / 2) = ClampToByte((weights.cr(sum) + kChromaOffset) >> kChromaSumBits);
    }
  }
}

// Where chroma is thinned out, the top-left sample of a block is kept, or on request its truncated mean with the one
// below.
template <YCbCrLayout Source, YCbCrLayout Destination>
void ConvertColumns(const Conversion c, int left) {
  using Map = RangeMap<Source::kRange, Destination::kRange>;
  const bool average = Source::kPacked && Destination::kShiftY == 1 && c.average;

  for (int y = 0; y < c.height; ++y) {
    const Source in(c.source, y);
    const Destination out(c.destination, y);
    for (int x = left; x < c.width; ++x) out.Y(x) = Map::Luma(in.Y(x));
    if (y & Destination::kShiftY) continue;

    const Source lower(c.source, Partner(y, average, c.height));
    for (int k = left >> Destination::kShiftX; k < ChromaWidth<Destination>(c.width); ++k) {
      const int from = k << Destination::kShiftX >> Source::kShiftX;
      out.Cb(k) = Map::Chroma((in.Cb(from) + lower.Cb(from)) >> 1);
      out.Cr(k) = Map::Chroma((in.Cr(from) + lower.Cr(from)) >> 1);
    }
  }
}

// Packed sources truncate like their colour kernels; planar ones round through the range table.
template <YCbCrLayout Source, GrayLayout Destination>
void ConvertColumns(const Conversion c, int left) {
  constexpr int kLumaWeight = WeightsToRgb(Source::kRange, ColorMatrix::kBt601).luma;
  for (int y = 0; y < c.height; ++y) {
    const Source in(c.source, y);
    const Destination out(c.destination, y);
    for (int x = left; x < c.width; ++x) {
      if constexpr (Source::kPacked)
        out.Set(x, ClampToByte((in.Y(x) - BlackLevel(Source::kRange)) * kLumaWeight >> kColorFractionBits));
      else
        out.Set(x, RangeMap<Source::kRange, Range::kFull>::Luma(in.Y(x)));
    }
  }
}

// Packed destinations weigh gray like any other colour; planar ones go through the range table.
template <GrayLayout Source, YCbCrLayout Destination>
void ConvertColumns(const Conversion c, int left) {
  const int lumaWeight = WeightsFromRgb(Destination::kRange, c.matrix).y({1, 1, 1});
  constexpr int kLumaOffset = OffsetAndHalf(BlackLevel(Destination::kRange), kColorFractionBits);
  for (int y = 0; y < c.height; ++y) {
    const Source in(c.source, y);
    const Destination out(c.destination, y);
    for (int x = left; x < c.width; ++x) {
      if constexpr (Destination::kPacked)
        out.Y(x) = static_cast<uint8_t>((in.Get(x) * lumaWeight + kLumaOffset) >> kColorFractionBits);
      else
        out.Y(x) = RangeMap<Range::kFull, Destination::kRange>::Luma(in.Get(x));
      if constexpr (Destination::kAlphaPlane) out.alpha[x] = kOpaque;
    }
    for (int k = left / 2; k < ChromaWidth<Destination>(c.width); ++k) out.Cb(k) = out.Cr(k) = kNeutralChroma;
  }
}

template <RgbLayout Source, RgbLayout Destination>
void ConvertColumns(const Conversion c, int left) {
  for (int y = 0; y < c.height; ++y) {
    const Source in(c.source, y);
    const Destination out(c.destination, y);
    for (int x = left; x < c.width; ++x) out.Set(x, in.Get(x));
  }
}

template <class Source, class Destination>
void Convert(const Conversion& conversion) {
  ConvertColumns<Source, Destination>(conversion, 0);
}

}  // namespace kestrix
