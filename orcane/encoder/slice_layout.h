// How the macroblocks of a picture are divided into slices and into stacked sub-pictures.

#pragma once

#include <optional>
#include <vector>

#include "orcane/encoder/frame_request.h"
#include "orcane/encoder/settings.h"

namespace orcane {

inline int OrcMbCountFromPixels(int samples) { return (samples + 15) >> 4; }

// Of one coded picture, which may be a field.
inline int OrcEncPictureMbs(const OrcEncoderSettings& settings) {
  return OrcMbCountFromPixels(settings.width) * OrcMbCountFromPixels(settings.codedHeight);
}

// The macroblocks first..end - 1 in raster order.
struct OrcMbRange {
  int first = 0;
  int end = 0;

  int Count() const { return end - first; }
  friend bool operator==(const OrcMbRange&, const OrcMbRange&) = default;
};

// Splits `mbCount` macroblocks into `sliceCount` (1..mbCount) slices, none of them empty. They are equal, except that
// with `uneven` the first four of six or more share 80 percent of the picture.
std::vector<OrcMbRange> OrcEncSliceJobsPrepare(int mbCount, int sliceCount, bool uneven);

// A conference picture made of two to four equal pictures, one below the other. They are coded independently, so
// that each can be lost or replaced alone.
struct OrcStackedLayout {
  int width = 0;  // Of one sub-picture, in luma samples.
  int height = 0;

  int MbCount() const { return (width / 16) * (height / 16); }
  int IndexOf(int mbAddress) const { return mbAddress / MbCount(); }
  bool IsInFirstRow(int mbAddress) const { return mbAddress % MbCount() < width / 16; }

  // Whether a zone of sub-picture `index` holds none of the received slices. A zone is as large as a slice would be
  // in a picture of four sub-pictures.
  bool HasLostZone(int index, int sliceCount, const OrcFirstMbList& received) const;
};

// The interactive preset takes certain tall sizes for stacked pictures.
std::optional<OrcStackedLayout> OrcEncFindStackedLayout(const OrcEncoderSettings& settings);

}  // namespace orcane
