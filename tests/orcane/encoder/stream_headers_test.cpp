/*
 * Checks how encoder settings become H.264 parameter sets, and which settings are refused or
 * adjusted on the way. Every case starts from the same 1918x1080 High profile settings and applies
 * one small change to them. The header tests settle the result and then build the sets from it, an
 * order that SetsWith keeps. The settling tests call the settling functions directly, so that they
 * can look at the status or at the changed fields.
 */
#include "orcane/encoder/stream_headers.h"

#include <gtest/gtest.h>

#include "orcane/encoder/settle_settings.h"

namespace orcane {
namespace {

using Change = void (*)(OrcEncoderSettings&);

OrcEncoderSettings Changed(Change change) {
  OrcEncoderSettings settings = {.width = 1918, .height = 1080, .codedHeight = 1080, .spsProfileIdc = kProfileHigh};
  change(settings);
  return settings;
}

// For changes that settle without an error; a refused one fails the expectation here. Tests of
// refusals start from Changed instead.
OrcEncParameterSets SetsWith(Change change) {
  OrcEncoderSettings settings = Changed(change);
  EXPECT_EQ(OrcEncSettleSettings(settings), OrcOk);
  return OrcEncBuildParameterSets(settings);
}

// Padding to whole macroblocks makes 1920x1088, so 2 columns and 8 rows are cropped. In 4:2:0
// frames the unit is 2 samples each way, giving 1 and 4; monochrome has units of 1; with field
// coding the vertical unit is 4 rows, giving 2. The last case leaves `height` at 1080, so the
// coded height is what decides.
TEST(StreamHeaders, CropsThePaddingInTheUnitsOfTheChromaFormat) {
  const auto crop = [](const OrcSps& sps) {
    return std::pair(sps.frame_crop_right_offset, sps.frame_crop_bottom_offset);
  };
  EXPECT_EQ(crop(SetsWith([](auto&) {}).sps), std::pair(1, 4));
  EXPECT_EQ(crop(SetsWith([](auto& s) { s.monochrome = true; }).sps), std::pair(2, 8));
  EXPECT_EQ(crop(SetsWith([](auto& s) { s.fieldCoding = true, s.codedHeight = 540; }).sps), std::pair(1, 2));
  EXPECT_FALSE(SetsWith([](auto& s) { s.width = 1920, s.codedHeight = 1088; }).sps.frame_cropping_flag);
}

// H.264 demands the flag whenever a sequence may hold fields, so the last case expects it without
// the setting.
TEST(StreamHeaders, Direct8x8InferenceIsTheSettingsUnlessFieldsNeedIt) {
  const auto inference = [](Change change) { return SetsWith(change).sps.direct_8x8_inference_flag; };
  EXPECT_FALSE(inference([](auto& s) { s.fastMbPath = true; }));
  EXPECT_TRUE(inference([](auto& s) { s.fastMbPath = true, s.direct8x8Inference = true; }));
  EXPECT_TRUE(inference([](auto& s) { s.fieldCoding = true, s.codedHeight = 540; }));
}

TEST(StreamHeaders, HasRoomForTheReferenceStructure) {
  const struct {
    Change change;
    int refFrames, activeRefs, maxFrameNum, maxPocLsb;
  } kCases[] = {
      {[](auto& s) { s.refCount = 0; }, 2, 1, 32, 128},
      {[](auto& s) { s.pInsteadOfB = 1; }, 1, 1, 32, 128},
      {[](auto& s) { s.pInsteadOfB = 2; }, 2, 1, 32, 128},
      {[](auto& s) { s.bFrames = 31; }, 2, 1, 32, 256},
      {[](auto& s) { s.bPyramidDepth = 4; }, 4, 1, 32, 128},
      {[](auto& s) { s.bPyramidDepth = 6, s.bFrames = 31; }, 16, 1, 64, 256},
      {[](auto& s) { s.bPyramidDepth = 6, s.explicitMarking = true; }, 6, 1, 64, 256},
      {[](auto& s) { s.refCount = 5, s.fieldCoding = true; }, 3, 3, 32, 128},
      {[](auto& s) { s.refCount = 3, s.directSpatial = false; }, 4, 3, 32, 128},
      {[](auto& s) { s.refCount = 40; }, 16, 16, 32, 128},
  };
  // `c` has to be a reference: the failure message takes the case number from its address within
  // the array. A count of 40 references is cut to 16, the most frames that H.264 allows.
  for (const auto& c : kCases) {
    const OrcEncParameterSets sets = SetsWith(c.change);
    EXPECT_EQ(std::tuple(sets.sps.num_ref_frames, sets.ActivePps().num_ref_idx_l1_default_active_minus1 + 1,
                         sets.sps.MaxFrameNum(), sets.sps.MaxPicOrderCntLsb()),
              std::tuple(c.refFrames, c.activeRefs, c.maxFrameNum, c.maxPocLsb))
        << "case " << &c - kCases;
  }
}

TEST(SettleSettings, RefusesWhatNoStreamCanFollow) {
  // Several values lie one step past a limit: a deblocking offset ends at 6, the aspect ratio
  // table at 16, and the sample aspect width has 16 bits. Likewise 31 B frames are accepted by the
  // test above and 32 are not. Monochrome needs a High profile, and Baseline has no field coding.
  const std::pair<Change, OrcStatus> kCases[] = {
      {[](auto& s) { s.width = 0; }, OrcErrParam},
      {[](auto& s) { s.width = s.codedHeight = 4096; }, OrcErrRange},
      {[](auto& s) { s.sliceCount = 0; }, OrcErrBadData},
      {[](auto& s) { s.cropEnabled = true, s.cropValues.left = 959; }, OrcErrParam},
      {[](auto& s) { s.cropEnabled = true, s.cropValues.top = -1; }, OrcErrParam},
      {[](auto& s) { s.deblockBetaOffset = 7; }, OrcErrParam},
      {[](auto& s) { s.aspectRatioIdc = 17; }, OrcErrParam},
      {[](auto& s) { s.sarWidth = 65536; }, OrcErrParam},
      {[](auto& s) { s.bFrames = 32; }, OrcErrParam},
      {[](auto& s) { s.frameThreads = true, s.workerCount = 0; }, OrcErrParam},
      {[](auto& s) { s.spsProfileIdc = kProfileMain, s.monochrome = true; }, OrcErrParam},
      {[](auto& s) { s.spsProfileIdc = kProfileBaseline, s.fieldCoding = true; }, OrcErrParam},
      {[](auto& s) { s.spsProfileIdc = 5; }, OrcErrParam},
  };
  for (const auto& c : kCases) {
    OrcEncoderSettings settings = Changed(c.first);
    EXPECT_EQ(OrcEncSettleSettings(settings), c.second) << "case " << &c - kCases;
  }
}

TEST(SettleSettings, RaisesTheLevelForManyReferences) {
  // A frame has 120 x 68 = 8160 macroblocks. Level 4.0 stores 32768, enough for 4 frames (32640)
  // but not 5 (40800). Level 5.0 stores 110400, too few for 16 frames (130560), which need 5.1.
  for (const auto& [references, level] : {std::pair(4, 40), std::pair(5, 50), std::pair(16, 51)}) {
    OrcEncoderSettings settings = Changed([](auto& s) { s.spsLevelIdc = 40; });
    settings.refCount = static_cast<int8_t>(references);
    OrcEncRaiseLevelForReferences(settings);
    EXPECT_EQ(settings.spsLevelIdc, level);
  }
}

TEST(SettleSettings, DerivesTheKeyPeriodFromItsDuration) {
  for (const bool fields : {false, true}) {
    OrcEncoderSettings settings = Changed([](auto& s) {
      s.rcMode = OrcRcMode::kTm5B, s.rcRollover = true, s.rcGopLength = 100;
      s.keyInterval = 0, s.keyIntervalSeconds = 2.0f;
    });
    settings.fieldCoding = fields;
    ASSERT_EQ(OrcEncSettleSettings(settings), OrcOk);
    // Two seconds give 60 frames or 120 fields. The rate control's length of 100 is cut to the key
    // period only where it exceeds it, so it survives with fields.
    EXPECT_EQ(settings.keyInterval, fields ? 120u : 60u);
    EXPECT_EQ(settings.rcGopLength, fields ? 100u : 60u);
  }
}

}  // namespace
}  // namespace orcane
