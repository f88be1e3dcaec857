/*
 * Cuts a picture into consecutive macroblock ranges and recognises pictures that are stacks of
 * equal sub-pictures. Neighbouring ranges compute their common border with the same formula, so
 * they leave no gap and no overlap. For stacked pictures, the received slices are checked zone by
 * zone within one sub-picture.
 */
#include "orcane/encoder/slice_layout.h"

#include <cstdint>

namespace orcane {
namespace {

constexpr int kLargeSlices = 4;
constexpr int kLargeSlicesPercent = 80;
constexpr int kMinUnevenSlices = 6;
constexpr int kMinSubPictures = 2;
constexpr int kMaxSubPictures = 4;

void AppendEqualSlices(OrcMbRange range, int count, std::vector<OrcMbRange>& slices) {
  // Rounding down spreads the remainder: 99 macroblocks in 4 slices start at 0, 24, 49 and 74. The
  // product is formed in 64 bits.
  const auto start = [=](int64_t index) { return range.first + static_cast<int>(index * range.Count() / count); };
  for (int i = 0; i < count; ++i) slices.push_back({start(i), start(i + 1)});
}

}  // namespace

std::vector<OrcMbRange> OrcEncSliceJobsPrepare(int mbCount, int sliceCount, bool uneven) {
  std::vector<OrcMbRange> slices;
  const int boundary = mbCount * kLargeSlicesPercent / 100;
  const int smallSlices = sliceCount - kLargeSlices;
  // The last condition leaves each small slice at least one macroblock; otherwise the split is
  // equal. With 396 macroblocks and 8 slices the border is 316, giving four slices of 79 and four
  // of 20.
  if (uneven && sliceCount >= kMinUnevenSlices && mbCount - boundary >= smallSlices) {
    AppendEqualSlices({0, boundary}, kLargeSlices, slices);
    AppendEqualSlices({boundary, mbCount}, smallSlices, slices);
  } else {
    AppendEqualSlices({0, mbCount}, sliceCount, slices);
  }
  return slices;
}

bool OrcStackedLayout::HasLostZone(int index, int sliceCount, const OrcFirstMbList& received) const {
  // For sub-pictures of 396 macroblocks and 8 slices, a zone has 4 * 396 / 8 = 198 and each
  // sub-picture has two. With fewer than four slices there are no zones, and no loss is found.
  const int zoneSize = kMaxSubPictures * MbCount() / sliceCount;
  for (int zone = 0; zone < sliceCount / kMaxSubPictures; ++zone) {
    const int first = index * MbCount() + zone * zoneSize;
    if (!received.HasWithin(first, first + zoneSize - 1)) return true;
  }
  return false;
}

std::optional<OrcStackedLayout> OrcEncFindStackedLayout(const OrcEncoderSettings& settings) {
  static constexpr OrcStackedLayout kLayouts[] = {{80, 64}, {160, 128}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};
  if (settings.presetKind != OrcPresetKind::kInteractive) return std::nullopt;
  const int width = 16 * OrcMbCountFromPixels(settings.width);
  const int height = 16 * OrcMbCountFromPixels(settings.codedHeight);
  for (const OrcStackedLayout& layout : kLayouts) {
    const int count = height / layout.height;
    // Sizes are compared after rounding up to whole macroblocks, and the height must be an exact
    // multiple: 352x576 is two of 352x288. The widths in the table all differ, so at most one
    // layout can match.
    const bool fits = width == layout.width && height == count * layout.height;
    if (fits && count >= kMinSubPictures && count <= kMaxSubPictures) return layout;
  }
  return std::nullopt;
}

}  // namespace orcane
