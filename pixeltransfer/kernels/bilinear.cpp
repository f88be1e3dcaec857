/*
 * Scales a plane in two passes for each destination row: two source rows are blended into one row
 * of 16-bit samples, which is then resampled across. The taps for columns and rows are computed
 * once, at construction, and reused by each Scale call. The blended row is overwritten for each
 * destination row, so one scaler cannot serve two threads at once.
 */
#include "pixeltransfer/kernels/bilinear.h"

#include <algorithm>

namespace kestrix {
namespace {

constexpr int kTapOne = 1 << ScalerTap::kBits;

// With only two taps, mirroring the edge is the same as stopping at the first and the last pixel.
std::vector<ScalerTap> MakeTaps(int sourceSize, int destinationSize) {
  std::vector<ScalerTap> taps(destinationSize);
  const int64_t unit = 2 * int64_t{destinationSize};
  for (int i = 0; i < destinationSize; ++i) {
    // Positions are counted in units of 1 / (2 * destinationSize) of a source pixel, which keeps
    // the half-pixel centres exact in integers. From 2 pixels to 4, i = 1 gives 2 of 8, so pixel 0
    // weighs 12288 and pixel 1 weighs 4096; i = 3 gives 10, clamped to 8, so pixel 1 has all the
    // weight.
    const int64_t centre = (2 * int64_t{i} + 1) * sourceSize - destinationSize;
    const int64_t position = std::clamp<int64_t>(centre, 0, (sourceSize - 1) * unit);
    const auto second = static_cast<int16_t>(position % unit * kTapOne / unit);
    taps[i] = {static_cast<int32_t>(position / unit), {static_cast<int16_t>(kTapOne - second), second}};
  }
  return taps;
}

uint8_t Interpolate(const int16_t* first, int step, ScalerTap tap) {
  constexpr int kShift = ScalerKernels::kResampleShift;
  return static_cast<uint8_t>((first[0] * tap.weights[0] + first[step] * tap.weights[1] + (1 << (kShift - 1))) >>
                              kShift);
}

void BlendRows(const uint8_t* upper, const uint8_t* lower, int lowerWeight, int16_t* blended, int count) {
  constexpr int kShift = ScalerKernels::kRowWeightBits - ScalerKernels::kBlendedFractionBits;
  const int upperWeight = (1 << ScalerKernels::kRowWeightBits) - lowerWeight;
  for (int i = 0; i < count; ++i)
    blended[i] = static_cast<int16_t>((upper[i] * upperWeight + lower[i] * lowerWeight) >> kShift);
}

void Resample32(const int16_t* blended, const ScalerTap* taps, uint8_t* out, int width) {
  for (int x = 0; x < width; ++x)
    for (int channel = 0; channel < 4; ++channel)
      out[4 * x + channel] = Interpolate(blended + 4 * taps[x].first + channel, 4, taps[x]);
}

}  // namespace

const ScalerKernels kScalerKernels_C = {BlendRows, Resample32};

PlaneScaler::PlaneScaler(StagePlane source, StagePlane destination, const ScalerKernels& kernels)
    : source_(source),
      destination_(destination),
      kernels_(&kernels),
      columns_(MakeTaps(source.width, destination.width)),
      rows_(MakeTaps(source.height, destination.height)),
      blended_((size_t{1} + source.width) * source.step) {}

void PlaneScaler::Scale(PlaneRows source, PlaneRows destination) {
  constexpr int kDroppedBits = ScalerTap::kBits - ScalerKernels::kRowWeightBits;
  // Ends at the last sample of the row, not a full step after it, where the plane may have no more
  // bytes.
  const int rowLength = (source_.width - 1) * source_.step + source_.channels;
  for (int y = 0; y < destination_.height; ++y) {
    const int upper = rows_[y].first, lower = std::min(upper + 1, source_.height - 1);
    // Rounding can reach 256, as it does from 16383, which leaves the upper row no weight.
    const int lowerWeight = (rows_[y].weights[1] + (1 << (kDroppedBits - 1))) >> kDroppedBits;
    kernels_->blendRows(source.Row(upper), source.Row(lower), lowerWeight, blended_.data(), rowLength);
    if (source_.channels == 4)
      kernels_->resample32(blended_.data(), columns_.data(), destination.Row(y), destination_.width);
    else
      Resample8(destination.Row(y));
  }
}

void PlaneScaler::Resample8(uint8_t* out) const {
  const int step = source_.step;
  const int16_t* blended = blended_.data();
  ptrdiff_t position = 0;
  for (const ScalerTap tap : columns_) {
    // Writes one byte in each step, so components interleaved with this one keep their values.
    out[position] = Interpolate(blended + tap.first * step, step, tap);
    position += step;
  }
}

}  // namespace kestrix
