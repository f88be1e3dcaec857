// What the encoder handle does, beyond making streams that decode.

#include <gtest/gtest.h>

#include <algorithm>

#include "orcane/api/encoder_alpha.h"
#include "orcane/api/encoder_passes.h"
#include "orcane/api/settings.h"
#include "orcane/common/nal_list.h"
#include "tests/support/allocation_failure.h"
#include "tests/support/h264_drift.h"
#include "tests/support/simd_level.h"

namespace kestrix::test {
namespace {

using namespace orcane;
using enum Content;
using Bytes = std::vector<uint8_t>;

// Cuts a coded picture into copies of its NAL units, without the framing of the format. Escape
// bytes are taken out except for kTaggedChunks, so that units from different formats compare equal
// and the SEI tests can index syntax by byte.
std::vector<Bytes> UnitsOf(std::span<const uint8_t> data, OrcNalFormat format = OrcNalFormat::kAnnexB) {
  Bytes sample(data.begin(), data.end());
  OrcNalList list;
  EXPECT_EQ(OrcNalSplit(list, sample, format, SIZE_MAX, OrcSimd::kSse2), OrcOk);
  std::vector<Bytes> units;
  for (std::span<uint8_t> unit : list.Units()) {
    if (format != OrcNalFormat::kTaggedChunks) unit = OrcNalUnescape(unit, OrcSimd::kSse2);
    units.emplace_back(unit.begin(), unit.end());
  }
  return units;
}

Bytes AllBytes(const EncodedStream& stream) {
  Bytes bytes;
  for (const CodedPicture& picture : stream.pictures)
    bytes.insert(bytes.end(), picture.data.begin(), picture.data.end());
  return bytes;
}

// An encoder that gives out each picture in the call that takes it.
class Immediate {
 public:
  explicit Immediate(const std::string& options = "") : session_({"64 48 -160 -111 0 -35 1 " + options}) {}

  OrcStatus Code(Content content = kScene, OrcNalFormat format = OrcNalFormat::kAnnexB) {
    // accepted_ picks the synthetic picture as well as its frame number, and moves on only when
    // the encoder took the picture. One that was not accepted is offered again under the same
    // number.
    const TestPicture picture = SyntheticFrame(content, 64, 48, accepted_);
    OrcInputPicture input = InputOf(picture);
    input.frameNumber = accepted_;
    const OrcStatus status = OrcApiEncodeFrame(Encoder(), &request, &input, format, result);
    accepted_ += result.accepted;
    return status;
  }

  OrcEncoder& Encoder() { return *session_.encoder; }

  OrcEncodeFrameRequest request;
  OrcEncodeResult result;

 private:
  LibraryEncoder session_;
  int accepted_ = 0;
};

TEST(EncoderModes, TheNormalPathNeedsFewerBitsThanTheFastOne) {
  for (const std::string tools : {"128 96 ", "128 96 -37 1 -153 100 -152 1 "}) {
    const EncodedStream fast = Encode({tools + "-160"});
    for (const char* search : {"-15 0 -25 8", "-15 2", "-15 5"}) {
      const EncodedStream normal = Encode({tools + search});
      EXPECT_LT(normal.Bytes(), fast.Bytes()) << tools << search;
      EXPECT_GE(normal.MeanPsnr(), fast.MeanPsnr()) << tools << search;
    }
  }
}

TEST(EncoderModes, ThePortableKernelsGiveTheNormalPathsStream) {
  for (const std::string options : {"48 32 -47 -25 2 -37 1", "48 32 -47 -15 5 -17 4 -14 2 -153 100 -152 1"}) {
    const EncodedStream expected = Encode({options, kScene, 4});
    // The expected stream has to be coded before the level drops. The second run asks for -160,
    // but with portable kernels that does not lead to the fast path: the next test finds
    // fastMbPath false there.
    const ScopedSimdLevel portable(OrcSimd::kPortable);
    const EncodedStream stream = Encode({options + " -160", kScene, 4});
    EXPECT_TRUE(IsComplete(stream));
    EXPECT_TRUE(std::ranges::equal(stream.pictures, expected.pictures, {}, &CodedPicture::data, &CodedPicture::data));
  }
}

// Option -130 reaches only the handles that are created after it.
TEST(EncoderModes, AHandleKeepsTheKernelsThatItWasCreatedWith) {
  // Fixes the starting level, so that -130 has something to change. The expected stream and the
  // first handle must come before the second handle, whose creation lowers the level of the whole
  // process.
  const ScopedSimdLevel sse2(OrcSimd::kSse2);
  const EncodeCase fast = {"48 32 -160", kScene, 4};
  const EncodedStream expected = Encode(fast);
  LibraryEncoder before(fast);
  LibraryEncoder after({fast.options + " -130", kScene, 4});
  ASSERT_EQ(OrcSimdLevel(), OrcSimd::kPortable);

  const OrcEncoderSettings& kept = OrcApiEncoderSettings(*before.encoder);
  EXPECT_EQ(kept.simd, OrcSimd::kSse2);
  EXPECT_TRUE(kept.fastMbPath);
  before.Submit(4);
  before.Drain();
  EXPECT_TRUE(AllBytes(before.stream) == AllBytes(expected));

  const OrcEncoderSettings& portable = OrcApiEncoderSettings(*after.encoder);
  EXPECT_EQ(portable.simd, OrcSimd::kPortable);
  EXPECT_FALSE(portable.fastMbPath);
}

TEST(EncoderModes, TheFlatnessMapNarrowsTheIntraTrials) {
  EncodeCase intra = {"96 64 -14 2 -08 36", kScene, 1};
  const EncodedStream free = Encode(intra);
  intra.adjustSettings = [](auto& settings) { settings.intraTrialMode = OrcIntraTrialMode::kEstimateWithHint; };
  const EncodedStream hinted = Encode(intra);
  ASSERT_TRUE(IsComplete(hinted));
  // The streams have to differ, or the PSNR check below would compare the same coding twice and
  // say nothing about the hint.
  EXPECT_FALSE(AllBytes(hinted) == AllBytes(free));
  EXPECT_NEAR(hinted.MeanPsnr(), free.MeanPsnr(), 0.5);
}

TEST(EncoderModes, AnyThreadCountFitsThePicturePool) { EXPECT_TRUE(IsComplete(Encode({"32 32 -160 -35 255"}))); }

TEST(EncoderModes, WeightsShrinkAFade) {
  const EncodedStream plain = Encode({"128 96 -160", kFade});
  const EncodedStream weighted = Encode({"128 96 -160 -200 1 -201 1", kFade});
  EXPECT_LT(weighted.Bytes(), plain.Bytes() * 0.8);
  EXPECT_GT(weighted.MeanPsnr(), plain.MeanPsnr() - 0.5);

  // They belong to the fast path.
  EXPECT_TRUE(AllBytes(Encode({"48 32 -15 5 -200 1 -201 1 -202 1 -203 1", kFade})) ==
              AllBytes(Encode({"48 32 -15 5", kFade})));
}

// With one reference and no B pictures, a picture can be predicted only from its predecessor,
// which here is the unlike one. A second reference reaches back two pictures to the matching one.
TEST(EncoderModes, ASecondReferenceShrinksAnAlternatingScene) {
  const EncodedStream one = Encode({"128 96 -160 -111 0", kAlternating, 12});
  const EncodedStream two = Encode({"128 96 -160 -111 0 -32 2", kAlternating, 12});
  EXPECT_LT(two.Bytes(), one.Bytes() / 3);
  EXPECT_GT(two.MeanPsnr(), one.MeanPsnr() - 0.5);
}

TEST(EncoderModes, FrameWorkersChangeNothingButTheDelay) {
  const std::string options = "64 192 -160 -105 24 -34 3 -32 2 -111 2 -35 1";
  EXPECT_TRUE(AllBytes(Encode({options + " -190 1 -209 4", kPanUp, 20})) == AllBytes(Encode({options, kPanUp, 20})));

  Immediate encoder("-190 1 -209 3");
  for (int call = 0; call < 6; ++call) {
    ASSERT_EQ(encoder.Code(), OrcOk);
    // The delay equals the worker option of 3. Calls 0 to 2 give no record, written as -1; call 3
    // gives frame 0 and call 5 gives frame 2.
    EXPECT_EQ(encoder.result.record ? static_cast<int>(encoder.result.record->frameNumber) : -1,
              std::max(call - 3, -1));
  }
}

TEST(EncoderModes, AnOversizedFirstPictureIsCodedAgainAtMostUpToQp28) {
  const auto firstQp = [](Content content) {
    return Encode({"96 64 -160 -30 2 -74 -101 s -20 20000", content, 2}).pictures.at(0).record.qp;
  };
  EXPECT_EQ(firstQp(kFlat), 23);
  EXPECT_EQ(firstQp(kNoise), 28);
}

TEST(EncoderModes, APictureThatCannotFitTheBufferIsSkipped) {
  // -72 sets a buffer of 0.1 seconds at 5000 bits per second, which is 500 bits for the 24
  // macroblocks of a picture. The first picture has nothing to copy from and can only go to QP 51,
  // the coarsest in 8-bit H.264; the second can be skipped whole.
  const EncodedStream stream = Encode({"96 64 -160 -141 -111 0 -20 5000 -72 0.1 5000 0 0 0", kScene, 3});
  ASSERT_TRUE(IsComplete(stream));
  EXPECT_EQ(stream.pictures[0].record.qp, 51);
  EXPECT_EQ(stream.pictures[1].record.skipPercent, 100);
}

TEST(EncoderModes, TheFarEndsReportsMakeSlicesIntraOrSkipped) {
  EncodeCase reports = {"96 64 -160 -111 0 -34 2 -35 1", kScene, 4};
  reports.adjustSettings = [](auto& settings) { settings.recvSliceList = settings.skipSliceList = true; };
  reports.adjustPicture = [](int index, OrcEncodeFrameRequest& request, auto&) {
    // A list is a count and the first macroblock of each slice. The picture has 6 by 4 macroblocks
    // in two slices, starting at 0 and 12. For picture 2 only the slice at 0 is reported as
    // received, and the whole picture is expected to be intra.
    request.slices.received = {index == 2 ? 1u : 2u, {0, 12}};
    if (index == 3) request.slices.skipped = {2, {0, 12}};
  };
  const EncodedStream stream = Encode(reports);
  ASSERT_TRUE(IsComplete(stream));
  EXPECT_LT(stream.pictures[1].record.intraPercent, 30);
  EXPECT_EQ(stream.pictures[2].record.intraPercent, 100);
  EXPECT_EQ(stream.pictures[3].record.skipPercent, 100);

  reports.adjustPicture = [](int, OrcEncodeFrameRequest& request, auto&) { request.slices.received.count = 9; };
  EXPECT_EQ(Encode(reports).status, OrcErrBadData);
}

TEST(EncoderModes, TheSizeGuardDropsFramesButNoRequestForAKeyFrame) {
  Immediate encoder("-220 -101 i -20 20000");
  encoder.request = {.bitRate = 20000, .slices = {.frameSizeLimit = 2}};
  for (int frame = 0; !encoder.result.dropped; ++frame) {
    ASSERT_LT(frame, 30);
    ASSERT_EQ(encoder.Code(kNoise), OrcOk);
  }
  encoder.request.forceKeyFrame = true;
  do ASSERT_EQ(encoder.Code(kNoise), OrcOk);
  while (!encoder.result.dropped);
  encoder.request.forceKeyFrame = false;
  do ASSERT_EQ(encoder.Code(kNoise), OrcOk);
  while (encoder.result.dropped);
  EXPECT_EQ(encoder.result.record->sliceType, 2);
  EXPECT_LT(encoder.result.record->frameRate, 30.0f);
}

TEST(EncoderOutput, EveryFormatCarriesTheSameUnits) {
  const auto units = [](OrcNalFormat format) {
    // Each format gets a new encoder, so that each codes a first picture. Six slices give exactly
    // six units: the parameter sets are not part of the picture's data.
    Immediate encoder("-34 6 -08 45");
    EXPECT_EQ(encoder.Code(kScene, format), OrcOk);
    return UnitsOf(encoder.result.data, format);
  };
  const std::vector<Bytes> expected = units(OrcNalFormat::kAnnexB);
  EXPECT_EQ(expected.size(), 6u);
  for (const int format : {2, 3, 4, 5}) EXPECT_EQ(units(OrcNalFormat{format}), expected) << format;
  EXPECT_EQ(Immediate().Code(kScene, OrcNalFormat::kRaw), OrcErrBadData);
}

TEST(EncoderOutput, SeiMessagesComeInOrderAndOnlyWhereTheyAreDue) {
  const auto seiTypes = [](const CodedPicture& picture) {
    std::string types;
    for (const Bytes& unit : UnitsOf(picture.data)) {
      if (NalTypeOf(unit[0]) != kNalSei) continue;
      // Byte 1 is the payload type, 0 being a buffering period, and byte 2 the size. In an
      // unregistered user data message the UUID fills bytes 3 to 18, so byte 19 starts the
      // content; 7 is the value given to -144. Anything else becomes '?' and fails the comparison.
      types += unit[1] == 0 ? 'p' : unit[3] == kDitherControlUuid[0] ? 'c' : unit[19] == 7 ? 'n' : '?';
    }
    return types;
  };
  const EncodedStream stream = Encode({"32 32 -160 -111 0 -22 2 -92 -133 1 -144 7", kScene, 3});
  EXPECT_EQ(seiTypes(stream.pictures.at(0)), "pcn");
  EXPECT_EQ(seiTypes(stream.pictures.at(1)), "c");
  EXPECT_EQ(seiTypes(stream.pictures.at(2)), "cn");
}

TEST(EncoderOutput, TheFirstBufferingPeriodFillsTheLevelsBuffer) {
  const auto delay = [](const std::string& bitRate) {
    const Bytes unit = UnitsOf(Encode({"176 144 -160 -92 -20 " + bitRate, kFlat, 1}).pictures.at(0).data).at(0);
    // The payload follows three bytes: header, type and size. Its first bit is the code for
    // parameter set 0 and the next 24 are the initial removal delay. Of the 32 bits read, the
    // shift drops the last 7 and the mask the first.
    return (uint32_t{unit.at(3)} << 24 | unit.at(4) << 16 | unit.at(5) << 8 | unit.at(6)) >> 7 & 0xffffff;
  };
  // 500,000 bits at 100,000 per second last 5 seconds of 90 kHz ticks. Without a bit rate the
  // delay is one second. At 1000 per second it would be 500 seconds or 45,000,000 ticks, more than
  // 24 bits can hold, so it stops at 0xffffff.
  EXPECT_EQ(delay("100000"), 5u * 90000);  // Level 1.1 holds 500,000 bits.
  EXPECT_EQ(delay("0"), 90000u);
  EXPECT_EQ(delay("1000"), 0xffffffu);
}

TEST(EncoderOutput, ALostReferenceIsReportedAndTheStreamStartsAfresh) {
  Immediate encoder;
  ASSERT_EQ(encoder.Code(), OrcOk);
  // The noise picture makes a unit longer than the 255 bytes that a one-byte length can express,
  // so it cannot be delivered. No decoder will have it as a reference, which is why the next
  // picture has to be an IDR.
  EXPECT_EQ(encoder.Code(kNoise, OrcNalFormat::kLength1), OrcErrBadData);
  EXPECT_TRUE(encoder.result.lost && !encoder.result.record);
  EXPECT_EQ(encoder.result.lostFrameNumber, 1u);
  ASSERT_EQ(encoder.Code(), OrcOk);
  EXPECT_TRUE(encoder.result.record->isIdr);
}

TEST(EncoderOutput, TheRecordTellsOfThePicture) {
  EncodeCase withTimes = {"64 48 -160 -27 20 -28 24 -29 30 -23 4", kScene, 5};
  withTimes.adjustPicture = [](int index, OrcEncodeFrameRequest& request, OrcInputPicture& input) {
    request.eventFlags = index == 0 ? 5 : 0;
    input.duration = index == 2 ? 0 : 4800;
    input.presentationTime = 96000;
  };
  std::vector<std::vector<int32_t>> answers;
  const EncodedStream stream = Encode(withTimes);
  for (const CodedPicture& picture : stream.pictures) {
    answers.emplace_back();
    for (const int property : {12, 0, 15, 10, 2, 3, 4, 5, 14}) {
      EXPECT_EQ(OrcApiGetProperty(picture.record, OrcRecordProperty{property}, answers.back().emplace_back()), OrcOk);
    }
  }
  // The rows are in coding order: the first column runs 0, 2, 1, 4, 3, as a B picture follows the
  // later picture it refers to. The third column holds H.264 slice types, 2 for I, 0 for P and 1
  // for B, and the fourth the matching QP, 20, 24 or 30.
  const decltype(answers) expected = {{0, 0, 2, 20, 1, 0, 0, 0, 0},
                                      {2, 4, 0, 24, 0, 0, 0, 1, 5},
                                      {1, 2, 1, 30, 0, 0, 1, 0, 0},
                                      {4, 8, 2, 20, 0, 1, 0, 1, 0},
                                      {3, 6, 1, 30, 0, 0, 1, 0, 0}};
  EXPECT_EQ(answers, expected);
  EXPECT_EQ(stream.pictures.at(0).record.frameRate, 25.0f);
  EXPECT_EQ(stream.pictures.at(1).record.frameRate, 2.5f);
  int32_t value = 0;
  EXPECT_EQ(OrcApiGetProperty({}, OrcRecordProperty{13}, value), OrcErrParam);
}

TEST(EncoderInput, FieldsMustComeInPairs) {
  LibraryEncoder session({"32 32 -160 -150 1"});
  const TestPicture field(32, 16);
  OrcInputPicture input = InputOf(field);
  OrcEncodeFrameRequest request;
  OrcEncodeResult result;
  const auto code = [&](const OrcInputPicture* picture) {
    return OrcApiEncodeFrame(*session.encoder, &request, picture, OrcNalFormat::kAnnexB, result);
  };
  // The stream is coded as fields, so a whole frame is refused. After one field the encoder holds
  // half a pair, and a flush, asked for with a null picture, gives OrcErrState.
  EXPECT_EQ(code(&input), OrcErrBadData);
  input.isField = true;
  EXPECT_EQ(code(&input), OrcOk);
  EXPECT_EQ(code(nullptr), OrcErrState);
  input.secondField = true;
  EXPECT_EQ(code(&input), OrcErrBadData);
  EXPECT_FALSE(result.accepted);
}

TEST(EncoderInput, PicturesCanBeExportedInsteadOfCoded) {
  Immediate encoder("-45 -148 name");
  ASSERT_EQ(encoder.Code(), OrcOk);
  EXPECT_FALSE(encoder.result.record || encoder.result.morePending);
  const Bytes luma = SyntheticFrame(kScene, 64, 48, 0).luma;
  const std::span<const uint8_t> exported = OrcApiExportedPictures(encoder.Encoder());
  ASSERT_EQ(exported.size(), luma.size() * 3 / 2);
  EXPECT_TRUE(std::equal(luma.begin(), luma.end(), exported.begin()));
}

TEST(EncoderMemory, AFailedAllocationIsReportedAndEveryPictureAccountedFor) {
  const TestPicture picture = SyntheticFrame(kNoise, 32, 32, 0);
  for (const char* options : {"32 32 -160 -30 2 -74 -101 s -46 1 -35 2", "32 32 -160 -190 1 -209 2 -35 1 -10 2",
                              "32 32 -25 1 -35 1", "32 32 -15 5 -35 1"}) {
    const OrcEncoderSettings settings = LibraryEncoder({options}).stream.settings;
    ForEachAllocationFailure([&] {
      OrcEncoderHandle encoder;
      if (OrcApiEncoderCreate(5, settings, encoder) != OrcOk) return;
      OrcEncodeFrameRequest request;
      OrcEncodeResult result;
      OrcInputPicture input = InputOf(picture);
      uint32_t settled = 0;
      for (int call = 0; call < 5 || result.morePending; ++call) {
        const OrcStatus status =
            OrcApiEncodeFrame(*encoder, &request, call < 5 ? &input : nullptr, OrcNalFormat::kLength4, result);
        ASSERT_TRUE(call < 100 && (status == OrcOk || status == OrcErrNoMemory));
        // Only an accepted picture uses up its number, and running out of memory does not end the
        // loop. By the end each accepted picture must have come back as a record or as lost, so
        // the two counts agree.
        input.frameNumber += result.accepted;
        settled += result.record || result.lost;
      }
      EXPECT_EQ(settled, input.frameNumber);
    });
  }
}

TEST(EncoderAlpha, OurDecoderFindsBothPictures) {
  const std::string options = "64 48 -160 -153 100 -22 5 -08 10";
  LibraryEncoder primary({options}), auxiliary({options + " -151 1"});
  const OrcDecoderPtr decoder = DecoderFor(primary.stream);
  OrcEncodeFrameRequest request;
  OrcEncodeResult result;
  int decoded = 0;
  for (int call = 0; call < 8 || result.morePending; ++call) {
    const TestPicture colour = SyntheticFrame(kScene, 64, 48, call), alpha = SyntheticFrame(kPanLeft, 64, 48, call);
    OrcInputPicture input = InputOf(colour);
    input.frameNumber = call;
    ASSERT_EQ(OrcApiEncodeFrameAlt(*primary.encoder, *auxiliary.encoder, &request, call < 8 ? &input : nullptr,
                                   InputOf(alpha).luma, OrcNalFormat::kLength4, result),
              OrcOk);
    if (!result.record) continue;
    // One sample holds the colour picture and its alpha picture, and the decoder gets it once for
    // each. The sources are made again from the record's frame number, since a result may belong
    // to an earlier call.
    for (const bool alphaPass : {false, true}) {
      TestPicture out(64, 48);
      OrcOutputInfo info;
      ASSERT_EQ(OrcApiDecodeSample(*decoder, result.data, {.alphaMode = OrcAlphaMode::kBoth, .alphaPass = alphaPass}),
                OrcOk)
          << result.record->frameNumber << (alphaPass ? " alpha" : "");
      const OrcOutputBuffer buffer = {.plane0 = {out.luma.data(), 64}, .plane1 = {out.chroma.data(), 64}, .rows = 48};
      ASSERT_EQ(OrcApiDecodeAndOutput(*decoder, buffer, info, {.alphaPass = alphaPass}), OrcOk);
      const Bytes source = SyntheticFrame(alphaPass ? kPanLeft : kScene, 64, 48, result.record->frameNumber).luma;
      EXPECT_TRUE(std::equal(source.begin(), source.end(), out.luma.begin(),
                             [](int a, int b) { return std::abs(a - b) < 16; }));
      decoded += info.pictureWritten;
    }
  }
  EXPECT_EQ(decoded, 16);

  Bytes sps, extension;
  ASSERT_EQ(OrcApiCopySpsExt(*primary.encoder, OrcNalFormat::kRaw, sps, extension), OrcOk);
  // 0x2d is a header of type 13. Then come parameter set 0, auxiliary format 1, 8-bit depth, a
  // clear increment flag, 255 as the opaque and 0 as the transparent value in nine bits each, no
  // further extension, and the stop bit.
  EXPECT_EQ(extension, (Bytes{0x2d, 0xa9, 0xfe, 0x00, 0x40}));  // H.264 7.3.2.1.2, by hand.
}

TEST(EncoderPasses, AReconfiguredEncoderCodesLikeANewOne) {
  LibraryEncoder session({"64 48 -160 -190 1 -209 2"});
  session.Submit(15);
  // Nothing is drained first, so frame workers may still hold pictures at this point. None of them
  // may show in the new stream.
  OrcApiEncoderSettings(*session.encoder).cabac = true;
  ASSERT_EQ(OrcApiReconfigure(*session.encoder, OrcPassState::kRecode), OrcOk);
  session.Restart();
  session.Submit(8);
  session.Drain();
  EXPECT_TRUE(AllBytes(session.stream) == AllBytes(Encode({"64 48 -160 -190 1 -209 2 -37 1"})));

  EXPECT_EQ(OrcApiReconfigure(*session.encoder, OrcPassState::kDecodeCost), OrcErrState);
  session.Submit(1);
  EXPECT_EQ(session.stream.status, OrcErrState);
}

TEST(EncoderPasses, TheLevelCanBeDerivedAnewFromTheFrameRatesSeen) {
  EncodeCase hurried = {"176 144 -160 -20 100000"};
  // Each picture lasts a hundredth of a second, but the level stays until the encoder is
  // reconfigured. 99 macroblocks at 30 per second make 2970, within the 3000 of Level 1.1; at 100
  // they make 9900, above the 6000 of Level 1.2 and within the 11,880 of Level 1.3.
  hurried.adjustPicture = [](int, auto&, OrcInputPicture& input) { input.duration = input.timeScale / 100; };
  LibraryEncoder session(hurried);
  const auto level = [&] {
    Bytes sps;
    EXPECT_EQ(OrcApiCopySps(*session.encoder, OrcNalFormat::kRaw, sps), OrcOk);
    return sps.at(3);
  };
  session.Submit(2);
  EXPECT_EQ(level(), 11);  // 99 macroblocks at 30 and at 100 frames per second, by H.264 Table A-1.
  ASSERT_EQ(OrcApiReconfigure(*session.encoder, OrcPassState::kNone), OrcOk);
  EXPECT_EQ(level(), 13);
}

TEST(EncoderPasses, UserDataIsKeptByIndex) {
  LibraryEncoder session({"32 32 -160 -10 2", kScene, 4});
  OrcEncoder& encoder = *session.encoder;
  const Bytes blob = {1, 2, 3};
  const OrcEncOutputRecord record = {.frameNumber = 9};
  EXPECT_EQ(OrcApiRunCoreStepA(encoder, 6, blob, nullptr), OrcErrRange);
  ASSERT_EQ(OrcApiRunCoreStepA(encoder, 1, blob, &record), OrcOk);
  // Index 1 is stored but not handed out until index 0 is there as well. The record's frame number
  // of 9 has no say in where the data is kept.
  EXPECT_FALSE(OrcApiRunCoreStepB(encoder, 1));
  ASSERT_EQ(OrcApiRunCoreStepA(encoder, 0, blob, nullptr), OrcOk);
  const std::optional<OrcEncFrameUserData> data = OrcApiRunCoreStepB(encoder, 1);
  ASSERT_TRUE(data);
  EXPECT_EQ(Bytes(data->blob.begin(), data->blob.end()), blob);
  EXPECT_EQ(data->descriptor->frameNumber, 9u);

  ASSERT_EQ(OrcApiReconfigure(encoder, OrcPassState::kMeasuring), OrcOk);
  EXPECT_FALSE(OrcApiRunCoreStepB(encoder, 0));
  EXPECT_EQ(Encode({"32 32 -160 -10 2 -29 28"}).status, OrcErrParam);
}

TEST(EncoderPasses, APlanIsReplayedOnlyWithinItsFrames) {
  LibraryEncoder session({"32 32 -160 -10 2", kScene, 4});
  // The second number acts as an end and not as a count: 1 to 4 stays within the four frames,
  // where four frames from 1 would not. Without -10 there is no plan to replay.
  EXPECT_EQ(OrcEncLookaheadReplay(*session.encoder, 0, 5), OrcErrRange);
  EXPECT_EQ(OrcEncLookaheadReplay(*session.encoder, 1, 4), OrcOk);
  EXPECT_EQ(OrcEncLookaheadReplay(*LibraryEncoder({"32 32 -160"}).encoder, 0, 1), OrcErrState);
}

TEST(EncoderPasses, ThePlanAndTheLogsAnswerByFrame) {
  using std::tuple;
  OrcEncFramePlan plan = {.entryCount = 3, .defaultQp = 30};
  ASSERT_EQ(plan.entries.AllocateCleared(4), OrcOk);
  plan.entries[0] = {.qp = 20, .skip = true};
  plan.entries[1] = {.qp = 24};
  plan.entries[3] = {.qp = 28, .skip = true};  // beyond the count
  // Entry 3 is allocated and filled, but entryCount decides: it is not skipped and answers with
  // the default QP.
  EXPECT_EQ(tuple(OrcApiFrameRecordA(plan, 0), OrcApiFrameRecordA(plan, 1), OrcApiFrameRecordA(plan, 3)),
            tuple(true, false, false));
  EXPECT_EQ(tuple(OrcApiFrameRecordB(plan, 0), OrcApiFrameRecordB(plan, 1), OrcApiFrameRecordB(plan, 3)),
            tuple(20, 24, 30));

  // 90 kHz ticks, rounded.
  OrcRcCpbModel buffer = {.frameIntervalTicks_ = 1234};
  // 90000 / 29.97 is 3003.003 and gives 3003. A rate of 0 falls back on the interval in the model,
  // 1234.
  EXPECT_EQ(tuple(OrcApiFrameRecordC(buffer, 29.97), OrcApiFrameRecordC(buffer, 24.0), OrcApiFrameRecordC(buffer, 0)),
            tuple(3003u, 3750u, 1234u));
  // 3,000,000 bits per second are 33.33 bits a tick, so 1,000,001 bits last 30,000.03 ticks,
  // stored as 30000. With a rate of 0 the length in ticks becomes -1.
  OrcApiFrameRecordD(buffer, 3'000'000, 1'000'001);
  EXPECT_EQ(tuple(buffer.cpbBitRate_, buffer.bitsPerTick_, buffer.cpbSizeBits_, buffer.cpbSizeTicks_),
            tuple(3'000'000u, 3'000'000 / 90000.0, 1'000'001u, int64_t{30000}));
  OrcApiFrameRecordD(buffer, 0, 5);
  EXPECT_EQ(buffer.cpbSizeTicks_, -1);

  OrcEncLookahead lookahead;
  ASSERT_EQ(OrcRcModelCreate(lookahead.rateLog, 4, {}), OrcOk);
  OrcRcModel& log = lookahead.rateLog;
  EXPECT_EQ(OrcApiSetFrameValue(log, 3, 41.5), OrcOk);
  EXPECT_EQ(OrcApiSetFrameByte(log, 2, 7), OrcOk);
  EXPECT_EQ(OrcApiSetFrameValue(log, 4, 1.0), OrcErrRange);
  EXPECT_EQ(OrcApiSetFrameByte(log, 4, 1), OrcErrRange);
  EXPECT_EQ(tuple(log.psnrOfFrame_[3], log.idrFlagOfFrame_[2], log.idrFlagOfFrame_[1]), tuple(41.5, true, false));

  for (uint32_t frame = 0; frame < 4; ++frame) log.timeOfFrame_[frame] = 3003 * frame;
  // Frame 2 is at 2 * 3003 = 6006. The time must match exactly, so 6000 finds nothing, and the
  // range up to 4 is refused although frame 0 does have time 0.
  EXPECT_EQ(tuple(OrcApiHrdCopyA(log, 0, 3, 6006), OrcApiHrdCopyA(log, 0, 3, 6000), OrcApiHrdCopyA(log, 3, 3, 6006),
                  OrcApiHrdCopyA(log, 0, 4, 0)),
            tuple(2, -1, -1, -1));
  lookahead.plan = std::move(plan);
  lookahead.plan.entryCount = 4;
  // Now frames 0, 1 and 3 are skipped, and entry 3 counts. The answer is the time of the first
  // frame from the index on that is not skipped: frame 2 for both 0 and 2, and -1 for 3, where
  // none is left.
  lookahead.plan.entries[1].skip = true;
  EXPECT_EQ(tuple(OrcApiHrdCopyB(lookahead, 0), OrcApiHrdCopyB(lookahead, 2), OrcApiHrdCopyB(lookahead, 3)),
            tuple(6006, 6006, -1));
}

TEST(EncoderQueries, AnswerFromTheHandleAndItsCore) {
  using std::tuple;
  LibraryEncoder session({"64 48 -160 -153 100 -152 1 -145 1 -190 1 -209 2", kScene, 6});
  OrcEncoder& encoder = *session.encoder;
  EXPECT_EQ(tuple(OrcApiGetOutputSizeA(encoder), OrcApiGetOutputSizeB(encoder)),
            tuple(size_t{3 * 64 * 48}, sizeof(OrcEncOutputRecord)));
  EXPECT_EQ(tuple(OrcApiCoreFlagA(&encoder), OrcApiCoreFlagB(&encoder), OrcApiCoreWord(encoder)), tuple(true, true, 1));
  EXPECT_FALSE(OrcApiCoreFlagA(nullptr) || OrcApiCoreFlagB(nullptr));
  Immediate plain;
  EXPECT_FALSE(OrcApiCoreFlagA(&plain.Encoder()) || OrcApiCoreWord(plain.Encoder()));
  EXPECT_EQ(tuple(OrcApiIsNonZero(-3), OrcApiIsNonZero(0), OrcApiIdentity(-3)), tuple(true, false, -3));

  OrcEncOutputRecord* record = OrcApiAllocOutputInfo();
  ASSERT_TRUE(record);
  EXPECT_EQ(tuple(record->qp, record->frameNumber, record->psnr), tuple(0, 0u, 0.0));
  OrcApiFreeOutputInfo(record);
  OrcApiFreeOutputInfo(nullptr);

  // A stream whose PPS is rewritten before its first picture decodes as it was coded.
  EXPECT_EQ(OrcApiSetPpsByte(encoder, 0, 26), OrcErrParam);
  EXPECT_EQ(OrcApiSetPpsWord(encoder, 0, -27), OrcErrParam);
  EXPECT_EQ(OrcApiSetPpsByte(encoder, 2, 0), OrcErrParam);
  const Bytes before = session.stream.pps;
  ASSERT_EQ(OrcApiSetPpsByte(encoder, 0, -20), OrcOk);
  ASSERT_EQ(OrcApiSetPpsWord(encoder, 0, 7), OrcOk);
  // The stream's own copy is replaced too, since the decoder needs the PPS that the slices are
  // coded against.
  ASSERT_EQ(OrcApiCopyPps(encoder, OrcNalFormat::kAnnexB, session.stream.pps), OrcOk);
  EXPECT_NE(session.stream.pps, before);
  session.Submit(6);
  session.Drain();
  EXPECT_TRUE(HasNoDrift(session.stream));
}

}  // namespace
}  // namespace kestrix::test
