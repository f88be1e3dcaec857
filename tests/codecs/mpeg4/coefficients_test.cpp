/*
 * Runs handwritten bit strings and small blocks through the steps that rebuild MPEG-4
 * coefficients: reading run and level events, reading DC differentials, dequantising, and
 * predicting intra blocks from a neighbour. The event tests share Read, which decodes one block
 * and returns its nonzero levels by zigzag position. Each event's position is the previous one
 * plus its run plus one, and passing 63 is a failure.
 */
#include "codecs/mpeg4/coefficients.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/codecs/mpeg4/streams.h"

namespace kestrix::mpeg4::test {
namespace {

using Levels = std::map<int, int>;  // By zigzag position.
// Position -1 cannot occur in a decoded block, so this value is distinct from every successful
// result, including an empty one.
const Levels kFailure = {{-1, -1}};
const Bits kEscape = "0000011";

// The longest escape spells out each field: last flag, 6-bit run and 12-bit two's complement
// level, with marker bits around the level.
Bits FixedLength(bool last, int run, int level) {
  return kEscape + "11" + U(1, last) + U(6, run) + "1" + U(12, level) + "1";
}

Levels Read(const Bits& bits, TextureSyntax syntax, bool intra = false) {
  // The eight extra bits follow the block, and reading them back intact proves that the decoder
  // stopped right after the last event.
  Reader reader(bits + "10110111");
  CoefficientBlock block;
  const Status status = intra ? MPEG4Core_DecodeIntraLevels(reader, syntax, kZigzagScan, 0, block)
                              : MPEG4Core_DecodeInterLevels(reader, syntax, block);
  if (status == Status::kBadCoefficient) return kFailure;
  EXPECT_EQ(reader.MPEG4Core_GetBits(8), 0b10110111u);
  Levels levels;
  for (int position = 0; position < 64; ++position)
    if (const int level = block.values[kZigzagScan[position]]) levels[position] = level;
  return levels;
}

TEST(Mpeg4Coefficients, Escapes) {
  constexpr TextureSyntax kSyntax = TextureSyntax::kCombined;
  // "10" is run 0, level 1, and "0111" the same as a last event.
  const Bits raised = kEscape + "0 10 1" + kEscape + "0 0111 0", delayed = kEscape + "10 10 0" + kEscape + "10 0111 1";
  // An escape followed by 0 adds the largest level that the table has for that run. For inter
  // blocks this is 12 and then 3, giving 13 and 4; for intra blocks it is 27 and 8, giving 28 and
  // 9.
  EXPECT_EQ(Read(raised, kSyntax), (Levels{{0, -13}, {1, 4}}));
  EXPECT_EQ(Read(raised, kSyntax, true), (Levels{{0, -28}, {1, 9}}));
  // An escape followed by 10 adds the table's largest run for that level, plus one. Intra gives a
  // run of 14 + 1 = 15, then 20 + 1 = 21, which ends at 15 + 1 + 21 = 37.
  EXPECT_EQ(Read(delayed, kSyntax, true), (Levels{{15, 1}, {37, -1}}));
  EXPECT_EQ(Read(delayed, kSyntax), kFailure);  // Positions 27 and 69.
  EXPECT_EQ(Read(FixedLength(false, 5, -2048) + FixedLength(true, 57, 2047), kSyntax),
            (Levels{{5, -2048}, {63, 2047}}));
  // The code inside an escape has to be an ordinary event, not a second escape.
  EXPECT_EQ(Read(kEscape + "0" + kEscape + "0 0111 0", kSyntax), kFailure);
  EXPECT_EQ(Read("000000000 111", kSyntax), kFailure);
}

TEST(Mpeg4Coefficients, TheLastPositionEndsOnlyAPartitionedBlock) {
  EXPECT_EQ(Read(FixedLength(false, 63, 1), TextureSyntax::kPartitioned), (Levels{{63, 1}}));
  // Without the last flag a combined block expects another event, and that one would land on
  // position 64.
  EXPECT_EQ(Read(FixedLength(false, 63, 1) + "0111 0", TextureSyntax::kCombined), kFailure);
}

TEST(Mpeg4Coefficients, ReversibleCodes) {
  constexpr TextureSyntax kSyntax = TextureSyntax::kReversible;
  const Bits events = "111 1  0001 0  011111101111101 1";
  EXPECT_EQ(Read(events, kSyntax), (Levels{{1, -1}, {2, 2}, {47, -1}}));
  // The same bits name other events in intra blocks: the first is run 0, level 2 instead of run 1,
  // level 1, and the second is the reverse.
  EXPECT_EQ(Read(events, kSyntax, true), (Levels{{0, -2}, {2, 1}, {47, -1}}));
  const Bits escaped = "1 000011 1" + U(11, 2047) + "1 0000 1";
  // After the opening 00001 come the last flag, run 3, the 11-bit level between markers, the
  // closing 0000 and the sign.
  EXPECT_EQ(Read("00001" + escaped, kSyntax), (Levels{{3, -2047}}));
  EXPECT_EQ(Read("00000" + escaped, kSyntax), kFailure);
  EXPECT_EQ(Read("1000000000000000 1011 0", kSyntax), kFailure);
}

TEST(Mpeg4Coefficients, LongDcDifferentialsEndWithAMarker) {
  // The first code announces 12 bits. A leading 0 bit means a negative value, so 0 stands for 0 -
  // 4095. The final code is valid for chroma only, and reading it as luma fails.
  Reader reader("00000000001" + U(12, 0) + "1  000000000001" + U(12, 4095) + "1  000000000001");
  int16_t difference = 0;
  EXPECT_EQ(MPEG4Core_DecodeDCDiff(reader, 0, difference), Status::kOk);
  EXPECT_EQ(difference, -4095);
  EXPECT_EQ(MPEG4Core_DecodeDCDiff(reader, 4, difference), Status::kOk);
  EXPECT_EQ(difference, 4095);
  EXPECT_EQ(MPEG4Core_DecodeDCDiff(reader, 0, difference), Status::kBadData);
}

TEST(Mpeg4Quantisation, H263Method) {
  // The size is quant * (2 * |level| + 1), less 1 for an even quant: 4 * 5 - 1 = 19. A level of 40
  // at quant 31 gives 2511 and is clamped; level 0 stays 0.
  for (const auto [level, quant, value] :
       {std::array{1, 2, 5}, {1, 3, 9}, {-2, 4, -19}, {0, 4, 0}, {40, 31, 2047}, {-40, 31, -2048}})
    EXPECT_EQ(MPEG4Core_DequantH263Coefficient(level, quant), value);
}

TEST(Mpeg4Quantisation, H263MethodOverAWholeBlockScalesOnlyTheIntraDcApart) {
  BlockValues inter{{{1, -2, 0, 40}}}, intra = inter;
  MPEG4Core_DequantH263Inter(inter, 3);  // 3 * (2 * |level| + 1)
  EXPECT_EQ(inter, (BlockValues{{{9, -15, 0, 243}}}));
  MPEG4Core_DequantH263Intra(intra, 3, 8);
  EXPECT_EQ(intra, (BlockValues{{{8, -15, 0, 243}}}));
}

TEST(Mpeg4Quantisation, MpegMethodTruncatesSaturatesAndMakesTheSumOdd) {
  QuantMatrix matrix;
  matrix.fill(17);
  BlockValues intra{{{100, 3, -3, 2000}}}, inter{{{3, -3, -2000}}};
  // The DC is 100 * 10. The sum 1000 + 31 - 31 + 2047 is already odd, so the last coefficient is
  // left alone.
  MPEG4Core_DequantMPEG<true>(intra, 5, 10, matrix);
  EXPECT_EQ(intra, (BlockValues{{{1000, 31, -31, 2047}}}));  // 17 * 3 * 5 / 8

  MPEG4Core_DequantMPEG<false>(inter, 5, 0, matrix);
  BlockValues expected{{{37, -37, -2048}}};  // 17 * 7 * 5 / 16
  // The inter sum is -2048, which is even, so the last coefficient changes from 0 to 1.
  expected.back() = 1;
  EXPECT_EQ(inter, expected);
}

TEST(Mpeg4IntraPrediction, RoundsHalvesAwayFromZeroAndLimitsTheStoredDc) {
  // The neighbour's DC is divided by the scale of 8: -12 gives -1.5, rounded to -2, so 300 becomes
  // 298, while 11 gives 1.375, rounded to 1.
  for (const auto [dc, level] : {std::array<int16_t, 2>{-12, 298}, {11, 301}, {12, 302}}) {
    const BlockPredictor neighbour{.dc = dc, .firstColumn = {0, -9, 8}};
    CoefficientBlock block{{{{300}}}};
    const BlockPredictor own = MPEG4Core_PredictDCAC({neighbour, false}, {.acPredFlag = true, .quant = 6}, 8, block);
    EXPECT_EQ(block.values[0], level);
    EXPECT_EQ(own.dc, 2047);
    // The stored column holds levels times the quantiser: -9 / 6 rounds to -2, and -2 * 6 = -12 is
    // kept for the next block.
    EXPECT_EQ(own.firstColumn[1], -12);
    EXPECT_EQ(own.firstColumn[2], 6);
  }
}

}  // namespace
}  // namespace kestrix::mpeg4::test
