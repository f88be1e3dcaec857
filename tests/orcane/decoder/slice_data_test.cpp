// The entropy decoders at their limits, and the slice decoder on data that is only noise.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string_view>
#include <vector>

#include "orcane/common/transform_tables.h"
#include "orcane/decoder/macroblock/cabac_decoder.h"
#include "orcane/decoder/macroblock/cavlc_parser.h"
#include "orcane/decoder/slice_decoder.h"

namespace orcane {
namespace {

// Bytes with exactly the padding that a reader may count on, so that a sanitizer sees any read beyond it.
struct Unit {
  explicit Unit(size_t size) : storage(size + kBitReaderPadding) {}

  std::span<uint8_t> Bytes() { return std::span(storage).first(storage.size() - kBitReaderPadding); }

  // Sets the last bit of the unit, so that a stop bit is always found and sits at the very end,
  // whatever the bytes held. Call it once the bytes are filled.
  OrcBitReader Reader() {
    OrcBitReader reader;
    Bytes().back() |= 1;
    EXPECT_EQ(reader.OrcBitsReaderInit(Bytes()), OrcOk);
    return reader;
  }

  std::vector<uint8_t> storage;
};

// The flow charts of H.264 9.3.3.2, a bit at a time.
class PlainCabac {
 public:
  explicit PlainCabac(OrcBitReader reader) : reader_(reader), offset_(reader_.ReadBits(9)) {}

  // state holds the probability index in its upper bits and the more probable value in bit 0. The
  // less probable symbol takes the top lps of the range; if the offset lies there, the result is
  // the inverted bit 0. The old state supplies that bit while std::exchange stores the next one.
  int Decision(unsigned& state) {
    const unsigned lps = kOrcCabacRangeLps[state >> 1][range_ >> 6 & 3];
    range_ -= lps;
    const bool isLps = offset_ >= range_;
    if (isLps) offset_ -= std::exchange(range_, lps);
    for (; range_ < 256; range_ *= 2) offset_ = 2 * offset_ + reader_.ReadBits(1);
    return (std::exchange(state, kOrcCabacNextState[isLps][state]) & 1) ^ isLps;
  }

  int Bypass() {
    // Doubling the offset stands for halving the range, which therefore stays as it is and needs
    // no renormalization.
    offset_ = 2 * offset_ + reader_.ReadBits(1);
    if (offset_ < range_) return 0;
    offset_ -= range_;
    return 1;
  }

  ptrdiff_t Position() const { return reader_.Position(); }

 private:
  // Declared before offset_, whose initializer already reads nine bits from it.
  OrcBitReader reader_;
  unsigned offset_;
  unsigned range_ = 510;
};

TEST(CabacEngine, AgreesWithTheStandardToTheLastBitAndThenStaysOverrun) {
  std::minstd_rand random;
  Unit unit(2001);
  // The first byte stays zero, so the nine-bit initial offset is 0 or 1 and below the initial
  // range of 510.
  for (uint8_t& byte : unit.Bytes().subspan(1)) byte = static_cast<uint8_t>(random());
  PlainCabac plain(unit.Reader());
  OrcCabacEngine engine;
  ASSERT_TRUE(engine.OrcCabacStart(unit.Bytes()));
  // A round uses at most 13 bits: two decisions with up to six doublings each, as the smallest LPS
  // range is 6, and one bypass bin.
  while (engine.BitsLeft() >= 16) {
    unsigned state = random() % 126;
    OrcCabacModel model = OrcCabacModel::Of(state);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(engine.OrcCabacDecodeDecision(model), plain.Decision(state));
    ASSERT_EQ(engine.OrcCabacDecodeBypass(), plain.Bypass());
    ASSERT_EQ(engine.BitsLeft(), 8 * std::ssize(unit.Bytes()) - plain.Position());
  }
  for (int i = 0; i < 1000; ++i) {
    engine.OrcCabacDecodeBypass();
    // At most 15 bits were left, so by i = 16 the engine has taken 17 bins and must report a
    // negative count from then on.
    ASSERT_TRUE(i < 16 || engine.BitsLeft() < 0);
  }
}

// 9.3.1.1 at its clips and with a negative slope, whose product is shifted arithmetically.
TEST(CabacInit, ClipsThePreContextStateAndRoundsDown) {
  const struct {
    bool intra;
    // state is twice the probability index plus the more probable value: a preCtxState of 17 gives
    // 2 * (63 - 17), and 126 gives 2 * (126 - 64) + 1.
    int cabacInitIdc, qp, ctxIdx, state;
  } kCases[] = {
      {true, 0, 26, 0, 2 * 46},       // m 20, n -15: preCtxState 17
      {true, 0, 0, 0, 2 * 62},        // -15, clipped to 1
      {true, 0, 0, 6, 2 * 62 + 1},    // m -28, n 127: clipped to 126
      {true, 0, 51, 6, 2 * 26},       // (-1428 >> 4) + 127 = 37
      {false, 1, 26, 21, 2 * 0 + 1},  // m 9, n 50: preCtxState 64
  };
  for (const auto& c : kCases) {
    OrcCabacContexts contexts;
    OrcCabacInitContexts(c.intra, c.cabacInitIdc, c.qp, contexts);
    EXPECT_EQ(contexts[c.ctxIdx], c.state) << "ctxIdx " << c.ctxIdx << " at " << c.qp;
  }
}

// The levels by scan position, or {-1, 0} alone for a block that is refused.
template <OrcBlockCategory kCategory = kOrcLumaDc>
std::map<int, int> ReadCavlc(int tokenClass, std::string_view bits) {
  Unit unit(16);
  int position = 0;
  for (const char bit : bits) {
    if (bit == ' ') continue;
    unit.storage[position / 8] |= (bit - '0') << (7 - position % 8);
    ++position;
  }
  OrcBitReader reader = unit.Reader();
  int16_t coefs[16] = {};
  // The scale is all zero, yet the expected levels are not, so a DC read must store them unscaled.
  const int16_t scale[16] = {};
  if (OrcCavlcReadBlock<kCategory>(reader, tokenClass, {coefs, kOrcScan4x4[0], scale, 0}) < 0) return {{-1, 0}};
  EXPECT_EQ(static_cast<int>(reader.Position()), position);
  std::map<int, int> levels;
  for (int i = 0; i < 16; ++i)
    if (coefs[kOrcScan4x4[0][i]] != 0) levels[i] = coefs[kOrcScan4x4[0][i]];
  return levels;
}

TEST(CavlcBlock, ReadsEveryEscapeAndRefusesWhatDoesNotFit) {
  using Levels = std::map<int, int>;
  const Levels refused = {{-1, 0}};
  // The token announces five levels with three trailing ones, whose signs give 1, -1, -1 from the
  // highest position down; then come 1 and 3. Three zeros in all put the first at position 5 + 3 -
  // 1 = 7, and the runs 1, 0, 0 and 1 place the others at 5, 4, 3 and 1.
  EXPECT_EQ(ReadCavlc(0, "0000100 011 1 0010 111 10 1 1 01"), (Levels{{1, 3}, {3, 1}, {4, -1}, {5, -1}, {7, 1}}));
  EXPECT_EQ(ReadCavlc(3, "000011"), Levels{});

  // One level with level_prefix 14, 15, 16 and 25.
  EXPECT_EQ(ReadCavlc(0, "000101 000000000000001 0011 1"), (Levels{{0, -10}}));
  // Suffix 2 gives levelCode 15 + 2 + 15, plus 2 because fewer than three trailing ones came
  // first: 34, which is level 18.
  EXPECT_EQ(ReadCavlc(0, "000101 0000000000000001 000000000010 1"), (Levels{{0, 18}}));
  EXPECT_EQ(ReadCavlc(0, "000101 00000000000000001 0000000000000 1"), (Levels{{0, 2065}}));
  EXPECT_EQ(ReadCavlc(0, "000101 00000000000000000000000001"), refused);

  // The largest magnitude, kept in 16 bits, and one more, as the first level after fewer than three trailing ones.
  EXPECT_EQ(ReadCavlc(0, "000101 000000000000000000001 00000111111011100 1"), (Levels{{0, -1}}));
  // Suffix 4062 gives level 65536; the 4060 above gives 65535, which int16_t reads as -1.
  EXPECT_EQ(ReadCavlc(0, "000101 000000000000000000001 00000111111011110 1"), refused);

  EXPECT_EQ(ReadCavlc(0, "0000000000000000"), refused);
  EXPECT_EQ(ReadCavlc(3, "000010"), refused) << "more trailing ones than coefficients";
  EXPECT_EQ(ReadCavlc(0, "001 00 0011 00001"), refused) << "a run of 8 with 7 zeros left";
  EXPECT_EQ(ReadCavlc(0, "01 0 000000001"), (Levels{{15, 1}}));
  EXPECT_EQ(ReadCavlc<kOrcLumaAc>(0, "01 0 000000001"), refused) << "the same in a block of 15";
}

// Decodes into pictures of 3 by 4 macroblocks.
class NoiseDecoder {
 public:
  explicit NoiseDecoder(OrcSimd level) {
    EXPECT_EQ(decoder_.OrcDecThreadCtxCreate(3, true, level), OrcOk);
    EXPECT_EQ(OrcDeblockCreate(deblock_, 3, 4, level), OrcOk);
    // Seeded alike in every decoder, so two of them start from identical reference pictures.
    std::minstd_rand random;
    for (int i = 0; i < kPictures; ++i) {
      EXPECT_EQ(pictures_[i].OrcPicCreate(48, 64), OrcOk);
      for (uint8_t& sample : pictures_[i].planes.buffer) sample = static_cast<uint8_t>(random());
      pictures_[i].id = static_cast<uint8_t>(1 + i);
      pictures_[i].poc = pictures_[i].topPoc = 4 * i;
      pictures_[i].bottomPoc = 4 * i + 1;
    }
  }

  // Each picture in turn is decoded from the others. Returns where the slice ended.
  int Decode(OrcSliceInput slice) {
    const OrcSliceHeader& header = *slice.header;
    current_ = (current_ + 1) % kPictures;
    OrcRefListSet lists;
    for (int list = 0; list < 2; ++list) {
      lists.count[list] = header.ActiveRefs(list);
      // Never picks the current picture. The offset by list starts list 1 one picture later than
      // list 0: for picture 1 they begin with 2 and 3.
      for (int i = 0; i < lists.count[list]; ++i)
        lists.list[list][i] = {&pictures_[(current_ + 1 + (i + list) % (kPictures - 1)) % kPictures],
                               header.field_pic_flag ? FieldOfParity(i & 1) : kFrame};
    }
    slice.refLists = &lists;
    slice.picture = &pictures_[current_];
    slice.deblock = &deblock_;
    slice.picture->motion.Reset();
    const OrcDeblockTarget target = OrcDecBeginPicture(*slice.picture, header, slice.lumaOnly);
    OrcDeblockStartPicture(deblock_, target);
    const OrcSliceResult result = decoder_.OrcDecSliceJob(slice);
    EXPECT_TRUE(result.status == OrcOk || result.status == OrcErrBadData);
    EXPECT_TRUE(result.endMb >= header.firstMbAddr && result.endMb <= slice.endMb);

    const Block<OrcPartMotion> motion = OrcMotionOf(*slice.picture, header.Structure());
    // Macroblocks before and after the slice were not decoded, and are marked so that deblocking
    // can cover the whole picture.
    OrcDeblockSetConcealed(deblock_, motion, 0, header.firstMbAddr);
    OrcDeblockSetConcealed(deblock_, motion, result.endMb, 3 * target.mbRows);
    EXPECT_EQ(OrcDeblockPicture(deblock_), OrcOk);
    return result.endMb;
  }

  std::span<const uint8_t> Samples() const { return pictures_[current_].planes.buffer.span(); }

 private:
  static constexpr int kPictures = 4;

  OrcSliceDecoder decoder_;
  OrcDeblockCtx deblock_;
  OrcPicture pictures_[kPictures];
  int current_ = 0;
};

struct RandomSlice {
  explicit RandomSlice(std::minstd_rand& random) : unit(1 + random() % 1500) {
    const auto below = [&](int limit) { return static_cast<int>(random() / 16 % limit); };
    sps.direct_8x8_inference_flag = below(2);
    pps.entropy_coding_mode_flag = below(2);
    pps.transform_8x8_mode_flag = below(2);
    pps.constrained_intra_pred_flag = below(2);
    // 0 or 2, since 1 would call for explicit weights, which the header does not fill in.
    pps.weighted_bipred_idc = 2 * below(2);
    pps.second_chroma_qp_index_offset = below(25) - 12;
    header.slice_type = below(3);
    header.field_pic_flag = below(3) == 0;
    header.bottom_field_flag = header.field_pic_flag && below(2);
    header.mbaffFrame = !header.field_pic_flag && below(2);
    header.first_mb_in_slice = below(3);
    // With mbaffFrame, slices count in macroblock pairs: first_mb_in_slice 2 means address 4.
    header.firstMbAddr = header.first_mb_in_slice << header.mbaffFrame;
    header.direct_spatial_mv_pred_flag = below(2);
    header.num_ref_idx_active_minus1 = {15 * below(2), 15 * below(2)};
    header.cabac_init_idc = below(3);
    header.sliceQp = below(kOrcMaxQp + 1);

    // With more ones than zeros, CAVLC goes further before it meets a value out of range.
    for (uint8_t& byte : unit.Bytes())
      byte = static_cast<uint8_t>(below(256) | (pps.entropy_coding_mode_flag ? 0 : below(256) & below(256)));
    input = {&sps, &pps, &header, unit.Reader()};
    // An even end keeps MBAFF pairs whole, and the smallest, 4 for fields and 10 for frames, still
    // lies beyond the largest start of 2 and 4.
    input.endMb = (header.field_pic_flag ? 6 : 12) - 2 * below(2);
    input.lumaOnly = below(8) == 0;
  }

  OrcSps sps;
  OrcPps pps;
  OrcSliceHeader header;
  Unit unit;
  // Points at the other members, so a RandomSlice must stay where it was built.
  OrcSliceInput input;
};

TEST(SliceDecoder, NoiseGivesTheSamePictureWithAnyKernelsAndThreads) {
  constexpr int kRounds = 3000;
  NoiseDecoder portable(OrcSimd::kPortable), threaded(OrcSimd::kSse2);
  OrcPool pool;
  ASSERT_EQ(pool.OrcPoolCreate(2), OrcOk);
  std::minstd_rand random;
  int decodedMbs = 0;
  for (int round = 0; round < kRounds; ++round) {
    RandomSlice slice(random);
    const int endMb = portable.Decode(slice.input);
    slice.input.rowPool = round % 8 == 0 ? &pool : nullptr;
    // Decode takes the input by value, so the reader here still stands at the start. Both decoders
    // run once a round, which keeps their reference pictures in step.
    ASSERT_EQ(threaded.Decode(slice.input), endMb) << round;
    ASSERT_EQ(std::memcmp(threaded.Samples().data(), portable.Samples().data(), portable.Samples().size()), 0) << round;
    decodedMbs += endMb - slice.header.firstMbAddr;
  }
  EXPECT_GT(decodedMbs, 2 * kRounds) << "the noise no longer reaches reconstruction";
}

}  // namespace
}  // namespace orcane
