// The quality of coded pictures, and its running totals.

#pragma once

#include <cstdint>

#include "orcane/common/planes.h"
#include "orcane/common/slice_header.h"

namespace orcane {

// In decibels, over the whole coded area.
struct OrcPsnr {
  static constexpr double kLossless = 999.0;

  double luma = 0.0;
  double cb = 0.0;
  double cr = 0.0;

  // Each plane weighted by its samples.
  double Picture() const;
};

OrcPsnr OrcPicPsnr(const OrcPlaneView& coded, const OrcPlaneView& source);

struct OrcPsnrStatistics {
  struct Totals {
    uint32_t pictures = 0;
    uint64_t bits = 0;
    OrcPsnr sum;
  };

  Totals all;
  Totals pPictures;
  Totals bPictures;
};

void OrcPicPsnrStats(OrcPsnrStatistics& statistics, OrcSliceType type, uint32_t bits, const OrcPsnr& psnr);

}  // namespace orcane
