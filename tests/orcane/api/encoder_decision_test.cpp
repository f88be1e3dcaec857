// The fast macroblock decision in whole streams.

#include "tests/support/h264_drift.h"

namespace kestrix::test {
namespace {

using enum Content;

// Encodes short synthetic clips and checks the streams by their records, their sizes and their
// decoded pictures. Still content must be nearly all skipped, and a pan must be cheap after its
// first picture. The table of switches asks only that encoder and decoder end up with the same
// pictures.
TEST(FastDecision, AStillClipIsNearlyAllSkipped) {
  const EncodedStream stream = Encode({"176 144 -160 -37 1 -08 30", kStill, 7});
  ASSERT_TRUE(IsComplete(stream));
  // An IDR picture has no earlier picture to skip from, so its bound is 0.
  for (const CodedPicture& picture : stream.pictures)
    EXPECT_GE(picture.record.skipPercent, picture.record.isIdr ? 0 : 90);
}

// Only the strip that enters the picture is new.
TEST(FastDecision, APanCostsLittleOnceItsVectorIsFound) {
  for (const Content pan : {kPanLeft, kPanRight, kPanUp, kPanDown}) {
    const EncodedStream stream = Encode({"256 256 -160 -111 0", pan, 4});
    ASSERT_TRUE(IsComplete(stream));
    // Integer division rounds the limit down: after a first picture of 3001 bytes the last may
    // have at most 999.
    EXPECT_LT(stream.pictures.back().data.size(), stream.pictures.front().data.size() / 3);
  }
}

TEST(FastDecision, NoSwitchMakesItDrift) {
  const EncodeCase cases[] = {
      {"96 64 -160 -74 -101 s -53 -132 1 -66 1", kFade},
      {"96 64 -160 -51 -52 -59 -16 3"},
      {"96 64 -160 -153 100 -152 1 -95 -57 -96 -91"},
      {"96 64 -160 -42 -42.0 -49 -50", kCut, 12},
      {"96 64 -160 -93 -212 80 -213 100 -16 2 -32 4 -111 2", kAlternating},
      {"96 64 -160 -197 40 -196 9 -195 9 -105 12", kPanLeft},
      {"96 64 -160 -197 255 -195 0 -196 0", kPanUp},
      {"96 64 -160 -48"},
  };
  for (const EncodeCase& switches : cases) EXPECT_TRUE(HasNoDrift(Encode(switches))) << switches;
}

}  // namespace
}  // namespace kestrix::test
