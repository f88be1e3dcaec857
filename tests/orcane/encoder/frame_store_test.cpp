/*
 * Feeds pictures written as letters to an OrcFrameStore and checks the order in which they come
 * out for coding, with their numbering, reference lists and marking. A helper owns the pictures:
 * Add appends them in display order, and Select takes pictures until none is ready, returning a
 * readable order and keeping the selections for closer checks. State carries over between calls,
 * so a test can add, select and add again.
 */
#include "orcane/encoder/frame_store.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

namespace orcane {
namespace {

// Pictures are written as letters: I for IDR, P, b for a B picture that is no reference, and B and C for references of
// levels 1 and 2.
class Store {
 public:
  explicit Store(const OrcEncoderSettings& settings = {}, int refFrames = 2)
      : fields_(settings.fieldCoding),
        store_({.log2_max_frame_num_minus4 = 1, .num_ref_frames = refFrames}, {}, settings) {}

  // Display indices run on over successive calls. With field coding two letters make one frame,
  // the odd index being its second field. A letter outside the map makes `at` throw.
  void Add(const std::string& types) {
    static const std::map<char, OrcFrameType> kTypes = {{'I', OrcFrameType::kIdr},
                                                        {'P', OrcFrameType::kP},
                                                        {'b', OrcFrameType::kBNonRefLevel1},
                                                        {'B', OrcFrameType::kBLevel1},
                                                        {'C', OrcFrameType::kBLevel2}};
    for (const char type : types) {
      const auto index = static_cast<uint32_t>(pictures_.size());
      OrcEncoderPicture& picture = pictures_.emplace_back();
      picture.displayOdrIdx = index;
      picture.contents = fields_ ? FieldOfParity(index % 2) : kFrame;
      picture.isSecondField = picture.contents == kBottomField;
      picture.ApplyCodingType(OrcGopSetCodingType(kTypes.at(type), 0, 2));
      store_.OrcFrameStoreAddPicture(picture);
    }
  }

  // All that are ready, each as its type and display index.
  std::string Select(bool draining = false) {
    std::string order;
    while (const std::optional<OrcEncSelection> next = store_.OrcFrameStoreSelectNext(draining)) {
      const OrcEncoderPicture& picture = *selections.emplace_back(*next).picture;
      if (!order.empty()) order += ' ';
      order += picture.isIdr ? 'I' : "PBi"[picture.Type()];
      order += std::to_string(picture.displayOdrIdx);
    }
    return order;
  }

  std::vector<OrcEncSelection> selections;

 private:
  bool fields_;
  // Appending to a deque moves no element, so the picture pointers kept in the selections stay
  // valid.
  std::deque<OrcEncoderPicture> pictures_;
  OrcFrameStore store_;
};

TEST(FrameStore, BPicturesWaitForTheirReferences) {
  Store store;
  EXPECT_EQ(store.Select(), "");
  store.Add("Ibb");
  EXPECT_EQ(store.Select(), "I0");
  store.Add("PbBbCbBbP");
  EXPECT_EQ(store.Select(), "P3 B1 B2 P11 B7 B5 B4 B6 B9 B8 B10");
}

TEST(FrameStore, NoPictureIsLeftBehindWhenItsReferenceNeverComes) {
  Store store;
  store.Add("IbIb");
  // B1 does not wait for a reference beyond the IDR picture at 2 and goes out before it. B3 has
  // nothing after it and is held until draining is set.
  EXPECT_EQ(store.Select(), "I0 B1 I2");
  EXPECT_EQ(store.Select(true), "B3");
}

TEST(FrameStore, TakesMoreGopsAndPicturesThanItsRingHolds) {
  Store store;
  store.Add(std::string(40, 'I') + std::string(100, 'P'));
  store.Select();
  ASSERT_EQ(store.selections.size(), 140u);
  for (uint32_t i = 0; i < 140; ++i) EXPECT_EQ(store.selections[i].picture->displayOdrIdx, i);
}

TEST(FrameStore, CountsFrameNumAndOrderFromTheLastIdrPicture) {
  Store store;
  store.Add("IPPI" + std::string(31, 'P') + "bPP");
  store.Select();
  std::vector<std::pair<int, int>> counts;
  // frame_num has five bits, so P34, the 31st reference after the IDR at 3, has 31 and P36 wraps
  // to 0. P36 is coded before b35, which has 1; b35 is no reference, so P37 has 1 as well.
  for (const int i : {3, 4, 34, 35, 36, 37}) {
    counts.emplace_back(store.selections[i].picture->frameNum, store.selections[i].picture->poc);
  }
  EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}, {31, 62}, {0, 66}, {1, 64}, {1, 68}}));
  EXPECT_EQ(store.selections[37].lists.Picture(0, 0), store.selections[35].picture);
}

TEST(FrameStore, APyramidPutsTheNearestAnchorFirstAndReleasesTheEarliestReference) {
  Store store({.bPyramidDepth = 3, .explicitMarking = true}, 3);
  store.Add("IbBbPbBbP");
  ASSERT_EQ(store.Select(), "I0 P4 B2 B1 B3 P8 B6 B5 B7");
  const OrcEncSelection& anchor = store.selections[5];
  EXPECT_EQ(anchor.lists.Picture(0, 0)->displayOdrIdx, 4u);
  // In descending frame_num the list would open with B2 (2). One operation puts P4 (1) first: P8
  // has 3, and 3 - (1 + 1) = 1.
  ASSERT_EQ(anchor.list0Modifications.count, 1);
  EXPECT_EQ(anchor.list0Modifications.operations[0].value, 1);

  // Picture 2 goes although picture 4 was coded before it.
  const OrcEncSelection& middle = store.selections[6];
  ASSERT_EQ(middle.marking.count, 1);
  // Picture 6 has frame_num 4, and 4 - (1 + 1) = 2 names picture 2.
  EXPECT_EQ(middle.marking.operations[0].difference_of_pic_nums_minus1, 1);
  EXPECT_EQ(store.selections[7].lists.Picture(0, 0)->displayOdrIdx, 4u);
}

TEST(FrameStore, TheFieldsOfAFrameStayTogetherWhateverTheirTypes) {
  Store store({.fieldCoding = true});
  store.Add("IbbPPbPIbb");
  // One field's type can change the other's: b1 becomes P beside I0, and P3 becomes B beside b2.
  // The IDR at 7 falls on a second field, so it comes out as plain intra and the next frame opens
  // with an IDR picture instead.
  EXPECT_EQ(store.Select(), "I0 P1 P4 P5 B2 B3 P6 i7 I8 P9");
}

}  // namespace
}  // namespace orcane
