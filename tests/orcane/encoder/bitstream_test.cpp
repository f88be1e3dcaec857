/*
 * Compares the encoder's entropy coders, header writers and bit estimates with output worked out
 * by hand or, for the CABAC bins, by a plain flow-chart coder. BitsOf hands a callback a fresh bit
 * writer and returns what it wrote as text, while Bits and Zeros spell the expectation, so a
 * mismatch can be read bit by bit. Other tests check costs, and the statuses with which unwritable
 * syntax is refused.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "orcane/encoder/bitstream/bit_estimate.h"
#include "orcane/encoder/bitstream/cabac_encoder.h"
#include "orcane/encoder/bitstream/cavlc_coder.h"
#include "orcane/encoder/bitstream/header_writers.h"
#include "orcane/encoder/bitstream/mb_writer.h"
#include "orcane/encoder/stream_headers.h"
#include "tests/support/cabac_flowchart.h"

namespace orcane {
namespace {

// What `write` puts into a bit writer, as a string of 0 and 1.
template <class Write>
std::string BitsOf(Write write, size_t room = kOrcMaxHeaderBytes) {
  // Filled with ones, so that a zero the writer forgets to store shows up. The text is read
  // without a flush, so bits must have reached the buffer by the time BitPosition counts them.
  std::vector<uint8_t> buffer(room, 0xFF);
  OrcBitWriter writer;
  OrcBitsWriterInit(buffer.data(), writer);
  write(writer);
  std::string bits;
  for (uint32_t i = 0; i < writer.BitPosition(); ++i) bits += buffer[i / 8] >> (7 - i % 8) & 1 ? '1' : '0';
  return bits;
}

std::string Bits(std::string spaced) {
  std::erase(spaced, ' ');
  return spaced;
}

std::string Zeros(size_t count) { return std::string(count, '0'); }

TEST(BitWriter, WritesExpGolombCodesOfEveryLengthAtEveryPosition) {
  for (uint32_t offset = 1; offset <= 8; ++offset) {
    for (size_t order = 0; order <= 32; ++order) {
      const auto bits = BitsOf([&](OrcBitWriter& writer) {
        OrcBitsPut(writer, 0, offset);
        // 2^order - 1 is coded as order zeros, a one and order more bits, all zero: 7 becomes
        // 0001000. Order 32 gives the longest code, 65 bits.
        OrcBitsWriteUe(writer, static_cast<uint32_t>((uint64_t{1} << order) - 1));
        OrcBitsWriteSe(writer, 1);
        OrcBitsWriteSe(writer, -1);
        OrcBitsWriteTrailing(writer);
      });
      const std::string expected = Zeros(offset + order) + "1" + Zeros(order) + Bits("010 011 1");
      EXPECT_EQ(bits, expected + Zeros((8 - expected.size() % 8) % 8)) << offset << ' ' << order;
    }
  }
}

TEST(Cavlc, CodesBlocksAsTheStandardDoes) {
  // Levels stand in scan order and are coded from the last. In the third case -1 is the only
  // trailing one, so the next level, -3, cannot be 1 or -1 and its levelCode 5 is sent as 3, the
  // prefix 0001.
  const struct {
    std::array<int16_t, 16> levels;
    std::string bits;
  } cases[] = {
      {{}, "1"},
      {{0, 3, 0, 1, -1, -1, 0, 1}, "0000100 011 1 0010 111 10 1 1 01"},
      {{-2, 4, 3, -3, 0, 0, -1}, "0000000110 1 0001 0010 00010 111 0011 00"},
      // The last level_prefix 14, the first 15 and the first 16.
      {{-16}, "000101" + Zeros(14) + "1 1111 1"},
      {{17}, "000101" + Zeros(15) + "1" + Zeros(12) + "1"},
      {{2065}, "000101" + Zeros(16) + "1" + Zeros(13) + "1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BitsOf([&](OrcBitWriter& w) { OrcCavlcWriteResidualBlock<16>(w, 0, c.levels.data()); }), Bits(c.bits));
  }
}

TEST(BitEstimate, CountsWithTheFirstTableAndCapsEscapes) {
  // Level 8 alone costs 6 bits for the token, 13 for the level and 1 for total_zeros. From
  // level_prefix 15 on the level counts as 28 bits, so 100 and 30000 both give 6 + 28 + 1 = 35.
  const struct {
    int count, position, level;
    uint32_t bits;
  } cases[] = {{16, 0, 0, 1}, {4, 0, 0, 1},   {16, 0, 1, 4},   {16, 15, 1, 12},  {15, 14, -1, 12},
               {4, 0, -1, 4}, {16, 0, 8, 20}, {16, 0, 16, 26}, {16, 0, 100, 35}, {16, 0, 30000, 35}};
  for (const auto& c : cases) {
    std::vector<int16_t> levels(c.count);  // No longer than the block, for the address sanitizer.
    levels[c.position] = static_cast<int16_t>(c.level);
    EXPECT_EQ(OrcBitsEstimateBlock(levels.data(), c.count), c.bits) << c.count << ' ' << c.position << ' ' << c.level;
  }
}

TEST(BitEstimate, PricesAMacroblock) {
  OrcMbPixels source{}, pixels{};
  std::fill_n(source.luma, 256, 40);
  const OrcQuantSettings quant = {.qp = 28, .chromaQp = 28};
  OrcMbSyntax mb;
  mb.mbClass = OrcMbClass::kPSkip;
  // The skipped macroblock has all its luma as distortion, plus 2.5 * 3 = 7.5 for the three bits
  // passed in, cut to 7.
  EXPECT_EQ(OrcBitsEstimateMb({source, pixels, quant, 2.5}, mb, 3).cost, 256u * 40 * 40 + 7);

  // A step of 4 per sample: each luma block is the single level 10, of 6 + 19 + 1 bits. Ten chroma blocks are empty.
  mb.mbClass = OrcMbClass::kP;
  const OrcMdCost cost = OrcBitsEstimateMb({source, pixels, quant, 2.0}, mb, 3);
  EXPECT_EQ(cost.bits, 3u + 16 * 26 + 10);
  EXPECT_EQ(cost.distortion, 0u);
  EXPECT_EQ(cost.cost, 2 * cost.bits);
}

TEST(CabacEncoder, GivesTheBitsOfTheStandardsCoder) {
  std::mt19937 random(1);
  for (const int binCount : {0, 1, 5, 33, 100, 1000, 200000}) {
    std::string referenceBits;
    kestrix::test::CabacFlowchartCoder reference([&](bool bit) { referenceBits += bit ? '1' : '0'; });
    std::array<uint8_t, 8> states{};
    const std::string bits = BitsOf(
        [&](OrcBitWriter& writer) {
          OrcCabacContexts contexts{};
          // Three bits leave the writer unaligned, so the start must add five ones, the tail of
          // the 00011111 below.
          OrcBitsPut(writer, 0, 3);
          auto encoder = OrcCabacEncStart(writer, contexts);
          for (int i = 0; i < binCount; ++i) {
            // Runs of bypass bins that keep the interval astride one half make carries that cross whole words.
            if (i % 500 >= 400) {
              // Chosen before the reference moves on: if the middle of the interval lies below
              // 512, a one takes the upper half, otherwise a zero takes the lower, so the interval
              // stays around 512.
              const bool bin = 2 * reference.Low() + reference.Range() < 1024;
              reference.Bypass(bin);
              OrcCabacEncodeBypass(encoder, bin);
            } else if (random() % 50 == 0) {
              reference.Terminate(false);
              OrcCabacEncodeTerminate(encoder, false);
            } else {
              const int context = random() % 8;
              // A one has probability 1/2 in context 0 and 1/256 in context 7, which drives the
              // states to different depths.
              const bool bin = random() % (2u << context) == 0;
              reference.Decision(states[context], bin);
              OrcCabacEncode(encoder, context, bin);
            }
          }
          reference.Terminate(true);
          OrcCabacEncodeTerminate(encoder, true);
          OrcCabacEncFlush(encoder);
          // The last bit of a CABAC flush doubles as the stop bit. OrcCabacEncFlush leaves it to
          // the caller, while the reference includes it.
          OrcBitsWriteFlag(writer, true);
        },
        100000);
    EXPECT_TRUE(bits == "00011111" + referenceBits) << binCount;
  }
}

// H.264 9.3.1.1 with the (m, n) of Tables 9-12 and 9-18: I and SI slices share a set, and SliceQPY is clipped to 0..51.
TEST(CabacEncoder, StartsASliceWithTheContextsOfItsKind) {
  // state is twice the probability index plus the more probable value: preCtxState 11 gives 2 *
  // (63 - 11) = 2 * 52.
  const struct {
    OrcSliceType type;
    int cabacInitIdc, qp, ctxIdx, state;
  } kCases[] = {
      {kSliceI, 0, 26, 70, 2 * 52},   // m 0, n 11
      {kSliceSi, 1, 26, 70, 2 * 52},  // the same, whatever cabac_init_idc says
      {kSliceP, 0, 26, 70, 2 * 18},   // m 0, n 45
      {kSliceI, 0, 60, 6, 2 * 26},    // m -28, n 127 at QP 51
      {kSliceI, 0, -3, 1, 2 * 9},     // m 2, n 54 at QP 0 (53 unclipped)
  };
  for (const auto& c : kCases) {
    OrcCabacContexts contexts;
    OrcCabacEncInitContexts(contexts, c.type, c.cabacInitIdc, c.qp);
    EXPECT_EQ(contexts[c.ctxIdx], c.state) << "slice type " << int{c.type} << ", ctxIdx " << c.ctxIdx;
  }
}

TEST(HeaderWriters, BufferingPeriodMeasuresItselfAndLimitsItsDelays) {
  // The delay of 2^25 is cut to 24 ones. One bit for the SPS id and twice 24 make 49, which
  // alignment fills up to the 7 bytes announced; the last byte holds the trailing bits.
  const auto bits = BitsOf([](OrcBitWriter& writer) { OrcNalWriteSeiBufferingPeriod({0, 23, 1 << 25, 5}, writer); });
  EXPECT_EQ(bits, Bits("00000110 00000000 00000111 1" + std::string(24, '1') + Zeros(21) + "101 1000000 10000000"));
}

TEST(HeaderWriters, CpbRemovalDelaysAreBothZeroWhenEitherIsNegative) {
  OrcSps sps;
  sps.vui.hrd.initial_cpb_removal_delay_length_minus1 = 23;
  const auto bits = [&](int64_t delay, int64_t offset) {
    return BitsOf([&](OrcBitWriter& writer) { OrcEncSetCpbRemovalDelay(sps, delay, offset, writer); });
  };
  const std::string head = "00000110 00000000 00000111 1";
  EXPECT_EQ(bits(90000, 5), Bits(head + "00000001 01011111 10010000" + Zeros(21) + "101 1000000 10000000"));
  EXPECT_EQ(bits(-1, 5), Bits(head + Zeros(48) + "1000000 10000000"));
  EXPECT_EQ(bits(5, -1), bits(-1, 5));
}

TEST(HeaderWriters, RefuseWhatTheyCannotWrite) {
  std::array<uint8_t, kOrcMaxHeaderBytes> buffer;
  const auto statuses = [&](auto change) {
    OrcSps sps;
    OrcPps pps;
    OrcSliceHeader header;
    sps.vui_parameters_present_flag = sps.vui.aspect_ratio_info_present_flag = true;
    sps.vui.nal_hrd_parameters_present_flag = true;
    sps.vui.aspect_ratio_idc = kExtendedSar;
    change(sps.vui, pps, header);
    OrcBitWriter writer;
    OrcBitsWriterInit(buffer.data(), writer);
    // A braced list is evaluated from left to right, so the three headers go into the writer in
    // this order.
    return std::array{OrcNalWriteSps(sps, writer), OrcNalWritePps(pps, kProfileHigh, writer),
                      OrcNalWriteSliceHeader(header, sps, pps, writer)};
  };
  using Statuses = std::array<OrcStatus, 3>;
  EXPECT_EQ(statuses([](auto&, auto&, auto&) {}), Statuses{});
  // The members left out are value-initialized, which stands for success as in the unchanged case.
  EXPECT_EQ(statuses([](auto& vui, auto&, auto&) { vui.sar_width = 65536; }), Statuses{OrcErrParam});
  EXPECT_EQ(statuses([](auto& vui, auto&, auto&) { vui.timing_info_present_flag = true; }), Statuses{OrcErrFormat});
  EXPECT_EQ(statuses([](auto& vui, auto&, auto&) { vui.hrd.cpb_cnt_minus1 = 1; }), Statuses{OrcErrFormat});
  EXPECT_EQ(statuses([](auto&, auto& pps, auto&) { pps.num_slice_groups_minus1 = 1; }),
            (Statuses{OrcOk, OrcErrFormat, OrcErrFormat}));
  EXPECT_EQ(statuses([](auto&, auto&, auto& header) { header.slice_type = kSliceSp; }),
            (Statuses{OrcOk, OrcOk, OrcErrFormat}));
}

TEST(HeaderWriters, SliceHeaderFollowsThePrimaryPictureAndTheChromaFormat) {
  OrcSps sps;
  sps.frame_mbs_only_flag = true;
  sps.pic_order_cnt_type = 2;
  sps.chroma_format_idc = 0;
  OrcPps pps;
  pps.weighted_pred_flag = true;
  OrcSliceHeader header;
  header.nal_ref_idc = 1;
  header.nal_unit_type = kNalAuxiliarySlice;
  header.weights.luma_log2_weight_denom = 2;
  // The auxiliary slice's own NAL type does not tell whether the primary picture is IDR, so this
  // comes as an argument.
  const auto write = [&](bool idr) {
    return BitsOf([&](OrcBitWriter& w) { EXPECT_EQ(OrcNalWriteSliceHeader(header, sps, pps, w, idr), OrcOk); });
  };
  // No idr_pic_id; one weight flag and no chroma denominator; one marking flag.
  EXPECT_EQ(write(false), Bits("00110011 1 1 1 0000 0 0 011 0 0 1"));
  // Writing also fills in the default weight, 1 << 2, where the flag says that none is sent.
  EXPECT_EQ(header.weights.refs[0][0].weight[0], 4);
  header.slice_type = kSliceI;
  EXPECT_EQ(write(true), Bits("00110011 1 011 1 0000 1 00 1"));
}

TEST(MbWriter, RefusesMacroblocksThatWouldBeReadAsOthers) {
  const auto write = [](auto change) {
    OrcMbSyntax mb;
    mb.mbClass = OrcMbClass::kB;
    mb.mbTypeInClass = kOrcB8x8;
    mb.subMbType = {1, 2, 3, 1};
    mb.transform_size_8x8_flag = true;
    mb.luma.pattern = 1;
    change(mb);

    OrcPps pps;
    pps.transform_8x8_mode_flag = true;
    OrcSliceHeader header;
    header.slice_type = kSliceB;
    OrcMbWriter writer;
    OrcStatus status = writer.Allocate(1);
    const std::string bits = BitsOf([&](OrcBitWriter& out) {
      OrcMbBits counts;
      writer.BeginSlice({}, pps, header, out);
      status = writer.Write(mb, counts);
    });
    // A refused macroblock must leave no bits behind, and an accepted one must write some.
    EXPECT_EQ(bits.empty(), status != OrcOk);
    return status;
  };
  EXPECT_EQ(write([](OrcMbSyntax&) {}), OrcOk);
  // mb_qp_delta goes up to 25 for 8-bit video, and the B sub-macroblock types in the next case up
  // to 12.
  EXPECT_EQ(write([](OrcMbSyntax& mb) { mb.mb_qp_delta = 26; }), OrcErrState);
  EXPECT_EQ(write([](OrcMbSyntax& mb) { mb.subMbType[3] = 13; }), OrcErrState);
  EXPECT_EQ(write([](OrcMbSyntax& mb) { mb.subMbType[3] = 0; }), OrcErrState);  // Direct, without 8x8 inference.
  EXPECT_EQ(write([](OrcMbSyntax& mb) { mb = {.mbTypeInClass = kOrcIPcm}; }), OrcErrFormat);
}

TEST(MbWriter, PricesIntraBlocksByTheirAcceptedNeighbours) {
  const int16_t empty[16] = {}, busy[16] = {1, 1, 1, 1, 1, 1, 1, 1};
  std::array<uint8_t, kOrcBitWriterMargin> buffer;
  OrcBitWriter out;
  OrcBitsWriterInit(buffer.data(), out);
  OrcMbWriter writer;
  ASSERT_EQ(writer.Allocate(1), OrcOk);
  writer.BeginSlice({}, {}, {.slice_type = kSliceI}, out);

  OrcIntra4x4BitCounter counter(writer);
  // A mode other than the predicted one takes 4 bits, the predicted one just 1. The empty block
  // adds 1 bit while nC is 0.
  EXPECT_EQ(counter.Count(0, 5, 2, empty), 4u + 1);
  EXPECT_GT(counter.Count(0, 2, 2, busy), 8u);
  EXPECT_EQ(counter.Count(1, 2, 2, empty), 1u + 1);  // A trial leaves no trace.
  // Records block 0 with 8 coefficients. Block 1 lies to its right and has no neighbour above, so
  // its nC becomes 8 and an empty block costs the fixed 6 bits.
  counter.Accept(0, busy);
  EXPECT_EQ(counter.Count(1, 2, 2, empty), 1u + 6);  // nC is 8.
  EXPECT_EQ(out.BitPosition(), 0u);
}

}  // namespace
}  // namespace orcane
