// Whole streams in several passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "orcane/encoder/ratecontrol/cpb_model.h"
#include "tests/support/h264_drift.h"

namespace kestrix::test {
namespace {

using namespace orcane;
using enum Content;

// Encodes clips in several passes and checks the final stream along with a record of each pass.
// EncodeInPasses adds the option for passes, runs the session to its end and hands over both as a
// PlannedStream. The tests ask it for its rate error and its kinds of pass, replay its picture
// sizes through the encoder's buffer model, or read its picture types as a string. Most also check
// for drift, since a pass may keep pictures from an earlier one.
struct PlannedStream : EncodedStream {
  // In percent.
  double RateError(size_t bytes) const {
    // Bits per second against the target: 5500 bytes for 30 pictures at 30 per second are 44000
    // bits per second, which is 10 percent over a target of 40000. Neither accepted nor bitRate
    // may be 0.
    return 100 * (8.0 * bytes * settings.frameRate / accepted / settings.bitRate - 1);
  }

  // Both conditions must hold for the same pass; false asks for a pass that kept nothing, not for
  // any pass.
  bool Has(OrcPassState kind, bool keepingPictures) const {
    return std::ranges::any_of(
        passes, [=](const CodedPass& pass) { return pass.kind == kind && (pass.picturesKept > 0) == keepingPictures; });
  }

  std::vector<CodedPass> passes;
};

// Takes a copy, so a caller can extend its own case and encode it again.
PlannedStream EncodeInPasses(EncodeCase encodeCase) {
  encodeCase.options += " -35 2";
  LibraryEncoder session(encodeCase);
  std::vector<CodedPass> passes = session.CodeAllPasses();
  return {std::move(session.stream), std::move(passes)};
}

// The buffer's fullness carries over from picture to picture, so they are fed in coded order, each
// one frame interval apart.
int Underflows(const EncodedStream& stream) {
  OrcRcCpbModel buffer;
  EXPECT_EQ(OrcRcCpbSetup(buffer, stream.settings), OrcOk);
  int count = 0;
  for (const CodedPicture& picture : stream.pictures) {
    count += OrcRcCpbUpdate(buffer, picture.record.sizeInBits, buffer.frameIntervalTicks_, false);
  }
  return count;
}

// In display order; K is an IDR picture.
std::string TypesOf(const EncodedStream& stream) {
  // Frame numbers must be distinct and below the number of pictures; a gap would show as a space.
  std::string types(stream.pictures.size(), ' ');
  for (const CodedPicture& picture : stream.pictures) {
    // H.264 slice types 5 to 9 repeat 0 to 4, so 7 becomes 2, an I. IDR is tested first because
    // such a picture is intra too.
    types[picture.record.frameNumber] = picture.record.isIdr ? 'K' : "PBI"[picture.record.sliceType % 5];
  }
  return types;
}

TEST(PlannedPasses, LandNearerTheRateThanOnePass) {
  const EncodeCase cases[] = {{"96 80 -160 -101 m -20 40000", kCut, 30},
                              {"96 80 -101 m -217 -20 90000", kCut, 30},
                              {"96 80 -160 -10 4 -30 1 -20 60000", kCut, 30}};
  for (const EncodeCase& encodeCase : cases) {
    const PlannedStream planned = EncodeInPasses(encodeCase);
    ASSERT_TRUE(HasNoDrift(planned)) << encodeCase;
    const EncodedStream single = Encode(
        {"96 80 -160 -101 s -20 " + std::to_string(planned.settings.bitRate), encodeCase.content, encodeCase.frames});
    const double error = std::abs(planned.RateError(planned.Bytes()));
    EXPECT_LT(error, 7.5) << encodeCase;
    // Both sizes are measured against the planned stream's settings and picture count.
    EXPECT_LT(error, std::abs(planned.RateError(single.Bytes()))) << encodeCase;
  }
}

TEST(PlannedPasses, QuickPassesAreFollowedByAFullOneWithAllTools) {
  const PlannedStream stream = EncodeInPasses({"96 80 -160 -101 m -20 25000 -37 1", kCut, 30});
  EXPECT_TRUE(stream.Has(OrcPassState::kRecode, true));
  EXPECT_EQ(stream.passes.back().picturesKept, 0);
  EXPECT_TRUE(stream.settings.cabac);
  EXPECT_EQ(stream.settings.intraTrialMode, OrcIntraTrialMode::kMeasure);
  EXPECT_TRUE(HasNoDrift(stream));
}

// A bits target lets the next pass keep the non-reference B pictures of the last one. Outside a series of quick passes
// nothing would code them again once their references change.
TEST(PlannedPasses, FullPassesCodeEveryPicture) {
  for (const Content content : {kCut, kNoise}) {
    const PlannedStream stream = EncodeInPasses({"96 80 -160 -101 m -89 0 -20 40000 -111 2", content, 30});
    EXPECT_EQ(stream.passes.back().picturesKept, 0);
    EXPECT_TRUE(HasNoDrift(stream));
  }
}

TEST(PlannedPasses, OnlyTheGroupsThatUnderflowAreRepaired) {
  const TestPicture noise = SyntheticFrame(kNoise, 64, 48, 0);
  EncodeCase burst = {"64 48 -160 -101 m -20 60000 -22 10 -138 1", kScene, 40};
  burst.adjustPicture = [&](int index, OrcEncodeFrameRequest&, OrcInputPicture& input) {
    // Only luma turns to noise, in pictures 24 to 26. The function holds noise by reference, so
    // noise must outlive both encodings.
    if (index >= 24 && index < 27) input.luma = InputOf(noise).luma;
  };
  PlannedStream unchecked = EncodeInPasses(burst);

  burst.options += " -72 0.3 60000 0 0 0";
  const PlannedStream repaired = EncodeInPasses(burst);
  EXPECT_TRUE(repaired.Has(OrcPassState::kClosing, true));
  EXPECT_EQ(Underflows(repaired), 0);
  EXPECT_TRUE(HasNoDrift(repaired));
  // The first run was given no buffer options, so it borrows the repaired run's settings and both
  // face the same buffer. Its underflows show that the burst really needed repair.
  unchecked.settings = repaired.settings;
  EXPECT_GT(Underflows(unchecked), 0);
}

TEST(PlannedPasses, APyramidIsLaidOutAroundTheCut) {
  const PlannedStream stream = EncodeInPasses({"96 80 -101 m -216 -110 600", kCut, 20});
  // The second K, at 9, starts a new group: seven B pictures lead to the P at 17, and the last two
  // pictures form a shorter B and P.
  EXPECT_EQ(TypesOf(stream), "KBBBBBBBPKBBBBBBBPBP");
  EXPECT_EQ(stream.passes.front().bytes, 0u);
  EXPECT_TRUE(HasNoDrift(stream));
}

TEST(PlannedPasses, TheLevelRisesToTheBits) {
  // Four bytes of start code, the NAL header, the profile and the constraint flags come before
  // level_idc.
  const auto levelOf = [](const EncodedStream& stream) { return stream.sps[7]; };
  const PlannedStream stream = EncodeInPasses({"64 48 -160 -10 1 -20 0 -08 12", kNoise, 20});
  // Only the content differs, so the higher level must come from the bits and not from the picture
  // size.
  EXPECT_GT(levelOf(stream), levelOf(EncodeInPasses({"64 48 -160 -10 1 -20 0 -08 12", kFlat, 20})));
  EXPECT_TRUE(HasNoDrift(stream));
}

TEST(PlannedPasses, ACostlyStreamEndsWithAPassForTheDecoder) {
  const PlannedStream stream = EncodeInPasses({"96 80 -160 -10 2 -121 1 -183 2 -20 0 -21 3000", kNoise, 70});
  EXPECT_EQ(stream.passes.back().kind, OrcPassState::kDecodeCost);
  EXPECT_TRUE(HasNoDrift(stream));
}

TEST(PlannedPasses, WhatNoPlannedPassCouldCodeIsRefusedAtOnce) {
  for (const char* options : {"-220", "-190 1 -208 0", "-73 1 1 -126 232"}) {
    // A null encoder means that the session was refused before any picture was coded.
    EXPECT_FALSE(LibraryEncoder({std::string("32 32 -101 m ") + options}).encoder) << options;
  }
}

TEST(PlannedPasses, ADeadEndStillGivesAStream) {
  for (const char* options :
       {"48 32 -160 -10 3 -08 50", "48 32 -160 -101 m -20 100", "48 32 -160 -101 m -20 90000000"}) {
    // Rates of 100 and 90000000 are out of reach for so small a clip, so only a complete stream
    // without drift is asked for.
    EXPECT_TRUE(HasNoDrift(EncodeInPasses({options, kScene, 6}))) << options;
  }
}

}  // namespace
}  // namespace kestrix::test
