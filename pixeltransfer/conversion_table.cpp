/*
 * Holds the fixed table of conversions that need no client's capability, and the lookup in it.
 * Pair builds a row at compile time from two formats, each tied to its memory layout, and Copy
 * builds one for a format that is passed through unchanged. FindConversionPair returns a pointer
 * into the table. The configuration keeps that pointer and reads from it the kernel to run,
 * whether scaling may follow, which matrix applies and what becomes of the chroma tags.
 */
#include "pixeltransfer/conversion_table.h"

#include <kestrix/platform/wexa.h>

#include <algorithm>
#include <cstring>

#include "pixeltransfer/kernels/convert_sse2.h"
#include "platform/wexa/pixel_format.h"

namespace kestrix {
namespace {

// Ties a format code to the layout type from which its kernels are generated, so that a row cannot
// name one format and be compiled for another. In ByteRgb the numbers are the byte positions of
// red, green, blue and, if present, alpha: ARGB has red at 1 and alpha at 0.
template <uint32_t kFormatCode, class FormatLayout>
struct TypedFormat {
  static constexpr uint32_t kCode = kFormatCode;
  using Layout = FormatLayout;
};

using Format_2vuy = TypedFormat<kWXPixelFormat_2vuy, Packed422<Range::kVideo, 1>>;
using Format_yuvs = TypedFormat<kWXPixelFormat_yuvs, Packed422<Range::kVideo, 0>>;
using Format_yuvf = TypedFormat<kWXPixelFormat_yuvf, Packed422<Range::kFull, 0>>;
using Format_a2vy = TypedFormat<kWXPixelFormat_a2vy, Packed422WithAlpha>;
using Format_420v = TypedFormat<kWXPixelFormat_420v, Biplanar<Range::kVideo, 1>>;
using Format_420f = TypedFormat<kWXPixelFormat_420f, Biplanar<Range::kFull, 1>>;
using Format_444v = TypedFormat<kWXPixelFormat_444v, Biplanar<Range::kVideo, 0>>;
using Format_444f = TypedFormat<kWXPixelFormat_444f, Biplanar<Range::kFull, 0>>;
using Format_y420 = TypedFormat<kWXPixelFormat_y420, Planar420<Range::kVideo>>;
using Format_f420 = TypedFormat<kWXPixelFormat_f420, Planar420<Range::kFull>>;
using Format_ARGB = TypedFormat<kWXPixelFormat_ARGB, ByteRgb<1, 2, 3, 0>>;
using Format_BGRA = TypedFormat<kWXPixelFormat_BGRA, ByteRgb<2, 1, 0, 3>>;
using Format_RGBA = TypedFormat<kWXPixelFormat_RGBA, ByteRgb<0, 1, 2, 3>>;
using Format_RGB = TypedFormat<kWXPixelFormat_RGB, ByteRgb<0, 1, 2>>;
using Format_L565 = TypedFormat<kWXPixelFormat_L565, Rgb565>;
using Format_InvertedGray = TypedFormat<kWXPixelFormat_InvertedGray, Gray<true>>;
using Format_L008 = TypedFormat<kWXPixelFormat_L008, Gray<false>>;

// Row by row, so that nothing beside the rectangle is touched, and in whole blocks. The two buffers may be one.
void CopyPlanes(const Conversion& conversion, uint32_t format) {
  // The layout is used unchecked, so a format given a Copy row must also have an entry among the
  // pixel format layouts.
  const PixelFormatLayout& layout = *FindPixelFormatLayout(format);
  for (int i = 0; i < layout.planeCount; ++i) {
    const PlaneBlockRecord& block = layout.planes[i];
    // Rounded up to whole blocks: a width of 8 in blocks of six pixels gives (8 + 5) / 6 = 2
    // blocks, so the copy may run past the rectangle to the end of its last block.
    const int blocks = (conversion.width + block.HorizontalUnit() - 1) / block.HorizontalUnit();
    // The leading factor makes the whole product a size_t rather than an int.
    const size_t length = size_t{1} * block.BytesPerBlock() * blocks;
    // Rows are rounded up as well: with a vertical unit of 2, a height of 1081 copies 541 rows,
    // the last at y = 540. Only memmove allows a row to be copied onto itself, as happens when
    // both buffers are one.
    for (int y = 0; y * block.VerticalUnit() < conversion.height; ++y)
      std::memmove(conversion.destination[i].Row(y), conversion.source[i].Row(y), length);
  }
}

using enum ChromaTags;
// Names for the `scalable` column. With kSameSize, PrepareBuiltInRoute refuses to scale, but a
// client's capability that scales in one of the two formats may still do so, since ChooseRoute
// looks for it before it reads this flag.
constexpr bool kScalable = true, kSameSize = false;

template <class Source, class Destination>
constexpr ConversionPair Pair(ChromaTags chroma, bool scalable) {
  using From = typename Source::Layout;
  using To = typename Destination::Layout;
  // Applies to the destination 420f alone; the same source going to 420v follows the matrix that
  // it names. RunConverterKernel and DescribeChroma both read this flag, so the matrix used and
  // the matrix tagged stay the same.
  const bool alwaysBt709 = RgbLayout<From> && Destination::kCode == kWXPixelFormat_420f;
  // Naming the two functions here instantiates both kernels for the pair of layouts, so a pair
  // that they cannot handle fails to compile rather than at run time.
  return {Source::kCode, Destination::kCode, chroma, scalable, alwaysBt709, Convert<From, To>, Convert_SSE2<From, To>};
}

template <uint32_t kFormat>
constexpr ConversionPair Copy(bool scalable) {
  // A kernel receives only a Conversion, which is not where CopyPlanes learns the format. The
  // format is therefore a template argument, which the lambda can use without a capture.
  constexpr ConverterKernel kCopy = [](const Conversion& conversion) { CopyPlanes(conversion, kFormat); };
  // The samples do not change, so the chroma tags stay true and no matrix is involved. One
  // function fills both kernel columns.
  return {kFormat, kFormat, kKept, scalable, false, kCopy, kCopy};
}

// Each row holds for one direction only, and the flags may differ between the two: 2vuy to RGB is
// kSameSize, RGB to 2vuy is kScalable. Nor does the destination settle the flag: 420v to yuvf is
// kSameSize, BGRA to yuvf is kScalable. A format converts to itself only through a Copy row; RGB
// has none, so RGB to RGB needs a capability. A Copy row marked kScalable also admits scaling
// within the format, and then the scaler stage runs alone, without the copy.
constexpr ConversionPair kPairs[] = {
    Pair<Format_2vuy, Format_yuvs>(kKept, kScalable),
    Pair<Format_2vuy, Format_420v>(kDownsampled420, kScalable),
    Pair<Format_2vuy, Format_420f>(kDownsampled420, kScalable),
    Pair<Format_2vuy, Format_y420>(kDownsampled420, kScalable),
    Pair<Format_2vuy, Format_BGRA>(kRemoved, kScalable),
    Pair<Format_2vuy, Format_RGB>(kRemoved, kSameSize),
    Pair<Format_2vuy, Format_ARGB>(kRemoved, kScalable),
    Pair<Format_2vuy, Format_InvertedGray>(kRemoved, kSameSize),

    Pair<Format_yuvs, Format_2vuy>(kKept, kScalable),
    Pair<Format_yuvs, Format_420v>(kDownsampled420, kScalable),
    Pair<Format_yuvs, Format_420f>(kDownsampled420, kScalable),
    Pair<Format_yuvs, Format_y420>(kDownsampled420, kScalable),
    Pair<Format_yuvs, Format_BGRA>(kRemoved, kScalable),
    Pair<Format_yuvs, Format_RGB>(kRemoved, kSameSize),
    Pair<Format_yuvs, Format_ARGB>(kRemoved, kScalable),
    Pair<Format_yuvs, Format_InvertedGray>(kRemoved, kSameSize),

    Pair<Format_yuvf, Format_420v>(kDownsampled420, kSameSize),
    Pair<Format_yuvf, Format_420f>(kDownsampled420, kScalable),

    Pair<Format_a2vy, Format_BGRA>(kRemoved, kSameSize),
    Pair<Format_a2vy, Format_RGB>(kRemoved, kSameSize),
    Pair<Format_a2vy, Format_ARGB>(kRemoved, kSameSize),
    Pair<Format_a2vy, Format_InvertedGray>(kRemoved, kSameSize),

    Pair<Format_420v, Format_2vuy>(kKept, kScalable),
    Pair<Format_420v, Format_yuvs>(kKept, kScalable),
    Pair<Format_420v, Format_yuvf>(kKept, kSameSize),
    Pair<Format_420v, Format_420f>(kKept, kScalable),
    Pair<Format_420v, Format_y420>(kKept, kScalable),
    Pair<Format_420v, Format_444v>(kKept, kSameSize),
    Pair<Format_420v, Format_L008>(kRemoved, kSameSize),
    Pair<Format_420v, Format_BGRA>(kRemoved, kScalable),
    Pair<Format_420v, Format_RGB>(kRemoved, kSameSize),
    Pair<Format_420v, Format_ARGB>(kRemoved, kScalable),
    Pair<Format_420v, Format_InvertedGray>(kRemoved, kSameSize),

    Pair<Format_420f, Format_2vuy>(kKept, kScalable),
    Pair<Format_420f, Format_yuvs>(kKept, kScalable),
    Pair<Format_420f, Format_yuvf>(kKept, kSameSize),
    Pair<Format_420f, Format_420v>(kKept, kScalable),
    Pair<Format_420f, Format_y420>(kKept, kScalable),
    Pair<Format_420f, Format_f420>(kKept, kSameSize),
    Pair<Format_420f, Format_444f>(kKept, kSameSize),
    Pair<Format_420f, Format_L008>(kRemoved, kSameSize),
    Pair<Format_420f, Format_BGRA>(kRemoved, kScalable),
    Pair<Format_420f, Format_RGBA>(kRemoved, kSameSize),
    Pair<Format_420f, Format_RGB>(kRemoved, kSameSize),
    Pair<Format_420f, Format_ARGB>(kRemoved, kScalable),
    Pair<Format_420f, Format_InvertedGray>(kRemoved, kSameSize),

    Pair<Format_y420, Format_2vuy>(kKept, kScalable),
    Pair<Format_y420, Format_yuvs>(kKept, kScalable),
    Pair<Format_y420, Format_420v>(kKept, kScalable),
    Pair<Format_y420, Format_420f>(kKept, kScalable),
    Pair<Format_y420, Format_444v>(kKept, kSameSize),
    Pair<Format_y420, Format_BGRA>(kRemoved, kScalable),
    Pair<Format_y420, Format_ARGB>(kRemoved, kScalable),

    Pair<Format_f420, Format_420f>(kKept, kScalable),

    Pair<Format_444v, Format_420v>(kKept, kSameSize),
    Pair<Format_444v, Format_BGRA>(kKept, kSameSize),

    Pair<Format_444f, Format_420v>(kKept, kSameSize),
    Pair<Format_444f, Format_BGRA>(kKept, kSameSize),

    Pair<Format_L565, Format_BGRA>(kKept, kSameSize),

    Pair<Format_L008, Format_420v>(kCentered420, kSameSize),
    Pair<Format_L008, Format_420f>(kCentered420, kSameSize),

    Pair<Format_BGRA, Format_2vuy>(kCentered422, kScalable),
    Pair<Format_BGRA, Format_yuvs>(kCentered422, kScalable),
    Pair<Format_BGRA, Format_yuvf>(kKept, kScalable),
    Pair<Format_BGRA, Format_a2vy>(kCentered422, kSameSize),
    Pair<Format_BGRA, Format_420v>(kCentered420, kScalable),
    Pair<Format_BGRA, Format_420f>(kCentered420, kScalable),
    Pair<Format_BGRA, Format_y420>(kCentered420, kScalable),
    Pair<Format_BGRA, Format_ARGB>(kKept, kScalable),

    Pair<Format_RGB, Format_2vuy>(kCentered422, kScalable),
    Pair<Format_RGB, Format_yuvs>(kCentered422, kScalable),
    Pair<Format_RGB, Format_a2vy>(kCentered422, kSameSize),
    Pair<Format_RGB, Format_420v>(kCentered420, kScalable),
    Pair<Format_RGB, Format_420f>(kCentered420, kScalable),

    Pair<Format_ARGB, Format_2vuy>(kCentered422, kScalable),
    Pair<Format_ARGB, Format_yuvs>(kCentered422, kScalable),
    Pair<Format_ARGB, Format_a2vy>(kCentered422, kSameSize),
    Pair<Format_ARGB, Format_420v>(kCentered420, kScalable),
    Pair<Format_ARGB, Format_420f>(kCentered420, kScalable),
    Pair<Format_ARGB, Format_y420>(kCentered420, kScalable),
    Pair<Format_ARGB, Format_BGRA>(kKept, kScalable),

    Pair<Format_InvertedGray, Format_2vuy>(kCentered422, kScalable),
    Pair<Format_InvertedGray, Format_yuvs>(kCentered422, kScalable),
    Pair<Format_InvertedGray, Format_a2vy>(kCentered422, kSameSize),
    Pair<Format_InvertedGray, Format_420v>(kCentered420, kScalable),
    Pair<Format_InvertedGray, Format_420f>(kCentered420, kScalable),

    Copy<kWXPixelFormat_2vuy>(kScalable),
    Copy<kWXPixelFormat_yuvs>(kScalable),
    Copy<kWXPixelFormat_yuvf>(kScalable),
    Copy<kWXPixelFormat_420v>(kScalable),
    Copy<kWXPixelFormat_420f>(kScalable),
    Copy<kWXPixelFormat_y420>(kScalable),
    Copy<kWXPixelFormat_f420>(kSameSize),
    Copy<kWXPixelFormat_v408>(kSameSize),
    Copy<kWXPixelFormat_y408>(kSameSize),
    Copy<kWXPixelFormat_r408>(kSameSize),
    Copy<kWXPixelFormat_y416>(kSameSize),
    Copy<kWXPixelFormat_v210>(kSameSize),
    Copy<kWXPixelFormat_v216>(kSameSize),
    Copy<kWXPixelFormat_b64a>(kSameSize),
    Copy<kWXPixelFormat_r4fl>(kSameSize),
    Copy<kWXPixelFormat_R10k>(kSameSize),
    Copy<kWXPixelFormat_BGRA>(kScalable),
    Copy<kWXPixelFormat_ARGB>(kScalable),
    Copy<kWXPixelFormat_InvertedGray>(kSameSize),
};

}  // namespace

// The span views a constant array, so it stays valid for the life of the program.
std::span<const ConversionPair> ConversionPairs() { return kPairs; }

// Scans the rows in order and takes the first match, so a second row for the same pair would have
// no effect. Null means that there is no built-in conversion; a pointer that is returned stays
// valid, which lets a configuration hold it between transfers.
const ConversionPair* FindConversionPair(uint32_t source, uint32_t destination) {
  const auto pair = std::find_if(std::begin(kPairs), std::end(kPairs), [=](const ConversionPair& candidate) {
    return candidate.source == source && candidate.destination == destination;
  });
  return pair == std::end(kPairs) ? nullptr : pair;
}

}  // namespace kestrix
