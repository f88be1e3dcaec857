/*
 * Smooths small differences in flat areas of a picture, a 16x16 block at a time and on two
 * overlapping grids. The samples are copied into three planes of luma size; on each grid the
 * blocks are then measured and classified, and flat ones collect their differences to samples
 * further out as terms. The planes are corrected only when both grids have their terms, so the
 * analysis sees them unchanged. Finally the flatness maps are copied out if wanted, and the planes
 * go back into the picture.
 */
#include "orcane/encoder/preanalysis/filters/flat_denoise.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "orcane/common/arithmetic.h"
#include "orcane/common/planes.h"

namespace orcane {
namespace {

enum Component { kY, kCb, kCr, kComponents };

// The second grid lies half a block right and down, so its blocks straddle the borders of the
// first.
constexpr int kGridShift = 8;
constexpr int kDarkLuma = 40;
constexpr int kBrightLuma = 168;

struct Step {
  int x;
  int y;
};
constexpr std::array<Step, 4> kDirections = {{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};

// The more texture a block has, the more of its samples must share one value for it to be flat.
int PeakCountThreshold(int texture) {
  // The last texture with each of the thresholds 46..92.
  constexpr std::array<uint8_t, 47> kStairs = {37,  60,  76,  88,  98,  107, 114, 121, 126, 132, 137, 141,
                                               145, 149, 153, 156, 159, 162, 165, 168, 170, 173, 175, 177,
                                               180, 182, 184, 186, 187, 189, 191, 193, 194, 196, 198, 199,
                                               201, 202, 203, 205, 206, 207, 209, 210, 211, 212, 214};
  constexpr std::array<uint8_t, 41> kSteepEnd = {93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106,
                                                 107, 108, 110, 111, 112, 113, 114, 116, 117, 118, 120, 121, 122, 124,
                                                 125, 127, 128, 130, 131, 133, 135, 136, 138, 140, 141, 143, 145};
  // Textures 215 to 255 index this table directly. A larger one would run past its end, which is
  // why OrcDiffuseBlockTexture caps its result.
  if (texture > kStairs.back()) return kSteepEnd[texture - kStairs.back() - 1];
  // A texture of 37 needs a peak count above 46, and 38 one above 47.
  return 46 + static_cast<int>(std::lower_bound(kStairs.begin(), kStairs.end(), texture) - kStairs.begin());
}

int DiagonalWeight(int difference) {
  constexpr std::array<uint8_t, 10> kWeights = {0, 1, 1, 1, 3, 4, 8, 16, 32, 64};
  return kWeights[std::min<size_t>(std::abs(difference), kWeights.size() - 1)];
}

// The flatter the block, the further away the samples that it is compared with.
int TermDistance(int range) {
  constexpr std::array<uint8_t, 19> kDistances = {8, 8, 8, 8, 8, 7, 6, 5, 5, 4, 3, 3, 3, 2, 2, 2, 2, 2, 1};
  return kDistances[std::min<size_t>(range, kDistances.size() - 1)];
}

// One grid of blocks over the context's planes.
class Grid {
 public:
  Grid(OrcDiffuseCtx& ctx, int index) : ctx_(ctx), index_(index) {}

  // Rounds down, as the allocation of the block buffers does, so that the indices agree.
  int Columns() const { return ctx_.width / kMbSize; }
  int Rows() const { return ctx_.height / kMbSize; }
  Step Corner(Step block) const {
    return {kMbSize * block.x + kGridShift * index_, kMbSize * block.y + kGridShift * index_};
  }
  bool IsInterior(Step block) const {
    // An interior block has a neighbour on each side, which the terms rely on.
    return block.x > 0 && block.y > 0 && block.x < Columns() - 1 && block.y < Rows() - 1;
  }

  OrcDiffuseBlock& operator[](Step block) const { return ctx_.blocks[index_][block.y * Columns() + block.x]; }
  Block<uint8_t> Samples(int component, Step block) const { return At(ctx_.planes[component], block); }
  Block<int16_t> Terms(int grid, int component, Step block) const { return At(ctx_.terms[grid][component], block); }

  template <class Visit>
  void ForEachBlock(Visit visit) const {
    for (int y = 0; y < Rows(); ++y)
      for (int x = 0; x < Columns(); ++x) visit(Step{x, y});
  }

 private:
  template <class T>
  Block<T> At(OrcBuffer<T>& plane, Step block) const {
    return Block<T>{plane.data(), ctx_.width}.At(Corner(block).x, Corner(block).y);
  }

  OrcDiffuseCtx& ctx_;
  int index_;
};

// Where the picture keeps the sample of a component for the luma position (x, y).
uint8_t& SampleOf(const OrcDiffusePicture& picture, int component, int x, int y) {
  const bool packed = picture.format == OrcDiffuseFormat::kPacked422;
  if (component == kY) return picture.samples(packed ? 2 * x + 1 : x, y);
  // Cb and Cr alternate, and two columns share a pair: x = 5 and Cr give byte 4 + 1 = 5. In the
  // packed format luma fills the odd bytes, so this sample is at byte 10.
  const int byte = (x & ~1) + component - kCb;
  return packed ? picture.samples(2 * byte, y) : picture.chroma(byte, y / 2);
}

void Load(OrcDiffuseCtx& ctx, const OrcDiffusePicture& picture) {
  for (int component = 0; component < kComponents; ++component) {
    // Chroma is repeated over its cell up to luma size, so the same block code serves the three
    // components.
    const Block<uint8_t> plane = {ctx.planes[component].data(), ctx.width};
    for (int y = 0; y < ctx.height; ++y)
      for (int x = 0; x < ctx.width; ++x) plane(x, y) = SampleOf(picture, component, x, y);
  }
}

// Chroma keeps the top-left sample of each cell.
void Store(const OrcDiffuseCtx& ctx, const OrcDiffusePicture& picture) {
  for (int component = 0; component < kComponents; ++component) {
    const Block<const uint8_t> plane = {ctx.planes[component].data(), ctx.width};
    const int across = component == kY ? 1 : 2;
    const int down = picture.format == OrcDiffuseFormat::kPacked422 ? 1 : across;
    for (int y = 0; y < ctx.height; y += down)
      for (int x = 0; x < ctx.width; x += across) SampleOf(picture, component, x, y) = plane(x, y);
  }
}

// Weighted diagonal steps. `room` is what is left of the picture from the block's corner on.
int OrcDiffuseBlockTexture(Block<const uint8_t> block, Step room) {
  int steps = 0;
  // The partner lies one sample right and down, so no step starts in the picture's last row or
  // column.
  for (int y = 0; y < std::min(kMbSize, room.y - 1); ++y)
    for (int x = 0; x < std::min(kMbSize, room.x - 1); ++x) steps += DiagonalWeight(block(x, y) - block(x + 1, y + 1));
  return std::min(2 * steps, 255);
}

using Histogram = std::array<int, 256>;

int FirstValue(const Histogram& histogram, auto test) {
  return int(std::find_if(histogram.begin(), histogram.end(), test) - histogram.begin());
}

int LastValue(const Histogram& histogram, auto test) {
  // `rend()` minus the position found is the value plus one. Some bin must match, or the result is
  // -1.
  return int(histogram.rend() - std::find_if(histogram.rbegin(), histogram.rend(), test)) - 1;
}

// The most frequent value, halfway between the lowest and the highest that occur as often, and its count.
std::pair<int, int> OrcDiffuseHistPeak(const Histogram& histogram) {
  const int peak = *std::max_element(histogram.begin(), histogram.end());
  const auto atPeak = [peak](int count) { return count == peak; };
  // Values 60 and 63 with equal counts give (60 + 63 + 1) / 2 = 62, which need not occur in the
  // block.
  return {(FirstValue(histogram, atPeak) + LastValue(histogram, atPeak) + 1) / 2, peak};
}

// All but the texture.
OrcDiffuseBlockStats OrcDiffuseHistStats(Block<const uint8_t> block) {
  Histogram histogram{};
  for (int y = 0; y < kMbSize; ++y)
    for (int x = 0; x < kMbSize; ++x) ++histogram[block(x, y)];
  const auto present = [](int count) { return count > 0; };
  const auto [peakValue, peakCount] = OrcDiffuseHistPeak(histogram);
  // A uniform block has 256 equal samples, counted as 255, which still passes the highest
  // threshold of 145.
  return {.range = LastValue(histogram, present) - FirstValue(histogram, present),
          .peakValue = peakValue,
          .peakCount = std::min(peakCount, 255)};
}

int32_t OrcDiffuseMbClassify(const OrcDiffuseBlock& block) {
  // Adds up the ranges: 6, 2 and 1 give 9, and a uniform block gives 0. One component over its
  // limits rejects the block.
  int32_t flatness = 0;
  for (int component = 0; component < kComponents; ++component) {
    const OrcDiffuseBlockStats& stats = block.component[component];
    // Noise is harder to see in the darkest and the brightest areas.
    const bool lenient = component == kY && (stats.peakValue < kDarkLuma || stats.peakValue >= kBrightLuma);
    // A luma range of 12 passes with a peak value of 30, but not with one of 100.
    if (stats.peakCount <= PeakCountThreshold(stats.texture) || stats.range >= (lenient ? 16 : 8)) return kOrcNotFlat;
    flatness += stats.range;
  }
  return flatness;
}

// Whether the most frequent values lie too far apart.
bool OrcDiffuseEdgeCentreTest(const OrcDiffuseBlockStats& own, const OrcDiffuseBlockStats& other) {
  return std::abs(other.peakValue - own.peakValue) > 4;
}

// Whether a flat block may be pulled towards its neighbour.
bool OrcDiffuseEdgeSwitch(const OrcDiffuseBlock& block, const OrcDiffuseBlock& neighbour) {
  // A flat neighbour is accepted without comparing any values.
  if (neighbour.flatness != kOrcNotFlat) return true;
  for (int component = 0; component < kComponents; ++component) {
    const OrcDiffuseBlockStats& own = block.component[component];
    const OrcDiffuseBlockStats& other = neighbour.component[component];
    // For luma, a peak count of 128 tolerates a difference of 7 * 128 >> 7 = 7, and a texture of
    // 100 allows the neighbour up to 141 * 100 >> 7 = 110.
    const bool unlike = component == kY ? std::abs(other.peakCount - own.peakCount) > 7 * own.peakCount >> 7 ||
                                              other.texture > 141 * own.texture >> 7
                                        : std::abs(other.peakValue - own.peakCount) > own.peakCount >> 3;
    if (unlike || OrcDiffuseEdgeCentreTest(own, other)) return false;
  }
  return true;
}

// The samples that the terms reach lie within the blocks around, and so inside the picture.
void OrcDiffuseBlockTerm(Block<const uint8_t> samples, Step reach, Block<int16_t> terms) {
  for (int y = 0; y < kMbSize; ++y) {
    for (int x = 0; x < kMbSize; ++x) {
      // Sums over the directions, positive where the sample exceeds its surroundings. Four
      // differences reach at most 1020, well within 16 bits.
      terms(x, y) = static_cast<int16_t>(terms(x, y) + samples(x, y) - samples(x + reach.x, y + reach.y));
    }
  }
}

void OrcDiffuseGridTerms(OrcDiffuseCtx& ctx, int index) {
  const Grid grid(ctx, index);
  // Terms accumulate, so old values have to go; a zero also tells the second pass that the first
  // grid has no correction for the sample.
  for (OrcBuffer<int16_t>& terms : ctx.terms[index]) std::fill(terms.begin(), terms.end(), 0);
  grid.ForEachBlock([&](Step at) {
    if (grid[at].flatness < 1) return;
    for (const Step direction : kDirections) {
      if (!OrcDiffuseEdgeSwitch(grid[at], grid[{at.x + direction.x, at.y + direction.y}])) continue;
      for (int c = 0; c < kComponents; ++c) {
        const int distance = TermDistance(grid[at].component[c].range);
        OrcDiffuseBlockTerm(grid.Samples(c, at), {distance * direction.x, distance * direction.y},
                            grid.Terms(index, c, at));
      }
    }
  });
}

void OrcDiffuseAnalyseGrid(OrcDiffuseCtx& ctx, int index) {
  const Grid grid(ctx, index);
  grid.ForEachBlock([&](Step at) {
    OrcDiffuseBlock& block = grid[at] = {};
    const Step room = {ctx.width - grid.Corner(at).x, ctx.height - grid.Corner(at).y};
    // In the second grid the last blocks can reach past the picture; they keep the defaults.
    if (std::min(room.x, room.y) < kMbSize) return;
    for (int c = 0; c < kComponents; ++c) {
      block.component[c] = OrcDiffuseHistStats(grid.Samples(c, at));
      block.component[c].texture = OrcDiffuseBlockTexture(grid.Samples(c, at), room);
    }
    // Blocks at the border are measured, because their neighbours compare themselves with them,
    // but they are not classified.
    if (grid.IsInterior(at)) block.flatness = OrcDiffuseMbClassify(block);
  });
  OrcDiffuseGridTerms(ctx, index);
}

// The second grid corrects only the samples for which the first had nothing.
void OrcDiffusePass(OrcDiffuseCtx& ctx, int index, OrcDiffuseFormat format, const OrcDiffuseOptions& options) {
  const Grid grid(ctx, index);
  const int chromaRowShift = format == OrcDiffuseFormat::kPacked422 ? 0 : 1;
  const auto correct = [&](int component, Step at, int x, int y) {
    uint8_t& sample = grid.Samples(component, at)(x, y);
    const int term = grid.Terms(index, component, at)(x, y);
    int square = x / 2 + (y >> chromaRowShift);
    // A checkerboard picks the samples to correct. At phase 0, (3, 4) sums to 7 and is corrected
    // while (3, 5) is not, and phase 1 swaps them. Dark samples with a term up to 2 use squares of
    // 2x2 instead.
    if (component == kY) square = options.phase + (term <= 2 && sample < kDarkLuma ? x / 2 + y / 2 : x + y);
    // The first grid's terms are read from this grid's corner, hence at the same place in the
    // picture.
    const bool taken = index > 0 && grid.Terms(0, component, at)(x, y) != 0;
    // Takes off half the summed differences: a term of 5 lowers the sample by 3, one of -5 raises
    // it by 2.
    if (square % 2 == 1 && !taken) sample = ClipPixel(sample - ((term + 1) >> 1));
    // Marking comes last and replaces the corrected luma, so the processed blocks show at full
    // brightness in the output.
    if (component == kY && (options.mode & kOrcDiffuseMarkBlocks)) sample = 255;
  };
  grid.ForEachBlock([&](Step at) {
    if (grid[at].flatness < 1) return;
    for (int component = 0; component < kComponents; ++component)
      for (int y = 0; y < kMbSize; ++y)
        for (int x = 0; x < kMbSize; ++x) correct(component, at, x, y);
  });
}

void OrcDiffuseCopyMaps(const OrcDiffuseCtx& ctx, OrcPreMbMapSet& maps) {
  for (int grid = 0; grid < OrcPreMapCount; ++grid) {
    // Each map needs room for at least as many entries as the grid has blocks.
    std::transform(ctx.blocks[grid].begin(), ctx.blocks[grid].end(), maps.maps[grid].begin(),
                   [](const OrcDiffuseBlock& block) { return block.flatness; });
  }
}

}  // namespace

OrcStatus OrcDiffuseCtxCreate(OrcDiffuseCtx& ctx, int width, int height) {
  ctx.width = width;
  ctx.height = height;
  // Nothing is cleared here, because each frame fills the planes, blocks and terms before it reads
  // them.
  for (OrcBuffer<uint8_t>& plane : ctx.planes) ORC_TRY(plane.Allocate(width * height));
  for (int grid = 0; grid < OrcPreMapCount; ++grid) {
    ORC_TRY(ctx.blocks[grid].Allocate((width / kMbSize) * (height / kMbSize)));
    for (OrcBuffer<int16_t>& terms : ctx.terms[grid]) ORC_TRY(terms.Allocate(width * height));
  }
  return OrcOk;
}

void OrcDiffuseFrame(OrcDiffuseCtx& ctx, const OrcDiffusePicture& picture, const OrcDiffuseOptions& options,
                     OrcPreMbMapSet* maps) {
  Load(ctx, picture);
  for (int grid = 0; grid < OrcPreMapCount; ++grid) OrcDiffuseAnalyseGrid(ctx, grid);
  for (int grid = 0; grid < OrcPreMapCount; ++grid) OrcDiffusePass(ctx, grid, picture.format, options);
  if (maps) OrcDiffuseCopyMaps(ctx, *maps);
  Store(ctx, picture);
}

}  // namespace orcane
