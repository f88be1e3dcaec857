/*
 * Codes the residual of luma and chroma blocks and rebuilds the pixels from the result. Forward
 * kernels write levels for the bitstream and dequantised coefficients into a buffer on the stack;
 * levels that are too cheap are then dropped, and the inverse transforms add what is left.
 * Functions that take `pixels` find the prediction there and leave the reconstruction in its
 * place, so quantising has to read a block before it is rebuilt. Dropping mostly clears bits in
 * `coded`, not the levels themselves, so those bits decide which levels count.
 */
#include "orcane/encoder/residual/residual_coding.h"

#include <algorithm>
#include <bit>

#include "orcane/common/dsp/inverse_transform.h"
#include "orcane/common/level_scale.h"
#include "orcane/common/partition.h"
#include "orcane/common/scaling_lists.h"
#include "orcane/encoder/distortion/me_kernels.h"
#include "orcane/encoder/residual/forward_transform.h"

namespace orcane {
namespace {

// Levels that cost no more than this are dropped: from an 8x8 quadrant, from the luma of a whole inter macroblock, and
// from the AC blocks of a chroma component.
constexpr int kDroppedQuadrantCost = 4;
// This is compared with the sum over the quadrants that survived their own test. A lone quadrant
// of cost 5 passes that test, as 5 > 4, but is dropped here; two of them cost 10 and stay.
constexpr int kDroppedMbCost = 5;
constexpr int kDroppedChromaCost = 3;

// The largest level that a level_prefix of 15 can give, whatever the suffix length (H.264 9.2.2.1). Only the DC
// transforms give larger ones.
constexpr int kMaxCavlcLevel = 2063;

constexpr int kChromaDcOnly = 1;
constexpr int kChromaDcAndAc = 2;

// Quadrants count in raster order: quadrant 3 starts 8 samples to the right and 8 rows down.
constexpr int QuadrantOffset(int quadrant) { return 8 * (quadrant % 2) + 8 * (quadrant / 2) * kMbPixelsPitch; }

// The rounding follows the slice and not the block, so an intra 4x4 block in an inter slice gets
// the smaller inter offset.
const OrcQuantParams<16>& ParamsBySlice(const OrcQuantSettings& settings, int qp) {
  return (settings.intraSlice ? kOrcQuantIntra4x4 : kOrcQuantInter4x4)[qp];
}

// The limit is applied before anything is rebuilt, so the reconstruction uses the same clipped
// level that is written.
int16_t DcLevel(int value, const OrcQuantParams<16>& params, const OrcQuantSettings& settings) {
  const int level = OrcQuantDcLevel(value, params);
  return static_cast<int16_t>(settings.limitLevels ? Clip3(-kMaxCavlcLevel, kMaxCavlcLevel, level) : level);
}

// The part of the scale that depends on QP / 6 is left out, as the DC transforms are given the QP
// as well.
int DcLevelScale(int qp) { return kFlatWeightScale * OrcDequant4x4Table[qp % 6][0]; }

// The cost of those of four blocks that have a bit in `coded`.
int CostOfBlocks(const OrcForwardKernels& kernels, const int16_t* levels, unsigned coded, int start) {
  // Each step clears the lowest set bit: 1010 visits block 1, then block 3. With no bit set
  // nothing is read, which matters because the kernel has then not written the levels.
  int cost = 0;
  for (; coded != 0; coded &= coded - 1) cost += kernels.coeffCost(levels + 16 * std::countr_zero(coded), start);
  return cost;
}

// A kernel that found no level in its four blocks has not written them.
void ClearBlocks(int16_t* levels, int16_t* coefs) {
  std::fill_n(levels, 64, 0);
  std::fill_n(coefs, 64, 0);
}

// The default value stands for a quadrant with nothing left to code.
struct QuadrantLevels {
  unsigned coded = 0;
  int cost = 0;
};

// What is left of a quadrant once its levels are dropped for being too cheap.
QuadrantLevels OrcCoeffCostZero8x8(const OrcForwardKernels& kernels, const int16_t* levels, unsigned coded) {
  // Dropping returns no bits but leaves the old levels in memory, so they must not be read without
  // looking at `coded`.
  const int cost = CostOfBlocks(kernels, levels, coded, 0);
  return cost > kDroppedQuadrantCost ? QuadrantLevels{coded, cost} : QuadrantLevels{};
}

// The prediction is only read here, so a caller can quantise all quadrants before it rebuilds one.
// The inter tables are used whatever the slice.
QuadrantLevels QuantiseInterQuadrant(const OrcMbPixels& source, const OrcMbPixels& prediction, int quadrant,
                                     const OrcQuantSettings& settings, const OrcQuantOutput& out) {
  const OrcForwardKernels& kernels = OrcForwardKernelsFor(settings.simd);
  const int offset = QuadrantOffset(quadrant);
  const unsigned coded = kernels.OrcQuant4x4Blocks(source.luma + offset, MbBlock(prediction.luma + offset),
                                                   kOrcQuantInter4x4[settings.qp], out);
  return OrcCoeffCostZero8x8(kernels, out.levels, coded);
}

// Replaces the flat dequantisation of the blocks that have a bit in `coded`.
void DequantiseWeighted(const int16_t* levels, unsigned coded, const OrcQuantSettings& settings, int16_t* coefs) {
  // Levels are stored by scan position and coefficients by column-major index, so `position` finds
  // the level and `i` the place to write. The levels stay as the flat tables chose them.
  for (; coded != 0; coded &= coded - 1) {
    const int first = 16 * std::countr_zero(coded);
    for (int position = 0; position < 16; ++position) {
      const int i = kOrcScan4x4[settings.fieldScan][position];
      const int scale = settings.interWeights4x4[position] * OrcLevelScale4x4Table[settings.qp % 6][i];
      coefs[first + i] = OrcDequantise<4>(levels[first + position], scale, settings.qp / 6);
    }
  }
}

// Adds the pairs of 4x4 blocks of which either has a bit in `blocks`.
void AddLumaBlocks(OrcMbPixels& pixels, const int16_t* coefs, unsigned blocks, OrcSimd simd) {
  const auto addPair = OrcInverseTransformKernelsFor(simd).OrcXformInv4x4Pair;
  // Blocks 2k and 2k + 1 lie side by side, and a pair is known by its even block: 1000, block 3
  // alone, becomes 1100 and after the mask 0100, the pair at block 2. The partner without a bit is
  // transformed too. Its coefficients must therefore be valid, and they are zeros, since a kernel
  // that finds a level writes all four blocks of its quadrant.
  for (unsigned pairs = (blocks | blocks >> 1) & 0x5555; pairs != 0; pairs &= pairs - 1) {
    const int block = std::countr_zero(pairs);
    addPair(MbBlock(pixels.luma).At(4 * OrcBlockX(block), 4 * OrcBlockY(block)), coefs + 16 * block);
  }
}

// A block without levels is its prediction: the residual error is then the residual itself.
template <int Size>
void MeasureUncoded(const uint8_t* source, Block<const uint8_t> prediction, OrcSimd simd, uint32_t* residualError) {
  if (residualError) *residualError = OrcMeKernelsFor(simd).shape[OrcMeShapeOf(Size, Size)].ssd(source, prediction);
}

template <int Size>
void Reconstruct(const uint8_t* source, Block<uint8_t> pixels, const int16_t* coefs, OrcSimd simd,
                 uint32_t* residualError) {
  const OrcInverseTransformKernels& inverse = OrcInverseTransformKernelsFor(simd);
  // `Size` picks the transform, and a null `residualError` picks the version that does not
  // measure.
  if (!residualError) return (Size == 4 ? inverse.OrcXformInv4x4 : inverse.OrcXformInv8x8)(pixels, coefs);
  *residualError =
      (Size == 4 ? inverse.OrcXformInvMeasured4x4 : inverse.OrcXformInvMeasured8x8)(pixels, coefs, MbBlock(source));
}

// On false, neither `levels` nor `pixels` has been changed; a caller that needs zero levels has to
// clear them itself.
bool Code8x8(const uint8_t* source, Block<uint8_t> pixels, const OrcQuantTable<64>& defaultList,
             const OrcQuantSettings& settings, int16_t* levels, uint32_t* residualError = nullptr) {
  alignas(16) int16_t coefs[64];
  const OrcQuantParams<64>& params = (settings.scalingLists ? defaultList : kOrcQuantFlat8x8)[settings.qp];
  if (!OrcForwardKernelsFor(settings.simd).OrcQuant8x8(source, pixels, params, {levels, coefs, settings.fieldScan})) {
    MeasureUncoded<8>(source, pixels, settings.simd, residualError);
    return false;
  }
  Reconstruct<8>(source, pixels, coefs, settings.simd, residualError);
  return true;
}

// The levels of the transformed luma DC values: column-major into `quantised`, and in scan order into `levels`.
void OrcQuantLumaDc(const int (&values)[16], const OrcQuantSettings& settings, int16_t (&quantised)[16],
                    int16_t* levels) {
  for (int i = 0; i < 16; ++i) quantised[i] = DcLevel(values[i], kOrcQuantIntra4x4[settings.qp], settings);
  for (int position = 0; position < 16; ++position)
    levels[position] = quantised[kOrcScan4x4[settings.fieldScan][position]];
}

// From the DC coefficients of the sixteen blocks, by luma4x4BlkIdx, to their levels.
void CodeLumaDc(const int16_t (&blockDc)[16], const OrcQuantSettings& settings, int16_t (&quantised)[16],
                int16_t* levels) {
  int matrix[16];
  // The matrix is column-major: block 1, at column 1 of row 0, goes to entry 4.
  for (int block = 0; block < 16; ++block) matrix[4 * OrcBlockX(block) + OrcBlockY(block)] = blockDc[block];
  OrcXformDcHadamard4x4(matrix);
  OrcQuantLumaDc(matrix, settings, quantised, levels);
}

// Adds what a decoder makes of the levels: from the column-major DC levels, and from the dequantised AC coefficients
// that the forward kernels left in `coefs` unless no block has an AC level.
void OrcXformReconIntra16x16(OrcMbPixels& pixels, const int16_t (&dcLevels)[16], int16_t* coefs, bool acCoded,
                             const OrcQuantSettings& settings) {
  alignas(16) int16_t dc[16];
  OrcXformDcHadamard4x4Scaled(dcLevels, DcLevelScale(settings.qp), settings.qp, dc);
  // Without AC levels the DC values are all there is, so `coefs` is not needed.
  if (!acCoded) return OrcInverseTransformKernelsFor(settings.simd).OrcXformInv16x16Dc(MbBlock(pixels.luma), dc);
  // The forward kernels zeroed entry 0 of each block when they split off its DC value. The rebuilt
  // DC has to be put back there before the inverse transform runs.
  for (int block = 0; block < 16; ++block) coefs[16 * block] = dc[4 * OrcBlockY(block) + OrcBlockX(block)];
  AddLumaBlocks(pixels, coefs, 0xFFFF, settings.simd);
}

// The levels of a chroma component's transformed DC values, in raster order; returns whether one is not zero.
bool OrcQuantChromaDc(const int (&values)[4], const OrcQuantParams<16>& params, const OrcQuantSettings& settings,
                      int16_t* levels) {
  int any = 0;
  for (int i = 0; i < 4; ++i) {
    levels[i] = DcLevel(values[i], params, settings);
    any |= levels[i];
  }
  return any != 0;
}

// Fills in the levels of both components and `levels.coded`; returns whether a DC level is not zero.
bool QuantiseChroma(const OrcMbPixels& source, const OrcMbPixels& prediction, const OrcQuantSettings& settings,
                    OrcChromaLevels& levels, int16_t* coefs) {
  const OrcQuantParams<16>& params = ParamsBySlice(settings, settings.chromaQp);
  bool anyDc = false;
  // The bits of both components are merged into this field, so it has to start from zero.
  levels.coded = 0;
  for (int component = 0; component < 2; ++component) {
    alignas(16) int16_t dc[4];
    const OrcQuantOutput out = {levels.ac + 64 * component, coefs + 64 * component, settings.fieldScan, dc};
    const auto quantise = OrcForwardKernelsFor(settings.simd).OrcQuantChromaAc[component];
    // Cb takes bits 0 to 3 and Cr bits 4 to 7. The kernel fills `dc` even when it returns 0, so
    // the DC transform below has valid input either way.
    levels.coded |= quantise(source.chroma, MbBlock(prediction.chroma), params, out) << 4 * component;

    int transformed[4];
    OrcXformChromaDcHadamard2x2(dc, transformed);
    // The call stands before `|| anyDc`; the other way round, a DC level in Cb would skip the
    // quantisation of Cr's DC values.
    anyDc = OrcQuantChromaDc(transformed, params, settings, levels.dc + 4 * component) || anyDc;
  }
  return anyDc;
}

// Each component is judged by itself. The cost starts at position 1 because entry 0 belongs to the
// DC transform and would lengthen the first run. Only bits are cleared here; SetChromaPattern
// deals with the levels.
void OrcXformChromaCostZero(OrcChromaLevels& levels, OrcSimd simd) {
  for (int component = 0; component < 2; ++component) {
    const unsigned coded = levels.coded >> 4 * component & 15;
    if (CostOfBlocks(OrcForwardKernelsFor(simd), levels.ac + 64 * component, coded, 1) <= kDroppedChromaCost)
      levels.coded &= ~(15 << 4 * component);
  }
}

// Has to run after any dropping, as it reads the final bits. With AC coded, the blocks of both
// components are written and rebuilt, so a component without bits must hold zeros, whether its
// kernel wrote nothing or its levels were dropped. If neither has bits, `ac` is left unspecified.
int SetChromaPattern(OrcChromaLevels& levels, bool anyDc, int16_t* coefs) {
  if (levels.coded == 0) return levels.pattern = anyDc ? kChromaDcOnly : 0;
  for (int component = 0; component < 2; ++component)
    if ((levels.coded >> 4 * component & 15) == 0) ClearBlocks(levels.ac + 64 * component, coefs + 64 * component);
  return levels.pattern = kChromaDcAndAc;
}

void OrcXformReconChroma(OrcMbPixels& pixels, const OrcChromaLevels& levels, int16_t* coefs,
                         const OrcQuantSettings& settings) {
  const OrcInverseTransformKernels& inverse = OrcInverseTransformKernelsFor(settings.simd);
  alignas(16) int16_t dc[8];
  // Cb has entries 0 to 3 of both arrays, Cr entries 4 to 7.
  for (int first : {0, 4})
    OrcXformChromaDcInv2x2(levels.dc + first, DcLevelScale(settings.chromaQp), settings.chromaQp, dc + first);
  if (levels.pattern == kChromaDcOnly) return inverse.OrcXformInvChromaDc(MbBlock(pixels.chroma), dc);
  // Entry 0 of each AC block is zero until its DC value is put in here.
  for (int block = 0; block < 8; ++block) coefs[16 * block] = dc[block];
  inverse.OrcXformInvChroma(MbBlock(pixels.chroma), coefs);
}

}  // namespace

int OrcXformInterLuma4x4(const OrcMbPixels& source, OrcMbPixels& pixels, const OrcQuantSettings& settings,
                         OrcLumaLevels& levels) {
  alignas(16) int16_t coefs[256];
  unsigned coded = 0;
  int cost = 0;
  // All four quadrants are quantised before a pixel changes, because whether to keep any of them
  // depends on their total cost.
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const OrcQuantOutput out = {levels.block + 64 * quadrant, coefs + 64 * quadrant, settings.fieldScan};
    const QuadrantLevels kept = QuantiseInterQuadrant(source, pixels, quadrant, settings, out);
    coded |= kept.coded << 4 * quadrant;
    cost += kept.cost;
  }
  if (cost <= kDroppedMbCost) coded = 0;
  // Comes after the dropping, so that only blocks that are kept are dequantised again.
  if (settings.interWeights4x4) DequantiseWeighted(levels.block, coded, settings, coefs);
  AddLumaBlocks(pixels, coefs, coded, settings.simd);
  levels.coded = coded;
  return levels.pattern = OrcCbpFromFlags(coded);
}

// Nothing is dropped for its cost here, so each quadrant can be rebuilt as soon as it is
// quantised; the four do not overlap.
int OrcXformQuantRecon8x8Mb(const OrcMbPixels& source, OrcMbPixels& pixels, const OrcQuantSettings& settings,
                            OrcLumaLevels& levels) {
  levels.coded = levels.pattern = 0;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const int offset = QuadrantOffset(quadrant);
    const bool coded = Code8x8(source.luma + offset, MbBlock(pixels.luma + offset), kOrcQuantDefaultInter8x8, settings,
                               levels.block + 64 * quadrant);
    // An 8x8 block with a level marks all four 4x4 blocks it covers: quadrant 2 sets 0xF00.
    levels.coded |= 15 * coded << 4 * quadrant;
    levels.pattern |= coded << quadrant;
  }
  return levels.pattern;
}

int OrcXformIntra16x16Encode(const OrcMbPixels& source, OrcMbPixels& pixels, const OrcQuantSettings& settings,
                             OrcLumaLevels& levels) {
  alignas(16) int16_t coefs[256];
  alignas(16) int16_t blockDc[16];
  levels.coded = 0;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const int offset = QuadrantOffset(quadrant);
    const OrcQuantOutput out = {levels.block + 64 * quadrant, coefs + 64 * quadrant, settings.fieldScan,
                                blockDc + 4 * quadrant};
    const unsigned coded = OrcForwardKernelsFor(settings.simd)
                               .OrcQuant4x4Blocks(source.luma + offset, MbBlock(pixels.luma + offset),
                                                  kOrcQuantIntra4x4[settings.qp], out);
    // One pattern covers the AC levels of the whole macroblock, so a level in another quadrant
    // makes this one count as well. Without the clearing, its unwritten levels and coefficients
    // would be used.
    if (coded == 0) ClearBlocks(out.levels, out.coefs);
    levels.coded |= coded << 4 * quadrant;
  }

  alignas(16) int16_t dcLevels[16];
  CodeLumaDc(blockDc, settings, dcLevels, levels.dc);
  OrcXformReconIntra16x16(pixels, dcLevels, coefs, levels.coded != 0, settings);
  // The pattern speaks for AC levels alone; DC levels are in `levels.dc` whatever it says.
  return levels.pattern = levels.coded != 0 ? 15 : 0;
}

int OrcXformChromaEncode(const OrcMbPixels& source, OrcMbPixels& pixels, const OrcQuantSettings& settings,
                         OrcChromaLevels& levels) {
  alignas(16) int16_t coefs[128];
  const bool anyDc = QuantiseChroma(source, pixels, settings, levels, coefs);
  // The order matters: the costs need the quantised levels, and the pattern and the clearing need
  // the bits that are left. With a pattern of 0 the prediction stays as the reconstruction.
  OrcXformChromaCostZero(levels, settings.simd);
  if (SetChromaPattern(levels, anyDc, coefs) != 0) OrcXformReconChroma(pixels, levels, coefs, settings);
  return levels.pattern;
}

bool OrcXformQuantRecon4x4Block(const uint8_t* source, Block<uint8_t> pixels, const OrcQuantSettings& settings,
                                int16_t* levels, uint32_t* residualError) {
  alignas(16) int16_t coefs[16];
  const OrcQuantParams<16>& params = ParamsBySlice(settings, settings.qp);
  if (!OrcForwardKernelsFor(settings.simd)
           .OrcQuant4x4Block(source, pixels, params, {levels, coefs, settings.fieldScan})) {
    // The kernel wrote nothing, so the caller gets zeros instead of whatever the array held
    // before.
    std::fill_n(levels, 16, 0);
    MeasureUncoded<4>(source, pixels, settings.simd, residualError);
    return false;
  }
  Reconstruct<4>(source, pixels, coefs, settings.simd, residualError);
  return true;
}

bool OrcXformQuantRecon8x8(const uint8_t* source, Block<uint8_t> pixels, const OrcQuantSettings& settings,
                           int16_t* levels, uint32_t* residualError) {
  const bool coded = Code8x8(source, pixels, kOrcQuantDefaultIntra8x8, settings, levels, residualError);
  // Code8x8 leaves the levels alone when it finds none, so they are cleared for callers that read
  // them regardless.
  if (!coded) std::fill_n(levels, 64, 0);
  return coded;
}

// Quantises one quadrant without rebuilding it. The quadrant's own cost test applies but not that
// of the whole macroblock, so bits returned here may still be dropped by OrcXformInterLuma4x4. The
// coefficients are thrown away.
unsigned OrcXformInterLumaQuadrant(const OrcMbPixels& source, const OrcMbPixels& prediction, int quadrant,
                                   const OrcQuantSettings& settings, int16_t* levels) {
  alignas(16) int16_t coefs[64];
  return QuantiseInterQuadrant(source, prediction, quadrant, settings, {levels, coefs, settings.fieldScan}).coded;
}

int OrcXformChromaFwdQuant(const OrcMbPixels& source, const OrcMbPixels& prediction, const OrcQuantSettings& settings,
                           OrcChromaLevels& levels) {
  alignas(16) int16_t coefs[128];
  // QuantiseChroma runs as an argument, so `levels.coded` is filled in before SetChromaPattern
  // reads it. Cheap AC levels are not dropped, so the pattern can be higher than the one from
  // OrcXformChromaEncode.
  return SetChromaPattern(levels, QuantiseChroma(source, prediction, settings, levels, coefs), coefs);
}

int OrcCoeffCost4x4(const int16_t* levels, int start, OrcSimd simd) {
  return OrcForwardKernelsFor(simd).coeffCost(levels, start);
}

}  // namespace orcane
