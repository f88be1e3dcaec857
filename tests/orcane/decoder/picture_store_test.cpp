// The picture store on headers alone. The decoded streams cover its everyday use.

#include "orcane/decoder/pictures/picture_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/h264_builder.h"

namespace orcane {
namespace {

using kestrix::test::H264Builder;

// Decodes headers without samples.
class PictureStore : public testing::Test {
 protected:
  explicit PictureStore(OrcSps parameters = {}) : sps(parameters) {
    sps.pic_width_in_mbs_minus1 = 119;
    sps.pic_height_in_map_units_minus1 = 67;
  }
  void SetUp() override { ASSERT_EQ(store.Create(sps, 1), OrcOk); }

  OrcDecodedPicture* Decode(const OrcSliceHeader& header) {
    const OrcPictureStart start{sps, header};
    OrcDecodedPicture* picture = nullptr;
    if (store.OrcDpbStartPicture(start, picture) != OrcOk) return nullptr;
    EXPECT_EQ(store.FinishPicture(start, *picture), OrcOk);
    return picture;
  }

  OrcSps sps;
  OrcPictureStore store;
};

class PictureStoreWithGaps : public PictureStore {
 protected:
  PictureStoreWithGaps() : PictureStore({.pic_order_cnt_type = 2}) {
    sps.log2_max_frame_num_minus4 = 12;
    sps.num_ref_frames = 3;
    sps.gaps_in_frame_num_value_allowed_flag = true;
  }
};

// A gap may span almost the whole range of frame_num, but only the frames that the sliding window keeps are made, and
// the order counts still see frame_num wrap inside it.
TEST_F(PictureStoreWithGaps, AGapInFrameNumMakesOnlyTheFramesThatStayReferences) {
  ASSERT_TRUE(Decode(H264Builder::Idr()));
  for (const auto& [frameNum, poc] : {std::pair{65000, 2 * 65000}, {10, 2 * (65536 + 10)}}) {
    const OrcDecodedPicture* picture = Decode(H264Builder::Header(kSliceP, frameNum, 0));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->poc, poc);

    std::vector<int> references;
    for (const OrcPicture* listed : store.Dpb().inputGop->Pictures()) {
      if (listed->IsReference()) references.push_back(listed->frameNum);
    }
    EXPECT_EQ(references, (std::vector{(frameNum - 2) & 0xffff, (frameNum - 1) & 0xffff, frameNum}));
    EXPECT_LE(store.Dpb().inputGop->count, 2 + sps.num_ref_frames);
  }
}

// An IDR picture leaves the references of older GOPs unused (H.264 8.2.1), so what they have shown is done with before
// the frames of a gap (8.2.5.2) need pictures, and these take its place instead of growing the pool.
TEST_F(PictureStoreWithGaps, TheFramesOfAGapTakeThePicturesThatOlderGopsHaveShown) {
  const OrcDecodedPicture* waiting = Decode(H264Builder::Idr());  // Keeps the output GOP behind the one shown.
  OrcDecodedPicture* shown = Decode(H264Builder::Idr());
  ASSERT_TRUE(waiting && shown && Decode(H264Builder::Idr()));
  shown->outputDone = true;

  ASSERT_TRUE(Decode(H264Builder::Header(kSliceP, 2, 0)));
  const OrcPictureSpan pictures = store.Dpb().inputGop->Pictures();
  const auto missing = std::ranges::find_if(pictures, [](const OrcPicture* picture) { return picture->nonExisting; });
  ASSERT_NE(missing, pictures.end());
  EXPECT_EQ((*missing)->frameNum, 1);
  EXPECT_EQ(*missing, shown) << "the frame of the gap took a new picture";
  EXPECT_TRUE(waiting->heldByDpb);
}

// A picture shown from a GOP that is neither the output GOP nor the input GOP goes back to the pool at the next start,
// not only once output has caught up with its GOP.
TEST_F(PictureStore, EveryStartReleasesWhatOlderGopsHaveShown) {
  const OrcDecodedPicture* waiting = Decode(H264Builder::Idr());
  OrcDecodedPicture* shown = Decode(H264Builder::Idr());
  ASSERT_TRUE(waiting && shown && Decode(H264Builder::Idr()));
  const OrcDpbGop& middle = *OrcDpbGopNext(store.Dpb(), store.Dpb().outputGop);
  ASSERT_EQ(middle.count, 1);

  shown->outputDone = true;
  ASSERT_TRUE(Decode(H264Builder::Header(kSliceP, 1, 2)));
  EXPECT_EQ(middle.count, 0);
  EXPECT_TRUE(waiting->heldByDpb);
}

}  // namespace
}  // namespace orcane
