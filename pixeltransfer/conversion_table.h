// The pairs of pixel formats that a session converts by itself. Pairs are never chained.

#pragma once

#include <cstdint>
#include <span>

#include "pixeltransfer/kernels/conversion.h"

namespace kestrix {

// What becomes of the chroma attachments that the destination inherits.
enum class ChromaTags {
  kKept,
  kRemoved,
  kCentered422,
  kCentered420,
  kDownsampled420,  // the siting follows from the source's and from the downsampling mode
};

struct ConversionPair {
  uint32_t source;
  uint32_t destination;
  ChromaTags chroma;
  bool scalable;     // the destination's scaler stage may follow the kernel
  bool alwaysBt709;  // whatever matrix the source names
  ConverterKernel kernel_C;
  ConverterKernel kernel_SSE2;
};

std::span<const ConversionPair> ConversionPairs();
const ConversionPair* FindConversionPair(uint32_t source, uint32_t destination);

}  // namespace kestrix
