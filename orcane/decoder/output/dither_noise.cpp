/*
 * Adds repeatable noise to output luma. A base tile and 256 seeds are computed at compile time,
 * and OrcPicBuildDitherTables scales the tile to each strength. OrcPicOutputDithered needs those
 * tables: it writes the picture plainly, then goes over it in raster order, drawing one window per
 * macroblock. The same strength, poc and idrPicId give the same noise.
 */
#include "orcane/decoder/output/dither_noise.h"

#include <array>
#include <cstdio>

#include "orcane/common/arithmetic.h"
#include "orcane/decoder/output/noise_source.h"

namespace orcane {
namespace {

constexpr int kTileSide = 64;
constexpr int kTileSize = kTileSide * kTileSide;
constexpr uint32_t kRegisterMask = 0x7fffffff;

// -69..69, so that every strength fits a signed byte.
constexpr std::array<int8_t, kTileSize> kBaseTile = [] {
  std::array<int8_t, kTileSize> tile = {-3, -3, 14, 21, -26, -26, 4, -6};
  NoiseSource source(0x9e3779b9);
  for (size_t i = 8; i < tile.size(); ++i) tile[i] = static_cast<int8_t>(source.Bell(23));
  return tile;
}();

constexpr std::array<uint32_t, 256> kSeeds = [] {
  std::array<uint32_t, 256> seeds{};
  NoiseSource source(0x85ebca6b);
  for (uint32_t& seed : seeds) seed = source.Next() & kRegisterMask;
  return seeds;
}();

// Each bit of the strength adds the base value at its weight.
int8_t Scale(int base, int strength) {
  int sum = 0;
  for (int halvings = 0; halvings < 4; ++halvings) {
    // Each term is rounded down by itself: base 21 at strength 5 gives 10 + 2 = 12. At strength
    // 12, the extremes 69 and -69 become 103 and -104, which still fit.
    if (strength & (8 >> halvings)) sum += base >> halvings;
  }
  return static_cast<int8_t>(sum);
}

// A 31-bit shift register with the polynomial x^31 + x^28 + 1.
class WindowPicker {
 public:
  // Strength counts from 1; 0 would point before the tables. The lowest bit of poc is ignored: poc
  // 6 or 7 with idrPicId 2 takes seed 3 + 32 = 35.
  WindowPicker(const OrcNoiseSettings& settings, const OrcDitherTables& tables)
      : tile_{tables.data() + (settings.strength - 1) * kTileSize, kTileSide},
        state_(kSeeds[((settings.poc >> 1) & 15) + 16 * (settings.idrPicId & 15)]) {}

  Block<const int8_t> Next() {
    state_ = (state_ << 1 | ((state_ >> 30 ^ state_ >> 27) & 1)) & kRegisterMask;
    // Offsets reach at most 48 both ways, in steps of 4 across and 2 down, so a window of 16 by 16
    // ends within the 64 of the tile.
    return tile_.At((state_ & 0xffff) % 52 & ~3u, (state_ >> 16) % 50 & ~1u);
  }

 private:
  Block<const int8_t> tile_;
  uint32_t state_;
};

template <OrcOutputLayout Layout>
void AddNoise(Block<uint8_t> pixels, Block<const int8_t> noise) {
  for (int y = 0; y < kMbSize; ++y) {
    for (int x = 0; x < kMbSize; ++x) {
      uint8_t& luma = pixels(Layout == kPackedLayout ? 2 * x + 1 : x, y);
      // The shift rounds down: noise of -3 takes 1 off, 3 adds nothing.
      luma = ClipPixel(luma + (noise(x, y) >> kNoiseShift));
    }
  }
}

void OrcPicAddDitherNoise(const OrcOutputTarget& target, int width, int height, WindowPicker windows, OrcSimd simd) {
  const OrcNoiseAdder addNoise = NoiseAddersFor(simd)[target.layout];
  const int pixelSize = target.layout == kPackedLayout ? 2 : 1;
  // Works in whole macroblocks, so a size that is no multiple of kMbSize is covered up to the next
  // one.
  for (int top = 0; top < height; top += kMbSize) {
    for (int left = 0; left < width; left += kMbSize) addNoise(target.plane0.At(pixelSize * left, top), windows.Next());
  }
}

}  // namespace

const OrcNoiseAdders kNoiseAdders = {AddNoise<kBiplanarLayout>, AddNoise<kPackedLayout>};

OrcStatus OrcPicBuildDitherTables(OrcDitherTables& tables) {
  if (!tables.empty()) return OrcOk;
  ORC_TRY(tables.Allocate(kMaxNoiseStrength * kTileSize));
  int8_t* entry = tables.data();
  // Strength s starts at (s - 1) * 4096, where WindowPicker looks for it.
  for (int strength = 1; strength <= kMaxNoiseStrength; ++strength) {
    for (const int8_t base : kBaseTile) *entry++ = Scale(base, strength);
  }
  return OrcOk;
}

OrcStatus OrcPicOutputDithered(const OrcPlaneView& frame, const OrcOutputTarget& target,
                               const OrcNoiseSettings& settings, const OrcDitherTables& tables, OrcSimd simd) {
  // Checked before anything is written, so the target is untouched on failure.
  if (settings.strength > kMaxNoiseStrength) {
    if (target.rangeConvert) {
      std::fprintf(stderr, "{OrcPicAddDitherNoise} Dithering noise strength (=%u) not currently supported.\n",
                   static_cast<unsigned>(settings.strength));
    }
    return OrcErrFormat;
  }
  OrcOutputTarget plain = target;
  plain.lumaTable = nullptr;
  // Has to come first, because the noise is added to the pixels already in the target.
  OrcPicOutput(frame, plain, false, simd);
  OrcPicAddDitherNoise(target, target.Columns(frame.width), target.Rows(frame.height), WindowPicker(settings, tables),
                       simd);
  return OrcOk;
}

}  // namespace orcane
