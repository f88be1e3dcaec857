// Removes low-level noise from the flat areas of a picture. On two grids of 16x16 blocks it finds the flat blocks by
// their histograms, and in those pulls every second sample towards the samples a few steps away.
#pragma once

#include <array>
#include <cstdint>

#include "orcane/common/block.h"
#include "orcane/encoder/preanalysis/filters/flatness_maps.h"

namespace orcane {

enum class OrcDiffuseFormat {
  kBiplanar420,  // A luma plane, and one of interleaved Cb and Cr.
  kPacked422,    // Cb, Y0, Cr, Y1.
};

struct OrcDiffusePicture {
  OrcDiffuseFormat format;
  Block<uint8_t> samples;  // The luma plane, or the packed picture.
  Block<uint8_t> chroma;
};

// In `mode`: the corrected blocks are painted white.
inline constexpr uint32_t kOrcDiffuseMarkBlocks = 4;

struct OrcDiffuseOptions {
  uint32_t mode = 0;
  int phase = 0;  // 0 or 1: which half of the luma checkerboard is corrected.
};

// One component of one block.
struct OrcDiffuseBlockStats {
  int texture = 0;  // Weighted diagonal steps, 0..255.
  int range = 0;
  int peakValue = 0;  // The most frequent sample value,
  int peakCount = 0;  // and how often it occurs, up to 255.
};

struct OrcDiffuseBlock {
  std::array<OrcDiffuseBlockStats, 3> component;
  int32_t flatness = kOrcNotFlat;
};

// Scratch space for pictures of one size. Components are Y, Cb and Cr, all at the resolution of luma.
struct OrcDiffuseCtx {
  int width = 0;
  int height = 0;
  std::array<OrcBuffer<uint8_t>, 3> planes;
  std::array<OrcBuffer<OrcDiffuseBlock>, OrcPreMapCount> blocks;
  std::array<std::array<OrcBuffer<int16_t>, 3>, OrcPreMapCount> terms;  // Twice the correction of each sample.
};

// Width and height are even.
[[nodiscard]] OrcStatus OrcDiffuseCtxCreate(OrcDiffuseCtx& ctx, int width, int height);

// Filters in place. `maps`, if given, gets the flatness of each whole block.
void OrcDiffuseFrame(OrcDiffuseCtx& ctx, const OrcDiffusePicture& picture, const OrcDiffuseOptions& options,
                     OrcPreMbMapSet* maps);

}  // namespace orcane
