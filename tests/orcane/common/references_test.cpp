// Pool, buffer, lists and marking on pictures made by hand. The decoded streams cover their everyday use.

#include <gtest/gtest.h>

#include <string>

#include "orcane/common/dpb.h"
#include "orcane/common/picture_pool.h"

namespace orcane {
namespace {

class References : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pool.OrcPicPoolCreate(1, 16, 32), OrcOk);
    OrcDpbStartGop(true, dpb);
  }

  // Makes a finished short-term reference in the current GOP. The current picture of a test is
  // added in the same way, so building the lists has to leave it out.
  OrcPicture& Add(int frameNum, int poc, OrcStructure contents = kFrame) {
    OrcPicture& picture = *pool.OrcPicPoolGet();
    EXPECT_EQ(OrcDpbGopAddPicture(picture, dpb), OrcOk);
    picture.contents = contents;
    picture.isSecondField = contents == kBottomField;
    picture.frameNum = picture.frameNumWrap = frameNum;
    picture.poc = picture.topPoc = picture.bottomPoc = poc;
    picture.isComplete = true;
    picture.SetReference(true);
    return picture;
  }

  // The order counts of the entries, with the parity of those that are fields.
  std::string List(int list, OrcSliceType type, OrcPicture& current, OrcStructure structure = kFrame) {
    // Only the GOP being filled supplies candidates, and only the counted entries are printed.
    const OrcRefListSet lists = OrcDpbInitRefLists(dpb.inputGop->Pictures(), {&current, structure}, type);
    std::string text;
    for (const OrcRefPicture& entry : std::span(lists.list[list]).first(lists.count[list])) {
      text += std::to_string(entry.Poc()) + (entry.structure == kFrame      ? " "
                                             : entry.structure == kTopField ? "t "
                                                                            : "b ");
    }
    return text;
  }

  // The pool owns the pictures and the buffer points to them, so the pool is declared first and
  // destroyed last.
  OrcPicturePool<OrcPicture> pool;
  OrcDpb dpb;
};

TEST_F(References, ALongTermFrameAmongTheOthersGoesLastInBothLists) {
  for (const int poc : {8, 2, 10, 4}) Add(poc, poc);
  OrcPicture& longTerm = Add(5, 5);
  OrcDpbApplyMmco({}, longTerm, kFrame, {.long_term_reference_flag = true});
  OrcPicture& current = Add(11, 6);
  // Around count 6, list 0 takes the earlier pictures from the nearest back, then the later ones;
  // list 1 does the reverse. P slices sort by falling frame number, which equals the count here.
  EXPECT_EQ(List(0, kSliceB, current), "4 2 8 10 5 ");
  EXPECT_EQ(List(1, kSliceB, current), "8 10 4 2 5 ");
  EXPECT_EQ(List(0, kSliceP, current), "10 8 4 2 5 ");
  // Now every short-term picture is earlier, which would make both lists 10 8 4 2 5. List 1 must
  // then differ, so its first two entries are swapped.
  current.poc = 12;
  EXPECT_EQ(List(1, kSliceB, current), "8 10 4 2 5 ");
}

TEST_F(References, AFrameWithOneMarkedFieldServesOnlyFields) {
  Add(0, 0);
  Add(1, 2).shortTermFields = kBottomField;
  OrcPicture& current = Add(2, 4);
  // Without its marks the current picture cannot offer a field of its own to the field list.
  current.SetReference(false);
  EXPECT_EQ(List(0, kSliceP, current), "0 ");
  // Fields alternate, starting with the parity of the current one. Frame 1 has no top field to
  // give, so 0t comes first, then 2b; with no top field left, the remaining 0b follows.
  EXPECT_EQ(List(0, kSliceP, current, kTopField), "0t 2b 0b ");
}

TEST_F(References, FieldsInPicturesOfTheirOwnAlternateAndLeaveInPairs) {
  for (int field = 0; field < 5; ++field) Add(field / 2, field, FieldOfParity(field % 2));
  OrcPicture& current = Add(2, 5, kBottomField);
  EXPECT_EQ(List(0, kSliceP, current, kBottomField), "3b 4t 1b 2t 0t ");

  // Two fields with one frame number count as one frame. The limit of 2 keeps frames 2 and 1, so
  // both fields of frame 0 go and the six pictures become four.
  dpb.refLimit = 2;
  EXPECT_EQ(OrcDpbUpdateAfterPicture(dpb), OrcOk);
  EXPECT_EQ(List(0, kSliceP, current, kBottomField), "3b 4t 2t ");
  EXPECT_EQ(dpb.inputGop->count, 4);
}

TEST_F(References, AMissingPictureIsReplacedFromItsOwnListOnlyWhenShortTerm) {
  OrcPicture& past = Add(0, 0);
  OrcPicture& future = Add(1, 8);
  const OrcPicture& current = Add(2, 4);
  for (const OrcListModificationIdc idc : {kSubtractPicNum, kLongTermPicNum}) {
    OrcSliceHeader header{.slice_type = kSliceB, .frame_num = 2, .num_ref_idx_active_minus1 = {0, 1}};
    // Subtracting 7 + 1 from frame number 2 wraps modulo 16 to 10, which no picture has. The
    // short-term gap is filled with the head of list 1, the long-term one with the picture that
    // heads list 0. The old head of list 1 moves to entry 1 in both cases.
    header.modifications[1] = {true, 1, {{{idc, 7}}}};
    OrcRefListSet lists = OrcDpbInitRefLists(dpb.inputGop->Pictures(), {&current}, kSliceB);
    OrcDpbReorderRefLists(lists, dpb.inputGop->Pictures(), header, 16);
    EXPECT_EQ(lists.list[1][0].picture, idc == kLongTermPicNum ? &past : &future);
    EXPECT_EQ(lists.list[1][1].picture, &future);
  }
}

TEST_F(References, TheSlidingWindowReportsAStreamThatKeepsTooMany) {
  for (int frame = 0; frame < 3; ++frame) Add(frame, frame);
  // A window of 1 should find at most one picture to drop. Here it finds two and reports an error,
  // but still removes both, so that only count 2 is left.
  EXPECT_EQ(OrcDpbSlidingWindow(dpb.inputGop->Pictures(), 1), OrcErrBadData);
  EXPECT_EQ(List(0, kSliceP, Add(3, 3)), "2 ");
}

TEST_F(References, AFullGopGivesUpOnlyWhatIsNoReference) {
  OrcPicture& first = Add(0, 0);
  first.outputDone = false;
  while (dpb.inputGop->count < kMaxGopPictures) Add(0, 0);
  OrcPicture& extra = *pool.OrcPicPoolGet();
  EXPECT_EQ(OrcDpbGopAddPicture(extra, dpb), OrcErrBadData);
  // Waiting for output does not protect a picture: once it is no reference, it makes room and
  // returns to the pool.
  first.SetReference(false);
  EXPECT_EQ(OrcDpbGopAddPicture(extra, dpb), OrcOk);
  EXPECT_EQ(pool.OrcPicPoolGet(), &first);
}

TEST_F(References, AFullRingReleasesItsOldestGop) {
  for (int gop = 0; gop < 3 * kGopRingSize; ++gop) {
    Add(0, gop).outputDone = false;
    OrcDpbStartGop(true, dpb);
  }
  // The newest GOP is still empty after the loop, so the ring holds one picture fewer than this.
  // The pool reached its size just before, when the ring was full and each GOP had its picture.
  EXPECT_EQ(pool.Count(), kGopRingSize);
  EXPECT_EQ(dpb.outputGop->pictures[0]->poc, 2 * kGopRingSize + 1);
}

TEST_F(References, ThePoolEndsAt255Pictures) {
  // A picture has to be marked as in use, or the pool could hand it out again.
  for (int count = 0; count < kMaxPoolPictures; ++count) pool.OrcPicPoolGet()->inUse = true;
  EXPECT_EQ(pool.OrcPicPoolGet(), nullptr);
  // Ids start at 1, so index 254 has the largest value that fits in eight bits.
  EXPECT_EQ(pool.OrcPicPoolGetByIndex(254)->id, 255);
}

TEST(Planes, PaddingAFieldFillsItsOwnRowsOfTheBorder) {
  OrcPicturePlanes planes;
  ASSERT_EQ(planes.OrcPicPlanesCreate(10, 20), OrcOk);
  std::fill(planes.buffer.begin(), planes.buffer.end(), 0);
  OrcPicFill(planes.Field(1), 7);
  // Chroma bytes are interleaved in pairs. Changing only the second byte of the last pair shows
  // that the border repeats the pair, 7 then 9, and not the last byte alone.
  planes.chroma(15, 15) = 9;
  OrcPicPadBorders(planes, kBottomField);

  EXPECT_EQ(planes.luma(-kBorderBytes, 1 - kLumaBorderRows), 7);
  // This border row belongs to the top field, so it must keep its zero.
  EXPECT_EQ(planes.luma(-kBorderBytes, -kLumaBorderRows), 0);
  EXPECT_EQ(planes.chroma(14 + kBorderBytes, 15 + kChromaBorderRows), 7);
  EXPECT_EQ(planes.chroma(15 + kBorderBytes, 15 + kChromaBorderRows), 9);
}

}  // namespace
}  // namespace orcane
