// All that the coding of a picture reads, apart from the pictures themselves. Nothing here changes during a pass, so
// slice threads and frame workers read it without a lock.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "orcane/common/deblock.h"
#include "orcane/encoder/frame_request.h"
#include "orcane/encoder/frame_store.h"
#include "orcane/encoder/intra_refresh.h"
#include "orcane/encoder/slice_layout.h"
#include "orcane/encoder/stream_headers.h"

namespace orcane {

// What holds for every picture.
struct OrcEncStream {
  explicit OrcEncStream(const OrcEncoderSettings& settled)
      : settings(settled),
        sets(OrcEncBuildParameterSets(settled)),
        slices(OrcEncSliceJobsPrepare(OrcEncPictureMbs(settled), settled.sliceCount,
                                      settled.unevenSlices && !settled.frameThreads)),
        stacked(OrcEncFindStackedLayout(settled)) {}

  int MbWidth() const { return sets.sps.PicWidthInMbs(); }
  int MbHeight() const { return sets.sps.PicHeightInMapUnits(); }
  int SubPictureCount() const { return stacked ? slices.back().end / stacked->MbCount() : 1; }
  int SliceCount() const { return static_cast<int>(slices.size()); }

  const OrcEncoderSettings settings;
  OrcEncParameterSets sets;
  const std::vector<OrcMbRange> slices;
  const std::optional<OrcStackedLayout> stacked;
};

inline constexpr uint32_t kOrcNoBitLimit = UINT32_MAX;

// The picture QP is the picture's own.
struct OrcEncPictureJob : OrcEncSelection {
  OrcSliceOptions options;  // Without the lists that the settings do not honour.
  bool skipAll = false;     // The last resort of a P or B picture that will not fit,
  bool meansOnly = false;   // and that of an I picture: each macroblock keeps only its mean colour.
  uint32_t bitLimit = kOrcNoBitLimit;
  int preSearchQp = 0;
  std::array<OrcRefreshMbs, kOrcMaxSlices> refreshMbs{};  // By slice.

  bool IsSizeLimited() const { return options.frameSizeLimit != 0; }
};

}  // namespace orcane
