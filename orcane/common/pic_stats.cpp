/*
 * Collects counts per macroblock and turns them into an estimated decoding time. The accumulate
 * functions sort each macroblock into intra or inter counters and, for inter ones, its vectors by
 * partition kind and interpolation effort. Partial counts can be merged with OrcPicStatsAdd in any
 * order, since it only sums and takes extremes. OrcPicDecodeCost then weighs the totals with the
 * cost tables, using different intra weights and a different scale for intra pictures than for
 * others.
 */
#include "orcane/common/pic_stats.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "orcane/common/slice_header.h"

namespace orcane {
namespace {

constexpr int kFarVerticalSamples = 28;

// Costs are counted in hundredths of a microsecond, and the factors have 23 fractional bits.
constexpr int kFactorShift = 23;
constexpr uint64_t kIntraBitFactor = 61236840;     // 7.3
constexpr uint64_t kInterPictureFactor = 8808038;  // 1.05
constexpr uint64_t kInterBitCost = 10;

// `luma` is charged once for a macroblock with any coded luma, however many blocks that is.
// `chroma` is indexed by the chroma pattern: none, DC only, or DC and AC.
struct ResidualCosts {
  uint32_t luma;
  std::array<uint32_t, 3> chroma;
};

constexpr ResidualCosts kIntraResidualInIPicture = {523, {0, 50, 333}};
constexpr ResidualCosts kIntraResidual = {500, {0, 200, 350}};
constexpr ResidualCosts kInterResidual = {700, {0, 200, 350}};
constexpr std::array<uint32_t, 4> kIntra16x16InIPicture = {1870, 1870, 1818, 2025};
constexpr std::array<uint32_t, 4> kIntra16x16 = {1800, 1800, 1830, 2150};
constexpr uint64_t kIntraBitCost = 9;
// Rows follow OrcMotionGroup and columns the result of InterpolationClass. A cost applies to one
// vector, so a bi-predicted partition pays twice.
constexpr std::array<std::array<uint32_t, kInterpolationClassCount>, kMotionGroupCount> kVectorCosts = {{
    {1625, 1921, 2242, 2242},
    {1612, 1909, 2133, 2133},
    {1760, 2084, 2328, 2328},
    {2800, 3316, 3704, 3704},
    {1300, 1500, 1900, 1900},
}};

// A codedBlockPattern of 47 has all four luma bits set and a chroma pattern of 2, so it counts in
// byLumaBlocks[4] and byChromaPattern[2].
void Count(OrcPicStats& stats, OrcResidualStats& residual, const OrcMbSummary& mb) {
  const int lumaBlocks = std::popcount(static_cast<unsigned>(mb.codedBlockPattern & 15));
  const int chroma = mb.codedBlockPattern >> 4;
  residual.bits += mb.bits;
  residual.withLuma += lumaBlocks != 0;
  residual.withChroma += chroma != 0;
  ++residual.byLumaBlocks[lumaBlocks];
  // The array has only three entries, so this check keeps larger values from writing past it.
  if (chroma < 3) ++residual.byChromaPattern[chroma];
  stats.sampleCount += 256;
  stats.qpSum += mb.qp;
}

int InterpolationClass(OrcMv mv) {
  // Vectors are in quarter samples. The mask gives the fraction for negative values too: -1 & 3 is
  // 3.
  const int x = mv.x & 3;
  const int y = mv.y & 3;
  if (x == 0 || y == 0) return x == y ? 0 : 1;
  // Fractions (1, 3) give class 2, while (2, 1) gives class 3 because one of them is a half
  // sample.
  return x == 2 || y == 2 ? 3 : 2;
}

void Widen(OrcPicStats& stats, OrcMv low, OrcMv high) {
  // Counters without vectors hold the largest minimum and the smallest maximum, so merging them
  // changes nothing here.
  stats.minVector = {std::min(stats.minVector.x, low.x), std::min(stats.minVector.y, low.y)};
  stats.maxVector = {std::max(stats.maxVector.x, high.x), std::max(stats.maxVector.y, high.y)};
}

template <size_t N>
void Add(std::array<uint32_t, N>& sum, const std::array<uint32_t, N>& other) {
  for (size_t i = 0; i < N; ++i) sum[i] += other[i];
}

void Add(OrcResidualStats& sum, const OrcResidualStats& other) {
  sum.bits += other.bits;
  sum.withLuma += other.withLuma;
  sum.withChroma += other.withChroma;
  Add(sum.byLumaBlocks, other.byLumaBlocks);
  Add(sum.byChromaPattern, other.byChromaPattern);
}

template <size_t N>
uint64_t Weigh(const std::array<uint32_t, N>& counts, const std::array<uint32_t, N>& costs) {
  uint64_t sum = 0;
  for (size_t i = 0; i < N; ++i) sum += uint64_t{counts[i]} * costs[i];
  return sum;
}

uint64_t Weigh(const OrcResidualStats& residual, const ResidualCosts& costs) {
  return uint64_t{residual.withLuma} * costs.luma + Weigh(residual.byChromaPattern, costs.chroma);
}

// Rounds to the nearest integer, with halves going up.
uint64_t RoundFixed(uint64_t value) { return (value + (uint64_t{1} << (kFactorShift - 1))) >> kFactorShift; }

void CountVectors(OrcPicStats& stats, OrcMotionGroup group, std::span<const OrcPartitionVector> vectors) {
  for (const OrcPartitionVector& vector : vectors) {
    ++stats.vectors[static_cast<int>(group)][InterpolationClass(vector.mv)];
    // The division drops the fraction towards zero, so -112 (28 rows) counts and -111 does not.
    if (std::abs(vector.mv.y / 4) >= kFarVerticalSamples) stats.farVerticalArea += vector.area;
    Widen(stats, vector.mv, vector.mv);
  }
}

// The vectors of an inter macroblock's partitions, counted by the kind of its prediction.
void OrcPicStatsCountMotion(OrcPicStats& stats, OrcMbClass mbClass, int type, const OrcPartMotion& motion) {
  // Direct prediction counts as four quadrants, however uniform its motion is.
  const bool direct = mbClass == OrcMbClass::kBSkip || (mbClass == OrcMbClass::kB && type == kOrcBDirect16x16);
  // Keeps direct prediction in k8x8 even when its motion was stored as one 16x16 partition.
  const OrcLayout layout = direct && !OrcHasQuadrants(motion.layout) ? kOrcLayout8x8 : motion.layout;
  // kPSkip has to be tested first, or the layout would decide the group of a skipped macroblock.
  const OrcMotionGroup group = mbClass == OrcMbClass::kPSkip ? OrcMotionGroup::kPSkip
                               : layout == kOrcLayout16x16   ? OrcMotionGroup::k16x16
                               : layout == kOrcLayout16x8    ? OrcMotionGroup::k16x8
                               : layout == kOrcLayout8x16    ? OrcMotionGroup::k8x16
                                                             : OrcMotionGroup::k8x8;
  // Room for four partitions with a vector from each of two lists. Layouts with more partitions
  // are passed over below and leave `count` at 0.
  std::array<OrcPartitionVector, 8> vectors;
  size_t count = 0;
  if (const OrcPartShape& partitions = OrcPartShapeMap[layout]; partitions.partCount <= 4) {
    for (const OrcPartition& part : partitions) {
      for (int list = 0; list < 2; ++list) {
        // A negative index means that the partition doesn't use this list. References are kept per
        // quadrant, but vectors per 4x4 block in rows of four, so the partition's top left block
        // supplies its vector.
        if (motion.refIdx[list][OrcQuadrantAt(part.x, part.y)] < 0) continue;
        vectors[count++] = {motion.mv[list][4 * part.y + part.x], 16 * part.width * part.height};
      }
    }
  }
  CountVectors(stats, group, {vectors.data(), count});
}

void CountInter(OrcPicStats& stats, const OrcMbSummary& mb) {
  ++stats.interCount;
  Count(stats, stats.inter, mb);
}

}  // namespace

void OrcPicStatsAccumulateIntra16x16(OrcPicStats& stats, const OrcMbSummary& mb, int predMode) {
  // `predMode` is used as an index unchecked and must be 0 to 3.
  ++stats.intra16x16ByMode[predMode];
  Count(stats, stats.intra, mb);
}

void OrcPicStatsAccumulateIntraNxN(OrcPicStats& stats, const OrcMbSummary& mb, std::span<const uint8_t, 16> predModes) {
  // Each macroblock adds 16 here. These counts don't enter OrcPicDecodeCost, which sees such
  // macroblocks only through their residual and bits.
  for (const uint8_t mode : predModes) ++stats.intra4x4ByModeClass[mode < 2 ? 0 : mode < 5 ? 1 : 2];
  Count(stats, stats.intra, mb);
}

void OrcPicStatsAccumulateInter(OrcPicStats& stats, const OrcMbSummary& mb, OrcMotionGroup group,
                                std::span<const OrcPartitionVector> vectors) {
  CountVectors(stats, group, vectors);
  CountInter(stats, mb);
}

void OrcPicStatsAccumulateInter(OrcPicStats& stats, const OrcMbSummary& mb, OrcMbClass mbClass, int type,
                                const OrcPartMotion& motion) {
  OrcPicStatsCountMotion(stats, mbClass, type, motion);
  CountInter(stats, mb);
}

void OrcPicStatsAdd(OrcPicStats& stats, const OrcPicStats& other) {
  stats.sampleCount += other.sampleCount;
  stats.headerBits += other.headerBits;
  stats.sliceBits += other.sliceBits;
  stats.qpSum += other.qpSum;
  Add(stats.intra, other.intra);
  Add(stats.intra16x16ByMode, other.intra16x16ByMode);
  Add(stats.intra4x4ByModeClass, other.intra4x4ByModeClass);
  stats.interCount += other.interCount;
  Add(stats.inter, other.inter);
  for (int group = 0; group < kMotionGroupCount; ++group) Add(stats.vectors[group], other.vectors[group]);
  stats.farVerticalArea += other.farVerticalArea;
  Widen(stats, other.minVector, other.maxVector);
}

uint32_t OrcPicDecodeCost(const OrcPicStats& stats, int slice_type) {
  uint64_t sum = Weigh(stats.inter, kInterResidual) + kInterBitCost * stats.inter.bits;
  for (int group = 0; group < kMotionGroupCount; ++group) sum += Weigh(stats.vectors[group], kVectorCosts[group]);

  uint64_t fixed = 0;
  if (IsIntraSliceType(slice_type)) {
    // Rounded to whole hundredths here, whereas the header bits below keep their fraction until
    // the end.
    sum += Weigh(stats.intra16x16ByMode, kIntra16x16InIPicture) + Weigh(stats.intra, kIntraResidualInIPicture) +
           RoundFixed(kIntraBitFactor * stats.intra.bits);
    fixed = kIntraBitFactor * stats.headerBits + (sum << kFactorShift);
  } else {
    sum += Weigh(stats.intra16x16ByMode, kIntra16x16) + Weigh(stats.intra, kIntraResidual) +
           kIntraBitCost * stats.intra.bits;
    // The factor covers the header bits as well as the macroblocks.
    fixed = kInterPictureFactor * (sum + kInterBitCost * stats.headerBits);
  }
  return static_cast<uint32_t>(RoundFixed(fixed / 100));
}

}  // namespace orcane
