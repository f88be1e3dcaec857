// What parsing hands to reconstruction, a row at a time. Motion goes through the picture's store.

#pragma once

#include <cstdint>

#include "orcane/os/memory.h"

namespace orcane {

// kCopy is a skipped macroblock whose prediction is the block at its own place in its references (OrcMbIsPlainCopy):
// reconstruction copies it together with the others of its run.
enum class OrcMbPrediction : uint8_t { kInter, kCopy, kIntra4x4, kIntra8x8, kIntra16x16, kPcm };

inline constexpr int kOrcMbLumaSamples = 256;
inline constexpr int kOrcMbChromaSamples = 128;

struct OrcRowMbRecord {
  // The dequantised coefficients, only of what is coded and in the form that the transform kernels take.
  // Luma: 64 for each quadrant in `cbpLuma`, or the 16 DC values of an Intra_16x16 macroblock without AC. Then chroma:
  // 128 with AC, or the 8 DC values. For I_PCM these are the bytes of the samples.
  const int16_t* coefs;

  uint16_t mbX;
  uint16_t mbY;
  uint16_t codedBlocks;  // bit 4 * y + x
  OrcMbPrediction prediction;
  bool fieldMb;
  bool transform8x8;
  uint8_t cbpLuma;
  uint8_t cbpChroma;

  // Intra macroblocks only.
  uint8_t avail;
  uint8_t chromaMode;
  uint8_t lumaModes[16];  // by block in coding order; Intra_16x16 has one, Intra_8x8 four
};

// The macroblocks that a slice has in one row, or in one row of pairs. Rows next to each other are in the hands of
// different threads, so each has a cache line to itself.
struct alignas(kOrcMemAlignment) OrcParsedRow {
  [[nodiscard]] OrcStatus Allocate(int widthInMbs) {
    const size_t capacity = 2 * static_cast<size_t>(widthInMbs);
    ORC_TRY(mbs.Allocate(capacity));
    return coefs.Allocate(capacity * (kOrcMbLumaSamples + kOrcMbChromaSamples));
  }

  int firstMb = 0;  // its address
  int count = 0;
  OrcBuffer<OrcRowMbRecord> mbs;
  OrcBuffer<int16_t> coefs;
};

}  // namespace orcane
