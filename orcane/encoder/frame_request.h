// What the caller hands to the encoder with each frame: the source picture and the wishes for it.

#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "orcane/common/block.h"

namespace orcane {

// Slices, each named by its first_mb_in_slice.
struct OrcFirstMbList {
  static constexpr uint32_t kCapacity = 8;

  uint32_t count = 0;  // A request with more than kCapacity is refused.
  std::array<uint16_t, kCapacity> firstMbs{};

  // Whether a listed slice starts in first..last.
  bool HasWithin(int first, int last) const {
    return std::any_of(firstMbs.begin(), firstMbs.begin() + count, [=](int mb) { return first <= mb && mb <= last; });
  }
  bool Has(int firstMb) const { return HasWithin(firstMb, firstMb); }
};

// A far end's reports and wishes. Each list counts only where the settings switch it on.
struct OrcSliceOptions {
  OrcFirstMbList received;      // The slices that arrived. When one is missing the picture is coded intra.
  OrcFirstMbList skipped;       // Slices to code as skipped macroblocks alone.
  OrcFirstMbList duplicated;    // Slices that are sent twice, and so need no intra refresh.
  uint16_t frameSizeLimit = 0;  // The most that a picture may take, in mean picture sizes; 0: no limit.
};

struct OrcEncodeFrameRequest {
  uint32_t bitRate = 0;     // Bits per second.
  float frameRate = 30.0f;  // Used where the picture's times give none; replaced by the rate that they give.
  bool forceKeyFrame = false;
  uint32_t eventFlags = 0;  // Gathered, and handed back in the record of the next P picture.
  OrcSliceOptions slices;
};

enum class OrcPixelFormat : uint32_t {
  k420v = 0x34323076,  // A luma plane and a plane of Cb, Cr pairs, in video range.
  k420f = 0x34323066,  // The same in full range.
  k2vuy = 0x32767579,  // Cb, Y0, Cr, Y1 for each two pixels.
};

// One picture to code: a frame or, with field coding, a field. It is copied before the call returns, and nothing
// outside its width (rounded up to even) and height is read.
struct OrcInputPicture {
  OrcPixelFormat pixelFormat = OrcPixelFormat::k420v;
  int width = 0;                // Those of the settings: width
  int height = 0;               // and codedHeight.
  Block<const uint8_t> luma;    // Plane 0: also the packed pixels of k2vuy, and the samples of an auxiliary picture.
  Block<const uint8_t> chroma;  // Plane 1 of k420v and k420f.

  // Selects the second conversion: k2vuy then stands for three planes (Y, Cb, Cr) that follow each other without
  // padding, and k420f is refused.
  bool contiguousPlanes = false;
  bool greyChroma = false;  // Discards the colour. An auxiliary picture becomes an I picture instead.

  bool forceAnchor = false;  // The picture must not become a B picture.

  // With field coding every picture is a field, and first and second fields of opposite parity take turns.
  bool isField = false;
  bool bottomField = false;
  bool secondField = false;

  uint32_t duration = 0;  // In 1 / timeScale seconds.
  uint32_t presentationTime = 0;
  uint32_t timeScale = 0;
  uint32_t frameNumber = 0;  // Counts the accepted pictures from 0.
};

}  // namespace orcane
