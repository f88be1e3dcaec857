// Writes a picture as video-range '2vuy'. Each chroma row serves two rows of luma, without interpolation.

#pragma once

#include "codecs/mpeg4/kernels/kernels.h"

namespace kestrix::mpeg4 {

// 1.0 in 16.16.
inline constexpr uint32_t kUnityGamma = 0x10000;

struct OutputTables {
  std::array<uint8_t, 256> lumaTable;
  std::array<uint8_t, 256> chromaTable;
  bool onlyLimit;  // Both tables do no more than keep samples within the output range.
};

// Only the whole part of the gamma counts.
OutputTables MPEG4Core_BuildOutputTables(uint32_t gamma, bool fullRange);

// The destination must hold whole macroblocks.
void MPEG4Core_WritePicture2vuy(const Kernels& kernels, const OutputTables& tables, const MPEG4Frame& frame,
                                Area destination);

}  // namespace kestrix::mpeg4
