// Every mode of the encoder's control gives a stream that decodes to the encoder's own pictures, and loses none.

#include <gtest/gtest.h>

#include "tests/support/h264_drift.h"

namespace kestrix::test {
namespace {

using namespace orcane;
using enum Content;

// Runs one check over tables of encoder configurations: encode a clip, decode it and compare. A
// row holds an option string that starts with the picture size, then optionally the content, the
// number of pictures, a function that changes the settings and one that changes each picture's
// request and input. The functions reach what a row's string does not set. A table takes part only
// through its instantiation at the end, so a new table needs a line there too.
class EncoderDrift : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncoderDrift, None) { EXPECT_TRUE(HasNoDrift(Encode(GetParam()))); }

// Several sizes are not whole macroblocks: 47 by 33 is coded as 48 by 48, and 4 by 4 fills only a
// corner of one macroblock. The two large sizes must stay large. 2064 by 1088 gives 129 * 68 =
// 8772 macroblocks, only just enough for numbers above 8190.
const EncodeCase kTools[] = {
    {"96 64 -160 -22 1"},
    {"4 4 -160 -37 1 -34 8", kNoise},
    {"47 33 -160 -08 51 -34 4"},
    {"64 48 -160 -08 0 -153 66", kNoise, 3},
    {"64 48 -160 -08 1 -153 100 -152 1 -156 1 -37 1", kNoise, 3},
    {"96 64 -160 -153 100 -152 1 -156 1 -63 -7 -64 1"},
    {"96 64 -160 -156 1 -152 1"},
    {"90 60 -160 -153 100 -152 1 -151 1"},
    {"96 64 -160 -153 100 -151 1 -37 1 -200 1 -201 1 -203 1", kFade},
    {"96 64 -160 -230 -69 1 2 3 4 -92"},
    {"96 64 -160 -144 7 -133 1 -22 3"},
    {"96 64 -160 -24 1"},
    {"96 64 -160 -24 2 -34 5 -08 36"},
    {"96 64 -160 -24 3 -3 4 -34 5 -08 36 -43"},
    {"96 64 -160 -24 4 -34 3 -113 30 -28 33"},
    {"96 64 -160 -40 1 -111 0"},
    {"96 64 -160 -40 3 -37 1 -64 1 -08 45"},
    {"96 64 -160 -34 12 -35 3", kScene, 6},
    {"90 56 -160 -150 1 -153 100 -151 1", kScene, 6},
    // Code numbers of first_mb_in_slice and mb_skip_run above 8190, whose codes need more than 25 bits.
    {"4096 2304 -160 -22 3 -08 40 -34 2", kFlat, 3},
    {"2064 1088 -160 -22 3 -08 40 -37 1 -34 2 -150 1", kFlat, 4},
};

// The option parser turns direct_8x8_inference_flag on for the fast path; settings made without it may leave it off.
void WithoutDirect8x8Inference(OrcEncoderSettings& settings) { settings.direct8x8Inference = false; }

// Prediction carries an error on from picture to picture, so long clips give a mistake in
// reference handling more chances to show. Two rows switch off direct 8x8 inference through the
// settings function, which changes how direct B blocks derive their vectors.
const EncodeCase kReferences[] = {
    {"64 48 -160 -111 3 -23 7 -22 18", kScene, 40},
    {"32 32 -160 -111 31", kScene, 70},
    {"64 48 -160 -120 1 -111 2", kScene, 10},
    {"64 48 -160 -32 5 -37 1", kAlternating, 16},
    {"64 48 -160 -32 3 -111 2 -44 0", kScene, 16},
    {"64 48 -160 -44 0", kPanLeft},
    {"64 48 -160 -111 2 -32 2", kScene, 12, WithoutDirect8x8Inference},
    {"64 48 -160 -111 3 -44 0 -37 1", kPanLeft, 12, WithoutDirect8x8Inference},
    {"64 48 -160 -32 2 -192 1", kScene, 12},
    {"48 32 -160 -118 3", kScene, 14},
    {"48 32 -160 -118 3 -120 2", kScene, 14},
    {"48 32 -160 -118 3 -120 1", kScene, 14},
    {"48 32 -160 -118 4 -32 3 -44 0 -37 1", kScene, 30},
    {"48 32 -160 -118 4 -23 5", kScene, 14},
    {"48 32 -160 -118 5 -192 1 -22 40", kScene, 60},
    {"32 32 -160 -118 6 -32 2", kScene, 140},
    {"32 32 -160 -118 6 -22 1", kScene, 70},
    {"96 64 -160 -200 1 -201 1", kFade},
    {"96 64 -160 -200 1 -201 1 -203 1 -32 3 -37 1 -111 2", kFade, 12},
    {"96 64 -160 -202 1 -203 1", kFade},
    {"96 64 -160 -200 1 -201 1 -202 1 -203 1", kFade},
    {"96 64 -160 -66 1 -46 3 -73 1 1 -111 3", kCut, 20},
};

// Gives the first field of a pair bottom parity and the second top parity. It reads secondField,
// so that must be set before this is called.
void BottomFieldFirst(int, OrcEncodeFrameRequest&, OrcInputPicture& input) { input.bottomField = !input.secondField; }

// One index is odd and the other even. Counted by field from 0, 7 is the second field of its pair
// and 14 a first field, so keep the parities different when changing them. Every other index has
// its request cleared.
void ForceKeysOnBothFields(int index, OrcEncodeFrameRequest& request, OrcInputPicture&) {
  request.forceKeyFrame = index == 7 || index == 14;
}

// With field coding H.264 counts the height in pairs of macroblock rows, so it is rounded up to a
// multiple of 32: 72 lines are coded as 96, and 52 as 64. These odd heights therefore test the
// padding and cropping as well.
const EncodeCase kFields[] = {
    {"96 72 -160 -150 1 -111 0"},
    {"96 64 -160 -150 1 -37 1", kPanDown, 8, {}, BottomFieldFirst},
    {"96 64 -160 -150 1 -153 100 -152 1 -37 1 -111 2", kScene, 10},
    {"96 64 -160 -150 1 -153 100 -152 1 -44 0", kScene, 10},
    {"32 32 -160 -150 1 -192 1 -32 5 -22 200", kScene, 70},
    {"48 32 -160 -150 1 -118 3", kScene, 14},
    {"38 52 -160 -150 1 -118 6", kCut, 10},
    {"48 64 -160 -150 1 -66 1 -46 2 -73 0 1 -30 2", kCut, 16, {}, ForceKeysOnBothFields},
    {"96 64 -160 -150 1 -200 1 -201 1", kFade},
    {"48 32 -150 1 -15 5 -37 1", kScene, 4},
};

// Where pictures are coded side by side, one must not read reference rows that another has yet to
// finish. Vertical pans and tall pictures lean on that order, while the 16 by 16 row has a single
// macroblock row to work with.
const EncodeCase kFrameWorkers[] = {
    {"64 256 -160 -190 1 -209 4 -111 0", kPanUp, 12},
    {"64 256 -160 -190 1 -209 3 -105 16 -34 5 -32 3 -37 1 -08 34", kScene, 12},
    {"64 128 -160 -190 1 -209 8 -118 3 -44 0 -43", kPanDown, 14},
    {"64 128 -160 -190 1 -209 2 -150 1 -230 -35 1", kScene, 6},
    {"32 128 -190 1 -209 3 -15 5", kPanUp, 6},
    {"16 16 -160 -190 1 -209 20 -22 4", kScene, 30},
    {"96 128 -160 -190 1 -209 3 -30 2 -74 -101 s -20 100000", kCut, 20},
    {"96 128 -160 -190 1 -209 3 -141 -72 0.2 100000 0 0 0", kNoise, 8},
    {"96 128 -160 -190 1 -209 3 -220 -101 i -20 40000", kScene, 20},
};

// Used together with ReportSlices, which fills the three lists that these settings switch on.
void HonourSliceLists(OrcEncoderSettings& settings) {
  settings.recvSliceList = settings.skipSliceList = settings.dupeSliceList = true;
}

// Goes round in fours so that a picture has at most one list: index 4 reports nothing, 5 a
// received slice, 6 two skipped ones and 7 a duplicate. The number before each inner brace is the
// count of its entries. The size limit is set for every picture.
void ReportSlices(int index, OrcEncodeFrameRequest& request, OrcInputPicture&) {
  request.slices.frameSizeLimit = 2;
  if (index % 4 == 1) request.slices.received = {1, {0}};
  if (index % 4 == 2) request.slices.skipped = {2, {0, 20}};
  if (index % 4 == 3) request.slices.duplicated = {1, {0}};
}

// Only agreement with the decoder is tested here, not whether the rate is met. Rate control may
// change the QP as the stream runs, and both sides must follow each change alike.
const EncodeCase kRateControl[] = {
    {"96 64 -160 -30 1 -20 60000", kCut, 20},
    {"96 64 -160 -68 -101 b -20 30000", kCut, 20},
    {"96 64 -160 -30 4 -62 300 -119 3 -184 2 -66 1 -71 1 -46 2"},
    {"64 48 -160 -141 -20 20000 -72 0.1 20000 0 0 0", kNoise, 6},
    {"64 48 -160 -221 -180 1 30000 1000", kNoise, 6},
    {"64 48 -160 -220 -101 i -20 20000 -138 1", kNoise, 12, HonourSliceLists, ReportSlices},
    {"80 256 -160 -220 -101 i -20 100000", kPanUp, 12, HonourSliceLists, ReportSlices},
    {"80 192 -160 -101 i -24 0 -34 3", kPanDown},
    {"176 144 -160 -121 1 -21 400 -111 0 -08 14", kScene, 10},
};

void TakeIntraHints(OrcEncoderSettings& settings) { settings.intraTrialMode = OrcIntraTrialMode::kEstimateWithHint; }

// No row here has -160, which every row of kTools has; leave it out of new rows to stay on this
// path. Fields, references and frame workers come up again because the other tables test them
// mostly with -160.
const EncodeCase kNormalPath[] = {
    {"48 32 -25 2 -153 100 -152 1 -29 40", kScene, 4, TakeIntraHints},
    {"47 33 -22 1 -08 20", kScene, 2},
    {"48 32 -14 2 -91 -42 -37 1", kFlat, 3},
    {"48 32 -14 2 -16 3 -18 2 -19 1 -132 1 -25 2 -153 100 -152 1 -08 40"},
    {"32 32 -25 1 -08 0 -153 66", kNoise, 3},
    {"48 32 -25 2 -153 100 -152 1 -156 1 -37 1 -08 16 -34 2", kScene, 5},
    {"48 32 -25 2 -153 100 -152 1 -93 -95 -59 -64 1", kScene, 5},
    {"48 32 -25 2 -153 100 -151 1 -16 2", kScene, 5},
    {"48 32 -25 2 -41 -57 -58 -53 -40 1 -136 0 0", kScene, 5},
    {"48 32 -25 2 -60 0 -49 -50 -51 -52", kScene, 4},
    {"48 32 -48", kScene, 3},
    {"48 32 -25 2 -200 1 -201 1 -202 1 -203 1", kFade, 5},
    {"48 32 -25 2 -32 4 -37 1 -08 14", kAlternating},
    {"48 32 -25 2 -32 3 -44 0 -111 2 -08 18"},
    {"48 32 -25 2 -118 3 -44 0 -47 -153 100 -152 1", kScene, 9},
    {"48 64 -25 2 -150 1 -32 2 -153 100 -152 1", kScene, 5},
    {"48 64 -15 5 -150 1 -44 0 -37 1", kPanDown, 5, {}, BottomFieldFirst},
    {"32 96 -25 2 -190 1 -209 3 -32 2 -34 2", kPanUp},
    {"32 96 -15 4 -190 1 -209 4 -118 3 -44 0", kScene, 10},
};

// Each row sets -15, and the pans between them cover all four directions, so that vectors of
// either sign occur on both axes.
const EncodeCase kSearchModes[] = {
    {"48 32 -15 0 -25 6 -17 4 -08 14", kScene, 5},
    {"48 32 -15 0 -25 3 -153 66 -08 10", kPanLeft, 4},
    {"64 64 -15 2 -08 14 -37 1", kScene, 5},
    {"64 64 -15 2 -26 0 -105 4", kPanUp, 5},
    {"64 64 -15 3 -26 5 -55 -56", kPanRight, 5},
    {"64 64 -15 4 -26 8 -17 4 -08 12 -111 2", kScene, 7},
    {"64 64 -15 5 -17 4 -08 12 -37 1 -44 0", kScene, 7},
    {"64 64 -15 5 -26 9 -153 100 -152 1 -32 2", kPanDown, 5},
    {"64 48 -15 5 -153 100 -152 1 -95 -49 -121 1 -21 2000 -18 2 -08 14", kScene, 6},
    {"80 192 -101 i -15 5 -17 4", kPanDown, 4, HonourSliceLists, ReportSlices},
    {"80 192 -101 i -15 3 -51", kPanUp, 4, HonourSliceLists, ReportSlices},
};

// Tests are numbered by their place in the table, from 0: NormalPath/EncoderDrift.None/2 is the
// third row of kNormalPath. Inserting a row renumbers those after it.
INSTANTIATE_TEST_SUITE_P(NormalPath, EncoderDrift, testing::ValuesIn(kNormalPath));
INSTANTIATE_TEST_SUITE_P(SearchModes, EncoderDrift, testing::ValuesIn(kSearchModes));
INSTANTIATE_TEST_SUITE_P(Tools, EncoderDrift, testing::ValuesIn(kTools));
INSTANTIATE_TEST_SUITE_P(References, EncoderDrift, testing::ValuesIn(kReferences));
INSTANTIATE_TEST_SUITE_P(Fields, EncoderDrift, testing::ValuesIn(kFields));
INSTANTIATE_TEST_SUITE_P(FrameWorkers, EncoderDrift, testing::ValuesIn(kFrameWorkers));
INSTANTIATE_TEST_SUITE_P(RateControl, EncoderDrift, testing::ValuesIn(kRateControl));

}  // namespace
}  // namespace kestrix::test
