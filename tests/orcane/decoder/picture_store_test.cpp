// The picture store on headers alone. The decoded streams cover its everyday use.

#include "orcane/decoder/pictures/picture_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/h264_builder.h"

namespace orcane {
namespace {

using kestrix::test::H264Builder;

// A gap may span almost the whole range of frame_num, but only the frames that the sliding window keeps are made, and
// the order counts still see frame_num wrap inside it.
TEST(PictureStore, AGapInFrameNumMakesOnlyTheFramesThatStayReferences) {
  OrcSps sps{.pic_order_cnt_type = 2};
  sps.pic_width_in_mbs_minus1 = 119;
  sps.pic_height_in_map_units_minus1 = 67;
  sps.log2_max_frame_num_minus4 = 12;
  sps.num_ref_frames = 3;
  sps.gaps_in_frame_num_value_allowed_flag = true;
  OrcPictureStore store;
  ASSERT_EQ(store.Create(sps, 1), OrcOk);
  const auto decode = [&](const OrcSliceHeader& header) {
    const OrcPictureStart start{sps, header};
    OrcDecodedPicture* picture = nullptr;
    if (store.StartPicture(start, picture) != OrcOk) return static_cast<OrcDecodedPicture*>(nullptr);
    EXPECT_EQ(store.FinishPicture(start, *picture), OrcOk);
    return picture;
  };

  ASSERT_TRUE(decode(H264Builder::Idr()));
  for (const auto& [frameNum, poc] : {std::pair{65000, 2 * 65000}, {10, 2 * (65536 + 10)}}) {
    const OrcDecodedPicture* picture = decode(H264Builder::Header(kSliceP, frameNum, 0));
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

}  // namespace
}  // namespace orcane
