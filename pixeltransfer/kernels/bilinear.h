// Bilinear scaling of one plane, with pixel centres aligned and the edges mirrored.

#pragma once

#include <cstdint>
#include <vector>

#include "pixeltransfer/kernels/conversion.h"

namespace kestrix {

// A rectangle of one component of a picture, or of all four of a 32-bit pixel.
struct StagePlane {
  int width = 0;
  int height = 0;
  int step = 1;      // bytes from one pixel to the next, which other components may lie between
  int channels = 1;  // 1, or 4 with a step of 4
};

// The two source pixels around a destination pixel, and their weights.
struct ScalerTap {
  static constexpr int kBits = 14;

  int32_t first;
  int16_t weights[2];
};

// A source row is first blended from its two neighbours into samples with a 7-bit fraction, then resampled.
struct ScalerKernels {
  static constexpr int kRowWeightBits = 8;
  static constexpr int kBlendedFractionBits = 7;
  static constexpr int kResampleShift = kBlendedFractionBits + ScalerTap::kBits;

  void (*blendRows)(const uint8_t* upper, const uint8_t* lower, int lowerWeight, int16_t* blended, int count);
  void (*resample32)(const int16_t* blended, const ScalerTap* taps, uint8_t* out, int width);
};

extern const ScalerKernels kScalerKernels_C, kScalerKernels_SSE2;

// Holds what two plane sizes need, so that scaling allocates nothing.
class PlaneScaler {
 public:
  // Both planes have the same step and channels, and neither is empty. Throws std::bad_alloc.
  PlaneScaler(StagePlane source, StagePlane destination, const ScalerKernels& kernels = kScalerKernels_SSE2);

  void Scale(PlaneRows source, PlaneRows destination);

 private:
  void Resample8(uint8_t* out) const;

  StagePlane source_, destination_;
  const ScalerKernels* kernels_;
  std::vector<ScalerTap> columns_, rows_;
  std::vector<int16_t> blended_;  // one source row, and one pixel more for the last tap to weigh with zero
};

}  // namespace kestrix
