// The derivations from neighbouring and co-located macroblocks, in the cases that few streams reach.

#include <gtest/gtest.h>

#include "orcane/common/direct_prediction.h"
#include "orcane/common/intra_modes.h"
#include "orcane/common/mv_prediction.h"

namespace orcane {
namespace {

// Three pairs in each of two rows; the current one is the middle of the lower row.
class MbaffNeighbours : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(rows_.Allocate(3), OrcOk); }

  // The neighbour derivation itself says where a macroblock lies, so the tests compare the very
  // records it hands out. The reference points into rows_ and outlives the local context.
  OrcMbRecord& Mb(int mbX, int mbY) {
    OrcMbContext place;
    rows_.OrcMbSetNeighbours_Mbaff(place, mbX, mbY, false);
    return *place.mbCurr;
  }

  // The flags are written before the derivation, because its result depends on how the
  // neighbouring pairs are coded; the coding of the current pair is the argument field. Classes
  // and motion that a test set earlier stay in place.
  OrcMbContext Current(bool field, int bottom, bool neighboursAreFields) {
    for (int mbY = 0; mbY < 4; ++mbY)
      for (int mbX = 0; mbX < 3; ++mbX) Mb(mbX, mbY).mb_field_decoding_flag = neighboursAreFields;
    OrcMbContext context;
    rows_.OrcMbSetNeighbours_Mbaff(context, 1, 2 + bottom, field);
    return context;
  }

  OrcMbRows rows_;
};

TEST_F(MbaffNeighbours, FollowTable6_4) {
  struct Place {
    int mbY, row;
  };
  // A left entry follows the first sample row of each 4x4 block. For an upper frame macroblock
  // beside a field pair, rows 0, 4, 8 and 12 are even, so they are rows 0, 2, 4 and 6 of the top
  // field, in block rows 0, 0, 1 and 1. For a top field macroblock beside a frame pair they are
  // rows 0, 8, 16 and 24 of the pair, hence {2, 0}, {2, 2}, {3, 0}, {3, 2}.
  const struct {
    bool field, bottom, neighboursAreFields;
    Place left[4], aboveLeft;
    int above;
  } kCases[] = {
      {false, false, false, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}, {1, 3}, 1},
      {false, false, true, {{2, 0}, {2, 0}, {2, 1}, {2, 1}}, {1, 3}, 1},
      {false, true, false, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}, {2, 3}, 2},
      {false, true, true, {{2, 2}, {2, 2}, {2, 3}, {2, 3}}, {3, 1}, 2},
      {true, false, false, {{2, 0}, {2, 2}, {3, 0}, {3, 2}}, {1, 3}, 1},
      {true, false, true, {{2, 0}, {2, 1}, {2, 2}, {2, 3}}, {0, 3}, 0},
      {true, true, false, {{2, 0}, {2, 2}, {3, 0}, {3, 2}}, {1, 3}, 1},
      {true, true, true, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}, {1, 3}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(&c - kCases);
    const OrcMbContext context = Current(c.field, c.bottom, c.neighboursAreFields);
    const auto isAt = [&](OrcNeighbourRow found, Place place) {
      return found.mb == &Mb(0, place.mbY) && found.row == place.row;
    };
    for (int y = 0; y < 4; ++y) EXPECT_TRUE(isAt(context.left[y], c.left[y])) << y;
    EXPECT_TRUE(isAt(context.aboveLeft[0], c.aboveLeft));
    EXPECT_EQ(context.mbB, &Mb(1, c.above));
    // Only a lower frame macroblock has its own pair above it. Its upper right neighbour would
    // then lie in the next pair, which is not decoded yet.
    EXPECT_EQ(context.mbC, c.above == 2 ? &kOrcUnavailableMb : &Mb(2, c.above));
  }
}

TEST_F(MbaffNeighbours, ConstrainedIntraPredictionLooksAtBothLeftMacroblocks) {
  constexpr unsigned kLeftSide = kOrcAvailLeft | kOrcAvailMiddleLeft;
  // The left pair is coded the opposite way, so both its macroblocks touch the left edge: in
  // halves for a field macroblock, in alternate rows for a frame one.
  const auto leftSide = [&](bool field) { return OrcMbIntraAvail<true>(Current(field, 0, !field), true) & kLeftSide; };
  Mb(0, 3).mbClass = OrcMbClass::kP;
  // The lower macroblock is inter coded. A field macroblock keeps the upper half and the middle,
  // as its row 7 is row 14 of the pair. A frame macroblock loses everything, though its left
  // entries name only the upper one.
  EXPECT_EQ(leftSide(true), kOrcAvailUpperLeft | kOrcAvailMiddleLeft);
  EXPECT_EQ(leftSide(false), 0u);

  std::swap(Mb(0, 2).mbClass, Mb(0, 3).mbClass);
  EXPECT_EQ(leftSide(true), kOrcAvailLowerLeft);
  EXPECT_EQ(leftSide(false), kOrcAvailMiddleLeft);
}

TEST_F(MbaffNeighbours, MotionIsConvertedBetweenFrameAndFieldUnits) {
  OrcPartMotion motion;
  motion.SetPartition(0, kOrcWholeMb, 3, {5, -3});
  Mb(0, 2).motion = &motion;
  const auto seenFrom = [&](bool field) {
    const OrcMbContext context = Current(field, 0, !field);
    const OrcBlockMotion block = OrcNeighbourMotion<true>(context, context.left[0], 0, 3);
    return std::array<int, 3>{block.refIdx, block.mv.x, block.mv.y};
  };
  // From field to frame, index 3 is halved to 1 and -3 is doubled to -6. From frame to field, 3
  // becomes 6 and -3 / 2 is cut towards zero to -1, where a shift would give -2.
  EXPECT_EQ(seenFrom(false), (std::array{1, 5, -6}));
  EXPECT_EQ(seenFrom(true), (std::array{6, 5, -1}));
}

// Pictures of one macroblock. List 0 is counts 4 and 0, the current picture is 6, and list 1 is 8.
class DirectPrediction : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(pictures_[i].OrcPicCreate(16, 16), OrcOk);
      pictures_[i].id = static_cast<uint8_t>(1 + i);
      pictures_[i].poc = std::array{0, 4, 6, 8}[i];
    }
    pictures_[3].motion.BeginFrame();
  }

  void SetColocated(int pictureId, OrcMv mv) {
    OrcPartMotion& motion = pictures_[3].motion.Frame()(0, 0);
    motion.SetPartition(0, kOrcWholeMb, 0, mv);
    // Temporal prediction looks the reference up by this id, not by the index 0 set above: id 1 is
    // entry 1 of list 0 in Derive.
    std::fill_n(motion.refPic[0], 4, OrcMakeRefId(pictureId, kFrame));
  }

  // ref_idx of list 0, and the horizontal component in each list.
  std::array<int, 3> Derive(bool spatial) {
    const OrcRefListSet lists = {{{{{{&pictures_[1]}, {&pictures_[0]}}}, {{{&pictures_[3]}}}}}, {2, 1}};
    const OrcMbReferences references = OrcDecMapRefLists({&pictures_[2]}, lists);
    OrcDirectPredictor predictor;
    predictor.StartSlice(references, spatial, true);
    OrcPartMotion motion;
    predictor.OrcMvpDirectVectors(context_, motion);
    return {motion.refIdx[0][3], motion.mv[0][15].x, motion.mv[1][15].x};
  }

  OrcPicture pictures_[4];
  OrcMbContext context_;
};

TEST_F(DirectPrediction, TemporalScalesUnlessTheReferenceIsLongTerm) {
  SetColocated(1, {16, 0});
  // With tb = 6 and td = 8 the factor is 192, so 16 becomes (192 * 16 + 128) >> 8 = 12, and list 1
  // gets 12 - 16 = -4. A long-term reference takes the vector unscaled and leaves zero for list 1.
  EXPECT_EQ(Derive(false), (std::array{1, 12, -4}));
  pictures_[0].longTermFields = kFrame;
  EXPECT_EQ(Derive(false), (std::array{1, 16, 0}));
}

TEST_F(DirectPrediction, TemporalSurvivesAMissingReferenceAndAPictureWithoutMotion) {
  SetColocated(200, {16, 0});
  // An id that is not in list 0 falls back to entry 0, at count 4: tb = 2 and td = 4 give the
  // factor 128, hence 8 and 8 - 16 = -8.
  EXPECT_EQ(Derive(false), (std::array{0, 8, -8}));
  pictures_[3].OrcPicResetState();
  EXPECT_EQ(Derive(false), (std::array{0, 0, 0}));
}

// H.264 Table 7-11 names the types I_16x16_<pred mode>_<chroma pattern>_<luma pattern>.
TEST(Intra16x16ModeTable, FollowsTable7_11) {
  const struct {
    int type, mode;
  } kCases[] = {{1, 0}, {2, 1}, {4, 3}, {8, 3}, {12, 3}, {13, 0}, {19, 2}, {24, 3}, {kOrcINxN, 0}, {kOrcIPcm, 0}};
  for (const auto& c : kCases) EXPECT_EQ(OrcIntra16x16ModeTable[c.type], c.mode) << c.type;
  for (int mode = 0; mode < 4; ++mode)
    for (int chroma = 0; chroma < 3; ++chroma)
      EXPECT_EQ(OrcIntra16x16ModeTable[OrcIntra16x16Type(mode, 15, chroma)], mode) << mode << " " << chroma;
}

// tb and td are clipped to -128..127 before the division, and the factor to -1024..1023 (8-195 to 8-198).
TEST(DistScaleFactor, ClipsTheDistancesAndTheFactor) {
  // In the second case both distances become 127, and (127 * 129 + 32) >> 6 is 256; an unclipped
  // 200 would give 403.
  const struct {
    int32_t current, poc0, poc1;
    int factor;
  } kCases[] = {{6, 4, 8, 128}, {200, 0, 127, 256}, {0, -200, 200, 256}, {200, 0, 2, 1023}, {-200, 0, 2, -1024}};
  for (const auto& c : kCases) EXPECT_EQ(OrcDistScaleFactor(c.current, c.poc0, c.poc1), c.factor) << c.current;
}

TEST_F(DirectPrediction, SpatialStandsStillOnlyBesideAStillShortTermBlock) {
  OrcPartMotion moving;
  moving.SetPartition(0, kOrcWholeMb, 0, {9, 9});
  const OrcMbRecord left = {.mbClass = OrcMbClass::kB, .motion = &moving};
  context_.mbA = &left;

  // The vector 9 of the left neighbour is the prediction. It is replaced by zero only if both
  // co-located components lie in -1..1 and the list 1 picture is short-term, so 2 keeps it and {1,
  // -1} does not.
  SetColocated(1, {2, 0});
  EXPECT_EQ(Derive(true), (std::array{0, 9, 0}));
  SetColocated(1, {1, -1});
  EXPECT_EQ(Derive(true), (std::array{0, 0, 0}));
  pictures_[3].longTermFields = kFrame;
  EXPECT_EQ(Derive(true), (std::array{0, 9, 0}));
}

}  // namespace
}  // namespace orcane
