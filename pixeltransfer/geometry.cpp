/*
 * Works out which part of a source buffer goes to which part of a destination, and the clean
 * aperture and pixel aspect ratio that the result should carry.
 * PixelTransferSession_ComputeRectangles narrows the source to its crop and clean aperture, places
 * it by the scaling mode, and then widens both rectangles to whole chroma samples. An empty
 * rectangle at any stage means that there is nothing to transfer.
 * PixelTransferSession_FillBlackOutsideRect later blackens whatever the chosen rectangle leaves
 * uncovered.
 */
#include "pixeltransfer/geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/cxx/media.h"
#include "platform/wexa/black_fill.h"

namespace kestrix {
namespace {

bool SameSize(PixelRect a, PixelRect b) { return a.width == b.width && a.height == b.height; }

PixelRect Intersect(PixelRect a, PixelRect b) {
  // Computed in 64 bits because start plus size can exceed 32. Rectangles that do not meet give a
  // size of 0 rather than a negative one: 0 to 10 against 20 to 30 is 10 - 20, raised to 0.
  const auto overlap = [](int64_t startA, int64_t sizeA, int64_t startB, int64_t sizeB) {
    return static_cast<int32_t>(
        std::max<int64_t>(0, std::min(startA + sizeA, startB + sizeB) - std::max(startA, startB)));
  };
  return {std::max(a.x, b.x), std::max(a.y, b.y), overlap(a.x, a.width, b.x, b.width),
          overlap(a.y, a.height, b.y, b.height)};
}

// ---- Clean apertures. Their offsets are those of the aperture's centre from the buffer's. ----

// None unless the aperture is complete and lies inside the buffer.
std::optional<PixelRect> CleanApertureRect(BQTypeRef aperture, const BufferShape& buffer) {
  // A missing number counts as 0, so an aperture without a width or height is refused, while one
  // without offsets is taken as centred.
  const auto entry = [aperture](BQStringRef key) -> int64_t { return GetNumber<int32_t>(aperture, key).value_or(0); };
  const int64_t width = entry(kWXImageBufferCleanApertureWidthKey),
                height = entry(kWXImageBufferCleanApertureHeightKey);
  // A width of 704 in a buffer of 720 with an offset of 4 starts at (720 - 704) / 2 + 4 = 12.
  const int64_t x = (buffer.width - width) / 2 + entry(kWXImageBufferCleanApertureHorizontalOffsetKey);
  const int64_t y = (buffer.height - height) / 2 + entry(kWXImageBufferCleanApertureVerticalOffsetKey);
  if (x < 0 || width <= 0 || x + width > buffer.width || y < 0 || height <= 0 || y + height > buffer.height)
    return std::nullopt;
  return PixelRect{int32_t(x), int32_t(y), int32_t(width), int32_t(height)};
}

// From lengths in a source rectangle to lengths in the destination that it is stretched over.
class Stretch {
 public:
  Stretch(int32_t from, int32_t to) : factor_(static_cast<float>(static_cast<double>(to) / from)) {}

  int32_t operator()(int32_t length) const {
    // Adding a half before the cast rounds a positive length to the nearest: 5 stretched by 1.5 is
    // 7.5 and becomes 8. The clamp is needed because casting a double outside the range of int32_t
    // is undefined.
    return static_cast<int32_t>(std::clamp<double>(length * double{factor_} + 0.5, INT32_MIN, INT32_MAX));
  }

 private:
  float factor_;
};

// Where `clean`, a part of the crop, lies once the crop fills the destination.
Ref<BQTypeRef> CreateCroppedCleanAperture(const BufferShape& destination, PixelRect crop, PixelRect clean) {
  if (clean.IsEmpty()) return nullptr;
  const Stretch alongX(crop.width, destination.width), alongY(crop.height, destination.height);
  // The offsets run from the crop's centre to the clean part's. For a crop at x = 100, 400 wide,
  // and a clean part at x = 180, 300 wide, that is (300 - 400) / 2 - 100 + 180 = 30; in a
  // destination 800 wide the offset becomes 60 and the width 600.
  return MakeDictionary({
      {kWXImageBufferCleanApertureWidthKey, alongX(clean.width)},
      {kWXImageBufferCleanApertureHeightKey, alongY(clean.height)},
      {kWXImageBufferCleanApertureHorizontalOffsetKey, alongX((clean.width - crop.width) / 2 - crop.x + clean.x)},
      {kWXImageBufferCleanApertureVerticalOffsetKey, alongY((clean.height - crop.height) / 2 - crop.y + clean.y)},
  });
}

Ref<BQTypeRef> CreateScaledCleanAperture(const SourceShape& source, const BufferShape& destination) {
  if (!Cast<BQDictionaryRef>(source.cleanAperture)) return nullptr;
  if (SameSize(source.Bounds(), destination.Bounds())) return source.cleanAperture;

  const Stretch alongX(source.width, destination.width), alongY(source.height, destination.height);
  const Ref<BQMutableDictionaryRef> scaled = MakeDictionary();
  // Copies one entry, stretched, and tells whether it was there.
  const auto scale = [&](BQStringRef key, const Stretch& stretch) {
    const std::optional<int32_t> length = GetNumber<int32_t>(source.cleanAperture, key);
    if (length) Set(scaled, key, stretch(*length));
    return length.has_value();
  };
  // Without a width there is no aperture at all; without a height the result holds the width
  // alone, and the offsets are not looked at.
  if (!scale(kWXImageBufferCleanApertureWidthKey, alongX)) return nullptr;
  if (scale(kWXImageBufferCleanApertureHeightKey, alongY)) {
    scale(kWXImageBufferCleanApertureHorizontalOffsetKey, alongX);
    scale(kWXImageBufferCleanApertureVerticalOffsetKey, alongY);
  }
  return scaled;
}

// ---- Pixel aspect ratios ----

struct Ratio {
  int64_t horizontal, vertical;

  Ratio Reduced() const {
    // At least one term must be nonzero, or the divisor is 0.
    const int64_t divisor = std::gcd(horizontal, vertical);
    return {horizontal / divisor, vertical / divisor};
  }
};

// None unless both spacings are positive.
std::optional<Ratio> SpacingsOf(BQTypeRef aspect) {
  const Ratio ratio{GetNumber<int64_t>(aspect, kWXImageBufferPixelAspectRatioHorizontalSpacingKey).value_or(0),
                    GetNumber<int64_t>(aspect, kWXImageBufferPixelAspectRatioVerticalSpacingKey).value_or(0)};
  if (ratio.horizontal <= 0 || ratio.vertical <= 0) return std::nullopt;
  return ratio;
}

// The pixel aspect with which the destination shows `shown` in the shape that it has in the source.
Ref<BQTypeRef> CreateDestinationPixelAspectRatio(const BufferShape& destination, const SourceShape& source,
                                                 PixelRect shown) {
  const std::optional<Ratio> spacings = SpacingsOf(source.pixelAspectRatio);
  if (!spacings) return nullptr;
  // How much wider each destination pixel must be shown to undo the stretch. For 720x480 shown in
  // 640x480 it is 480 * 720 to 640 * 480, or 9:8; a source ratio of 10:11 then gives 90:88,
  // reduced to 45:44.
  const Ratio squeeze =
      Ratio{int64_t{destination.height} * shown.width, int64_t{destination.width} * shown.height}.Reduced();
  if (squeeze.horizontal == squeeze.vertical) return source.pixelAspectRatio;

  // Both ratios are reduced before they are multiplied, to keep the products small. If one still
  // overflows, no ratio is given rather than a wrong one.
  Ratio product = spacings->Reduced();
  if (__builtin_mul_overflow(product.horizontal, squeeze.horizontal, &product.horizontal) ||
      __builtin_mul_overflow(product.vertical, squeeze.vertical, &product.vertical))
    return nullptr;
  product = product.Reduced();
  return MakeDictionary({{kWXImageBufferPixelAspectRatioHorizontalSpacingKey, product.horizontal},
                         {kWXImageBufferPixelAspectRatioVerticalSpacingKey, product.vertical}});
}

// A rectangle whose pixels need not be square.
struct ShapedRect {
  // A reference, so shrinking a ShapedRect changes the caller's rectangle even when the ShapedRect
  // itself is passed by value or is const.
  PixelRect& rect;
  Ratio spacings;

  ShapedRect(PixelRect& pixels, BQTypeRef aspect) : rect(pixels), spacings(SpacingsOf(aspect).value_or(Ratio{1, 1})) {}

  double PixelRatio() const {
    return static_cast<double>(spacings.horizontal) / static_cast<double>(spacings.vertical);
  }
  double DisplayAspect() const {
    return static_cast<double>(spacings.horizontal) * rect.width /
           (static_cast<double>(spacings.vertical) * rect.height);
  }
};

// Takes the same whole number of pixels off both ends, to come as near to `wanted` as it can.
void Shrink(int32_t& start, int32_t& size, double wanted) {
  // From 1080 to a wanted 810 the margin is 135 at each end. An odd difference cannot be split
  // evenly: from 100 to 75 the margin is 13, which leaves 74. The clamp keeps the size from
  // growing or falling below 0, though it can reach 0.
  const auto margin = static_cast<int32_t>(std::clamp(std::floor((size - wanted) * 0.5 + 0.5), 0.0, size / 2.0));
  start += margin;
  size -= 2 * margin;
}

// Shrinks `yielding` about its centre until it has the display aspect of `model`.
void MatchAspect(ShapedRect yielding, const ShapedRect& model) {
  PixelRect& own = yielding.rect;
  const PixelRect& other = model.rect;
  // A wider model costs rows, a narrower one columns. With square pixels, a 1440x1080 rectangle
  // yielding to a 1920x1080 model wants 1080 * 1440 / 1920 = 810 rows and so keeps rows 135 to
  // 944.
  if (model.DisplayAspect() > yielding.DisplayAspect()) {
    Shrink(own.y, own.height,
           double(other.height) * own.width * yielding.PixelRatio() / (other.width * model.PixelRatio()));
  } else if (model.DisplayAspect() < yielding.DisplayAspect()) {
    Shrink(own.x, own.width,
           double(other.width) * own.height * model.PixelRatio() / (other.height * yielding.PixelRatio()));
  }
}

// ---- Chroma alignment ----

struct Subsampling {
  bool horizontal = false, vertical = false;
};

// A format that is not listed counts as having full chroma, and its rectangles are then not
// aligned. For v210 only the pairing of chroma is covered here; its six-pixel block is checked
// when the route is chosen.
Subsampling SubsamplingOf(uint32_t format) {
  switch (format) {
    case kWXPixelFormat_420v:
    case kWXPixelFormat_420f:
    case kWXPixelFormat_y420:
    case kWXPixelFormat_f420:
      return {true, true};
    case kWXPixelFormat_2vuy:
    case kWXPixelFormat_a2vy:
    case kWXPixelFormat_yuvs:
    case kWXPixelFormat_yuvf:
    case kWXPixelFormat_yuvu:
    case kWXPixelFormat_v210:
    case kWXPixelFormat_v216:
      return {true, false};
    default:
      return {};
  }
}

// A buffer one pixel wide or high keeps that pixel.
BufferShape EvenBufferSize(BufferShape buffer) {
  const Subsampling subsampling = SubsamplingOf(buffer.format);
  if (subsampling.horizontal) buffer.width = std::max(buffer.width & ~1, 1);
  if (subsampling.vertical) buffer.height = std::max(buffer.height & ~1, 1);
  return buffer;
}

// Widens the rectangle to whole chroma samples of `format`, as far as the buffer goes.
PixelRect AlignRectToChroma(uint32_t format, PixelRect rect, const BufferShape& buffer) {
  // The size grows by the odd pixel before the start is moved back, since the step needs the old
  // start. Pixels 3 to 6 (start 3, size 4) become start 2, size 6, which is pixels 2 to 7.
  const auto widen = [](int32_t& start, int32_t& size) {
    size += start & 1;
    start &= ~1;
    size += size & 1;
  };
  const Subsampling subsampling = SubsamplingOf(format);
  if (subsampling.horizontal) widen(rect.x, rect.width);
  if (subsampling.vertical) widen(rect.y, rect.height);
  return Intersect(rect, buffer.Bounds());
}

// ---- The scaling modes ----

struct Placement {
  PixelRect from, to;
  Ref<BQTypeRef> cleanAperture, pixelAspectRatio;
};

// "Normal": the crop is stretched over the whole destination, and the attachments are made to follow.
// `readable` and `writable` are the buffers as far as the transfer uses them.
Placement PlaceStretched(const SourceShape& source, const BufferShape& destination, PixelRect crop, PixelRect clean,
                         PixelRect readable, PixelRect writable) {
  const PixelRect from = Intersect(readable, crop);
  if (from.IsEmpty()) return {};
  // When all that can be read is used, the source's aperture is scaled entry by entry. Otherwise
  // it is rebuilt from `clean`, relative to the part that is used, and is left out if nothing
  // clean remains.
  return {from, writable,
          from == readable ? CreateScaledCleanAperture(source, destination)
                           : CreateCroppedCleanAperture(destination, from, clean),
          CreateDestinationPixelAspectRatio(destination, source, from)};
}

// The other modes go from one clean aperture to the other; "Letterbox" and "Trim" then keep the display aspect.
Placement PlaceInAperture(const SourceShape& source, const BufferShape& destination, const GeometrySettings& settings,
                          PixelRect clean) {
  if (clean.IsEmpty()) return {};
  const std::optional<PixelRect> aperture = CleanApertureRect(settings.destinationCleanAperture, destination);
  // If the requested aperture does not fit the destination, the whole buffer is the target and no
  // clean aperture is reported.
  Placement placed{clean, aperture.value_or(destination.Bounds()),
                   aperture ? settings.destinationCleanAperture : nullptr, settings.destinationPixelAspectRatio};
  if (BQEqual(settings.scalingMode, kKXScalingMode_CropSourceToCleanAperture)) return placed;

  // With no ratio requested, the destination is taken to have the source's pixels. This has to
  // precede the ShapedRects, which read the ratio as they are made.
  if (!placed.pixelAspectRatio) placed.pixelAspectRatio = source.pixelAspectRatio;
  const ShapedRect from(placed.from, source.pixelAspectRatio), to(placed.to, placed.pixelAspectRatio);
  // Letterbox shrinks the destination rectangle, so the whole picture shows with bars; Trim
  // shrinks the source rectangle, so the target is filled and the picture loses its edges.
  if (BQEqual(settings.scalingMode, kKXScalingMode_Letterbox))
    MatchAspect(to, from);
  else
    MatchAspect(from, to);
  return placed;
}

TransferGeometry GeometryOf(const BufferShape& buffer, PixelRect rect) {
  return {buffer.width, buffer.height, rect.width, rect.height, rect.x, rect.y};
}

}  // namespace

std::optional<PixelRect> WholePixels(LNRect rect) {
  const LNRect whole = LNRectIntegral(LNRectStandardize(rect));
  // Written as a negated comparison so that NaN is refused too; the casts below are undefined for
  // NaN and for values out of range.
  for (const float value : {whole.x, whole.y, whole.width, whole.height})
    if (!(std::fabs(value) < 0x1p31f)) return std::nullopt;
  return PixelRect{int32_t(whole.x), int32_t(whole.y), int32_t(whole.width), int32_t(whole.height)};
}

BufferShape BufferShape::Of(WXPixelBufferRef buffer) {
  return {WXPixelBufferGetPixelFormatType(buffer), WXPixelBufferGetWidth(buffer), WXPixelBufferGetHeight(buffer)};
}

std::optional<TransferRectangles> PixelTransferSession_ComputeRectangles(const SourceShape& source,
                                                                         const BufferShape& destination,
                                                                         const GeometrySettings& settings) {
  // The buffers' sizes decide, not the rectangles'. Between buffers of equal size the odd last row
  // or column is kept, so a plain copy reaches it; otherwise both are treated as even wherever
  // their chroma is subsampled.
  const bool resized = !SameSize(source.Bounds(), destination.Bounds());
  const BufferShape readable = resized ? EvenBufferSize(source) : BufferShape(source);
  const BufferShape writable = resized ? EvenBufferSize(destination) : destination;

  const PixelRect clean =
      Intersect(CleanApertureRect(source.cleanAperture, source).value_or(source.Bounds()), settings.sourceCrop);
  // A mode that is not listed here is treated as "Normal".
  const Placement placed =
      IsOneOf(settings.scalingMode,
              {kKXScalingMode_CropSourceToCleanAperture, kKXScalingMode_Letterbox, kKXScalingMode_Trim})
          ? PlaceInAperture(source, destination, settings, clean)
          : PlaceStretched(source, destination, settings.sourceCrop, clean, readable.Bounds(), writable.Bounds());
  if (placed.from.IsEmpty() || placed.to.IsEmpty()) return std::nullopt;

  PixelRect from = AlignRectToChroma(source.format, placed.from, readable);
  const PixelRect to = AlignRectToChroma(destination.format, placed.to, writable);
  // Before it is scaled, the source rectangle is converted into a buffer of the destination's format.
  if (!SameSize(from, to)) from = AlignRectToChroma(destination.format, from, readable);
  // Tested again because alignment also cuts to the rounded buffer. In a 4:2:0 source 101 pixels
  // wide that is being scaled, a rectangle holding only column 100 is cut to nothing, as the
  // rounded buffer ends at 100.
  if (from.IsEmpty() || to.IsEmpty()) return std::nullopt;
  return TransferRectangles{GeometryOf(readable, from), GeometryOf(writable, to), placed.cleanAperture,
                            placed.pixelAspectRatio};
}

void PixelTransferSession_FillBlackOutsideRect(WXPixelBufferRef buffer, PixelRect rect) {
  const PixelRect whole = BufferShape::Of(buffer).Bounds();
  if (rect == whole) return;
  const int32_t right = rect.x + rect.width, bottom = rect.y + rect.height;
  // The bands above and below take the full width and those at the sides only the rectangle's own
  // rows, so no pixel is filled twice. For rows 135 to 944 of a 1440x1080 buffer, the top and
  // bottom bands have 135 rows each and the side bands are empty.
  const PixelRect bands[] = {{0, 0, whole.width, rect.y},
                             {0, rect.y, rect.x, rect.height},
                             {right, rect.y, whole.width - right, rect.height},
                             {0, bottom, whole.width, whole.height - bottom}};
  const LockedPixels lock(buffer);
  for (const PixelRect& band : bands)
    if (!band.IsEmpty()) BlackFill_FillRectangle(buffer, band.x, band.y, band.width, band.height);
}

}  // namespace kestrix
