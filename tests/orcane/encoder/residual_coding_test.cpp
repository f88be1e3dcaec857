/*
 * Codes macroblocks with the encoder's transform and quantiser and checks that a plain decoder
 * written here rebuilds the same pixels from the levels alone. CodedMb runs the encoder on a
 * source and a prediction and leaves the levels, masks and reconstruction; DecodeLuma and
 * DecodeChroma then add the dequantised residual to a copy of that prediction. The parameterised
 * tests do this for each luma kind with both kernel sets, and the others pin down rounding, level
 * limits, weights and the dropping of cheap levels by exact numbers.
 */
#include "orcane/encoder/residual/residual_coding.h"

#include <cmath>

#include "orcane/common/dsp/inverse_transform.h"
#include "orcane/common/level_scale.h"
#include "orcane/common/partition.h"
#include "orcane/common/scaling_lists.h"
#include "orcane/common/transform_tables.h"
#include "orcane/encoder/distortion/block_costs.h"
#include "orcane/encoder/residual/standalone_transform.h"
#include "tests/orcane/encoder/sample_fixtures.h"

namespace orcane {
namespace {

// Selects both the encoder function in CodedMb and the matching path in DecodeLuma, so a new kind
// needs a branch in each.
enum class LumaKind { kInter4x4, kInter8x8, kIntra16x16, kIntra4x4, kIntra8x8 };

Block<uint8_t> LumaBlock(OrcMbPixels& pixels, int block) {
  return Block<uint8_t>{pixels.luma, 16}.At(4 * OrcBlockX(block), 4 * OrcBlockY(block));
}

// A macroblock as coded. What the patterns leave out is cleared, as a decoder would have it.
struct CodedMb {
  CodedMb(LumaKind kind, OrcMbPixels source, const OrcMbPixels& prediction, const OrcQuantSettings& settings)
      : pixels(prediction) {
    // A value no block should keep: levels that a pattern announces but the encoder did not write
    // decode to wrong pixels instead of passing as zeros.
    std::ranges::fill(luma.block, 99);
    std::ranges::fill(chroma.ac, 99);
    if (kind == LumaKind::kInter4x4) OrcXformInterLuma4x4(source, pixels, settings, luma);
    if (kind == LumaKind::kInter8x8) OrcXformQuantRecon8x8Mb(source, pixels, settings, luma);
    if (kind == LumaKind::kIntra16x16) OrcXformIntra16x16Encode(source, pixels, settings, luma);
    if (kind == LumaKind::kIntra4x4) CodeBlocks(source, settings, OrcXformQuantRecon4x4Block, 1);
    if (kind == LumaKind::kIntra8x8) CodeBlocks(source, settings, OrcXformQuantRecon8x8, 4);
    OrcXformChromaEncode(source, pixels, settings, chroma);

    // Pattern bit n stands for the 64 levels of quadrant n. In chroma 0 means no levels, 1 only DC
    // and 2 DC and AC.
    for (int quadrant = 0; quadrant < 4; ++quadrant)
      if (!(luma.pattern >> quadrant & 1)) std::fill_n(luma.block + 64 * quadrant, 64, 0);
    if (chroma.pattern < 2) std::ranges::fill(chroma.ac, 0);
    if (chroma.pattern < 1) std::ranges::fill(chroma.dc, 0);
  }

  void CodeBlocks(OrcMbPixels& source, const OrcQuantSettings& settings, decltype(OrcXformQuantRecon8x8) code,
                  int cells) {
    // With all four bits set the constructor clears nothing afterwards, so the block functions
    // must write zeros themselves where nothing is coded.
    luma.pattern = 15;
    // `cells` is the number of 4x4 blocks in a transform block. An 8x8 block at index 4 has its
    // levels at 64 and sets the bits 0xF0.
    for (int block = 0; block < 16; block += cells)
      if (code(LumaBlock(source, block).data, LumaBlock(pixels, block), settings, luma.block + 16 * block, nullptr))
        luma.coded |= ((1 << cells) - 1) << block;
  }

  OrcMbPixels pixels;
  OrcLumaLevels luma = {};
  OrcChromaLevels chroma = {};
};

// H.264 8.5.6 to 8.5.13 for one block; `list` is in zig-zag order, or null for a flat one.
template <int Count>
void Dequantise(const int16_t* levels, int qp, bool field, const uint8_t* list, int16_t* coefs) {
  int weights[Count];
  const auto indexAt = [](bool inField, int at) {
    return Count == 16 ? kOrcScan4x4[inField][at] : kOrcScan8x8[inField][at];
  };
  // Weights go through the frame scan even when the levels use the field scan; with `field` here a
  // list would be spread over the wrong coefficients.
  for (int at = 0; at < Count; ++at) weights[indexAt(false, at)] = list ? list[at] : 16;
  for (int at = 0; at < Count; ++at) {
    const int i = indexAt(field, at);
    const int norm = Count == 16 ? OrcDequant4x4Table[qp % 6][OrcPositionClass4x4(i)]
                                 : OrcDequant8x8Table[qp % 6][OrcPositionClass8x8(i)];
    // At QP 28 a flat DC level of 2 has the norm 16 and becomes 2 * 16 * 16 = 512, which the
    // inverse transform turns into (512 + 32) >> 6 = 8 per sample.
    coefs[i] = OrcDequantise < Count == 16 ? 4 : 6 > (levels[at], weights[i] * norm, qp / 6);
  }
}

void DecodeLuma(LumaKind kind, const OrcLumaLevels& levels, const OrcQuantSettings& settings, OrcMbPixels& pixels) {
  const int qp = settings.qp;
  alignas(16) int16_t coefs[64], dcLevels[16], dc[16];
  if (kind == LumaKind::kInter8x8 || kind == LumaKind::kIntra8x8) {
    const uint8_t* list = (kind == LumaKind::kIntra8x8 ? kDefault8x8Intra : kDefault8x8Inter).data();
    for (int block = 0; block < 16; block += 4) {
      // Only 8x8 blocks follow settings.scalingLists. The 4x4 and chroma paths below pass null and
      // stay flat.
      Dequantise<64>(levels.block + 16 * block, qp, settings.fieldScan, settings.scalingLists ? list : nullptr, coefs);
      kOrcInverseTransformKernelsPortable.OrcXformInv8x8(LumaBlock(pixels, block), coefs);
    }
    return;
  }
  for (int at = 0; at < 16; ++at) dcLevels[kOrcScan4x4[settings.fieldScan][at]] = levels.dc[at];
  OrcXformDcHadamard4x4Scaled(dcLevels, 16 * OrcDequant4x4Table[qp % 6][0], qp, dc);
  for (int block = 0; block < 16; ++block) {
    Dequantise<16>(levels.block + 16 * block, qp, settings.fieldScan, nullptr, coefs);
    // The DC comes from its own transform and replaces whatever was at index 0. `dc` is in raster
    // order while `block` is in coding order, hence the conversion.
    if (kind == LumaKind::kIntra16x16) coefs[0] = dc[4 * OrcBlockY(block) + OrcBlockX(block)];
    kOrcInverseTransformKernelsPortable.OrcXformInv4x4(LumaBlock(pixels, block), coefs);
  }
}

void DecodeChroma(const OrcChromaLevels& levels, const OrcQuantSettings& settings, OrcMbPixels& pixels) {
  const int qp = settings.chromaQp;
  alignas(16) int16_t coefs[128], dc[4];
  for (int block = 0; block < 8; ++block) {
    // Blocks 0 to 3 belong to the first component and 4 to 7 to the second: block 6 reads the DC
    // levels 4 to 7 and takes dc[2].
    OrcXformChromaDcInv2x2(levels.dc + block / 4 * 4, 16 * OrcDequant4x4Table[qp % 6][0], qp, dc);
    Dequantise<16>(levels.ac + 16 * block, qp, settings.fieldScan, nullptr, coefs + 16 * block);
    coefs[16 * block] = dc[block % 4];
  }
  kOrcInverseTransformKernelsPortable.OrcXformInvChroma({pixels.chroma, 16}, coefs);
}

// A bit for each block of 16 levels that is part of a group of `cells` with a level.
unsigned CodedBlocks(std::span<const int16_t> levels, size_t cells) {
  unsigned coded = 0;
  // The divisions round down to the first block of the group. Level 100 lies in block 6, so it
  // sets 0x40 for one cell and 0xF0 for four.
  for (size_t i = 0; i < levels.size(); ++i)
    if (levels[i] != 0) coded |= ((1 << cells) - 1) << i / 16 / cells * cells;
  return coded;
}

// From a few samples that are a little off, where levels are dropped, to the largest residual there is.
OrcMbPixels PredictionOf(const OrcMbPixels& source, int qp, int round, std::mt19937& random) {
  OrcMbPixels prediction = source;
  // Grows with the quantiser step. At QP 28 in round 3 it is 16 * 4 = 64, so about half the
  // samples move, by at most 32.
  const int amplitude = (1 << qp / 6) * (1 + round);
  const auto disturb = [&](uint8_t& sample) {
    const int noise = static_cast<int>(random() % (2 * amplitude + 1)) - amplitude;
    // Round 0 inverts the samples, which turns a source of 0 and 255 into residuals of 255 either
    // way.
    sample = round == 0 ? 255 - sample : ClipPixel(sample + (random() % 6 < unsigned(round) ? noise / 2 : 0));
  };
  std::ranges::for_each(prediction.luma, disturb);
  std::ranges::for_each(prediction.chroma, disturb);
  return prediction;
}

class ResidualCoding : public testing::TestWithParam<LumaKind> {};

TEST_P(ResidualCoding, BothKernelSetsReconstructWhatTheirLevelsDecodeTo) {
  const LumaKind kind = GetParam();
  std::mt19937 random(11);
  for (int qp = 0; qp <= kOrcMaxQp; ++qp)
    for (int round = 0; round < 24; ++round) {
      SCOPED_TRACE(testing::Message() << "QP " << qp << ", round " << round);
      const auto coin = [&] { return random() % 2 == 0; };
      // The braces evaluate the coins from left to right, so the fixed seed gives the same
      // settings on each run.
      OrcQuantSettings settings = {qp, OrcQuantChromaQp(qp, 0), coin(), coin(), coin(), coin(), OrcSimd::kPortable};
      const OrcMbPixels source = NoiseMb(round % 6 == 0 ? Noise::kExtreme : Noise::kFull, random);
      // Both encodings copy this prediction. It is decoded into further down, so that has to stay
      // after them.
      OrcMbPixels pixels = PredictionOf(source, qp, round % 6, random);
      const CodedMb portable(kind, source, pixels, settings);
      settings.simd = OrcSimd::kSse2;
      const CodedMb mb(kind, source, pixels, settings);

      ASSERT_EQ(Values(mb.luma.block), Values(portable.luma.block));
      ASSERT_EQ(Values(mb.chroma.ac), Values(portable.chroma.ac));
      ASSERT_TRUE(mb.pixels == portable.pixels);
      // The mask must agree with the levels left after clearing, so a dropped quadrant may not
      // keep its bits.
      ASSERT_EQ(mb.luma.coded,
                CodedBlocks(mb.luma.block, kind == LumaKind::kInter8x8 || kind == LumaKind::kIntra8x8 ? 4 : 1));
      ASSERT_EQ(mb.chroma.coded, CodedBlocks(mb.chroma.ac, 1));
      DecodeLuma(kind, mb.luma, settings, pixels);
      DecodeChroma(mb.chroma, settings, pixels);
      ASSERT_TRUE(mb.pixels == pixels);
    }
}

// The step of QP 4 is 1 and doubles every six. No coefficient is off by a whole one, so the mean squared error is well
// below its square.
TEST_P(ResidualCoding, ErrorStaysBelowTheQuantiserStep) {
  std::mt19937 random(13);
  for (int qp = 4; qp < 34; ++qp) {
    const OrcMbPixels source = NoiseMb(Noise::kFull, random);
    // Chroma gets the luma QP unmapped, so that one bound fits both.
    const CodedMb mb(GetParam(), source, NoiseMb(Noise::kFull, random), {qp, qp});
    // At QP 28 the step is 16 and its square 256, which allows a mean squared error of 0.35 * 256
    // + 0.1 = 89.7.
    const double bound = 0.35 * std::exp2((qp - 4) / 3.0) + 0.1;
    EXPECT_LT(OrcMdSsd16Rows(kMeKernelsPortable, source.luma, mb.pixels.luma, 16), 256 * bound) << qp;
    EXPECT_LT(OrcMdSsd16Rows(kMeKernelsPortable, source.chroma, mb.pixels.chroma, 8), 128 * bound) << qp;
  }
}

INSTANTIATE_TEST_SUITE_P(Luma, ResidualCoding,
                         testing::Values(LumaKind::kInter4x4, LumaKind::kInter8x8, LumaKind::kIntra16x16,
                                         LumaKind::kIntra4x4, LumaKind::kIntra8x8));

TEST(Quantisation, RoundsBySliceTypeAndAlwaysAsIntraIn8x8Blocks) {
  const auto firstLevel = [](LumaKind kind, int difference, bool intraSlice) {
    OrcMbPixels source = FlatMb(100);
    source.luma[0] += difference;
    return CodedMb(kind, source, FlatMb(100), {.intraSlice = intraSlice}).luma.block[0];
  };
  // The expected levels fit 0.4 levels per unit at QP 0, plus a third in intra slices and a sixth
  // in others, rounded down: 2 gives 1.13 as intra but 0.97 otherwise.
  EXPECT_EQ(firstLevel(LumaKind::kIntra4x4, 1, true), 0);
  EXPECT_EQ(firstLevel(LumaKind::kIntra4x4, -2, true), -1);
  EXPECT_EQ(firstLevel(LumaKind::kIntra4x4, 2, false), 0);
  EXPECT_EQ(firstLevel(LumaKind::kIntra4x4, 3, false), 1);
  // An 8x8 block yields 0.2 levels per unit. A difference of 4 reaches 0.8 + 0.33 = 1.13, while a
  // sixth would leave it at 0.97.
  EXPECT_EQ(firstLevel(LumaKind::kInter8x8, 3, false), 0);
  EXPECT_EQ(firstLevel(LumaKind::kInter8x8, 4, false), 1);
}

TEST(Quantisation, DcLevelsAreLimitedToWhatCavlcCanWrite) {
  const CodedMb unlimited(LumaKind::kIntra16x16, FlatMb(255), FlatMb(0), {});
  const CodedMb limited(LumaKind::kIntra16x16, FlatMb(0), FlatMb(255), {.limitLevels = true});
  EXPECT_EQ(unlimited.luma.dc[0], 6528);
  // A flat residual has no AC levels, so the pattern is 0 although the DC level is large. Chroma
  // reports its DC as 1.
  EXPECT_EQ(unlimited.luma.pattern, 0);
  EXPECT_EQ(unlimited.chroma.pattern, 1);
  EXPECT_EQ(limited.luma.dc[0], -2063);
  EXPECT_EQ(limited.chroma.dc[4], -2063);
}

TEST(CoefficientCost, WeighsOnesByTheZerosBeforeThem) {
  const struct {
    alignas(16) int16_t levels[16];
    // A one costs 3 with no zeros before it, 2 after one or two zeros and nothing after 13, so {1,
    // 0, 0, 1} costs 3 + 2. Levels before `start` are ignored, here the 9. The 256 catches a
    // kernel that looks only at the low byte.
    int start, cost;
  } cases[] = {{{}, 0, 0},
               {{1, 0, 0, 1}, 0, 5},
               {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1}, 0, 2},
               {{9, -1}, 1, 3},
               {{1, 0, -2}, 0, kCoeffCostLarge},
               {{0, 256}, 0, kCoeffCostLarge}};
  for (OrcSimd simd : kBothSimdLevels)
    for (const auto& test : cases) EXPECT_EQ(OrcCoeffCost4x4(test.levels, test.start, simd), test.cost);
}

TEST(Quantisation, InterWeightsScaleTheReconstructionButNotTheLevels) {
  OrcMbPixels source = FlatMb(100);
  AddToRows(source.luma, 1, {8, 8, 8, 8});
  for (const uint8_t dcWeight : {8, 16, 40}) {
    // The other weights are zero, which does no harm because a flat residual has only a DC level.
    const uint8_t weights[16] = {dcWeight};
    const CodedMb mb(LumaKind::kInter4x4, source, FlatMb(100), {.qp = 28, .interWeights4x4 = weights});
    EXPECT_EQ(mb.luma.block[0], 2);
    // The level of 2 gives 4, 8 and 20 for the three weights.
    EXPECT_EQ(mb.pixels.luma[0], 100 + 8 * dcWeight / 16);
  }
}

TEST(CoefficientCost, CheapInterLevelsAreDropped) {
  const struct {
    std::vector<std::pair<int, std::array<int, 4>>> blocks;
    unsigned firstQuadrant;
    int pattern;
  } cases[] = {{{{0, kFirstAcCost2}, {1, kFirstAcCost2}}, 0, 0},
               {{{0, kDcCost3}, {2, kFirstAcCost2}}, 5, 0},
               {{{0, kDcCost3}, {3, kDcCost3}, {4, kDcCost3}}, 9, 1},
               {{{0, kDcCost3}, {1, kFirstAcCost2}, {14, kDcCost3}, {15, kFirstAcCost2}}, 3, 9}};
  // Costs add up twice. A quadrant with 4 is dropped and one with 5 stays, but a macroblock with 5
  // in total is dropped as well. In the third case quadrant 0 has 6 and stays, while the lone 3 in
  // quadrant 1 goes.
  for (const auto& test : cases) {
    OrcMbPixels source = FlatMb(100);
    for (const auto& [block, row] : test.blocks) AddToRows(LumaBlock(source, block).data, 1, row);
    alignas(16) int16_t levels[64];
    EXPECT_EQ(OrcXformInterLumaQuadrant(source, FlatMb(100), 0, {28}, levels), test.firstQuadrant);
    EXPECT_EQ(CodedMb(LumaKind::kInter4x4, source, FlatMb(100), {28}).luma.pattern, test.pattern);
  }
}

// The DC is not part of the run, so in chroma the first AC level costs 3.
TEST(CoefficientCost, EachChromaComponentDropsItsOwnCheapLevels) {
  OrcMbPixels source = FlatMb(100);
  // The components alternate, so offset 0 is block 0 of the first, and 1 and 9 are blocks 0 and 1
  // of the second. The first totals 3 and is dropped; the second totals 6 and stays.
  for (int offset : {0, 1, 9}) AddToRows(source.chroma + offset, 2, kFirstAcCost2);
  OrcChromaLevels quantised;
  EXPECT_EQ(OrcXformChromaFwdQuant(source, FlatMb(100), {28, 28}, quantised), 2);
  EXPECT_EQ(quantised.coded, 0x31);
  EXPECT_EQ(CodedMb(LumaKind::kInter4x4, source, FlatMb(100), {28, 28}).chroma.coded, 0x30);
}

TEST(StandaloneTransform, GivesTheResidualOfTheDecodersKernel) {
  const int16_t levels[16] = {0, 3, -2, 0, 1, 0, 0, -1, 0, 2, 0, 0, 0, 0, 0, 1};
  for (bool field : {false, true}) {
    alignas(16) int16_t coefs[16];
    Dequantise<16>(levels, 20, field, nullptr, coefs);
    // The DC is passed separately as 64 and raises each sample by (64 + 32) >> 6 = 1.
    coefs[0] = 64;
    OrcMbPixels expected = FlatMb(128);
    kOrcInverseTransformKernelsPortable.OrcXformInv4x4({expected.luma, 16}, coefs);

    int16_t residual[64] = {};
    ASSERT_EQ(OrcXformDequantInv4x4Block({residual, 16}, {levels, 4}, 20, 64, field), OrcOk);
    // Four rows of 16 are compared, so the twelve columns beside the block must still be zero.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(128 + residual[i], expected.luma[i]) << i;
    EXPECT_EQ(OrcXformDequantInv4x4Block({residual, 8}, {}, 20, 0, field), OrcErrBadData);
  }
  EXPECT_EQ(OrcXformDequantInv4x4Block({}, {levels, 4}, 20, 0, false), OrcErrBadData);

  const int16_t chromaDc[4] = {1, 2, 0, 0};
  int16_t out[4];
  ASSERT_EQ(OrcXformDequantInvChromaDc({out, 2}, {chromaDc, 2}, 0), OrcOk);
  // The sums are 1 + 2 = 3 and 1 - 2 = -1, and at QP 0 each is scaled by 160 >> 5.
  EXPECT_EQ(Values(out), (std::vector<int>{15, -5, 15, -5}));
  EXPECT_EQ(OrcXformDequantInvChromaDc({out, 2}, {}, 0), OrcErrBadData);
}

}  // namespace
}  // namespace orcane
