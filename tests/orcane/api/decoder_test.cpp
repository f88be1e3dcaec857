// The parts of the decoder's interface that the plug-in does not use.

#include "orcane/api/decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>

#include "orcane/api/decoder_handle.h"
#include "orcane/api/decoder_queries.h"
#include "orcane/api/dither_tag_rewrite.h"
#include "orcane/decoder/pictures/output_order.h"
#include "tests/support/h264_builder.h"
#include "tests/support/simd_level.h"

namespace orcane {
namespace {

using namespace kestrix::test;
using std::tuple;

class DecoderApi : public testing::Test {
 protected:
  static constexpr int kSide = 32;

  void Open(const OrcDecoderOptions& options = {.threads = 2}) {
    ASSERT_EQ(OrcApiDecoderCreate(decoder, {{SpsUnit(builder.sps)}, {PpsUnit(builder.pps)}}, options), OrcOk);
  }

  OrcStatus Decode(const OrcSliceHeader& header, const OrcSampleRequest& request = {}) {
    return OrcApiDecodeSample(*decoder, JoinUnits({builder.Slice(header)}), request);
  }

  // Both planes of the picture in a buffer of exactly that size; empty when there is none.
  Bytes Output(const OrcOutputRequest& request = {}, int width = kSide, int rows = kSide) {
    Bytes pixels(width * (rows + (rows + 1) / 2));
    const Block<uint8_t> luma{pixels.data(), width};
    EXPECT_EQ(OrcApiDecodeAndOutput(*decoder, {kBiplanarLayout, luma, luma.At(0, rows), rows}, info, request), OrcOk);
    return info.pictureWritten ? pixels : Bytes{};
  }

  H264Builder builder{2, 2};
  OrcDecoderPtr decoder;
  OrcOutputInfo info;
};

// As option -130 of an encoder in the same process does, the switch changes between two decoders' creation.
TEST_F(DecoderApi, KeepsTheKernelsThatItWasCreatedWith) {
  const ScopedSimdLevel sse2(OrcSimd::kSse2);
  Open();
  OrcSetSimdLevel(OrcSimd::kPortable);
  OrcDecoderPtr later;
  ASSERT_EQ(OrcApiDecoderCreate(later, {{SpsUnit(builder.sps)}, {PpsUnit(builder.pps)}}, {.threads = 2}), OrcOk);
  EXPECT_EQ(decoder->simd, OrcSimd::kSse2);
  EXPECT_EQ(later->simd, OrcSimd::kPortable);

  const Bytes sample = JoinUnits({builder.Slice(H264Builder::Idr())});
  ASSERT_EQ(OrcApiDecodeSample(*decoder, sample, {}), OrcOk);
  const Bytes kept = Output();
  ASSERT_FALSE(kept.empty());
  std::swap(decoder, later);
  ASSERT_EQ(OrcApiDecodeSample(*decoder, sample, {}), OrcOk);
  EXPECT_EQ(Output(), kept);
}

TEST_F(DecoderApi, PicturesThatWaitComeOutByGopAndOrderCount) {
  builder.sps.num_ref_frames = 2;
  Open();
  uint32_t id = 0;
  for (const OrcSliceHeader& header : {H264Builder::Idr(), H264Builder::Header(kSliceP, 1, 4),
                                       H264Builder::Header(kSliceB, 2, 2), H264Builder::Idr()}) {
    ASSERT_EQ(Decode(header, {.sampleId = ++id}), OrcOk);
  }
  for (const uint32_t expected : {1, 3, 2, 4}) {
    ASSERT_EQ(OrcApiPeekOutput(*decoder).value().sampleId, expected);
    EXPECT_FALSE(Output().empty());
  }
  EXPECT_TRUE(Output().empty());

  const Bytes last = Output({.sampleId = 4});
  EXPECT_TRUE(OrcApiIsReferenceFrame(*decoder, 4));
  EXPECT_EQ(OrcApiReleaseFrame(*decoder, 2), OrcErrPictureNotFound);
  EXPECT_EQ(OrcApiReleaseFrame(*decoder, 4), OrcOk);
  EXPECT_EQ(Output(), last);

  OrcDpbReleaseAll(decoder->driver.Store().Dpb());
  EXPECT_FALSE(OrcApiPeekOutput(*decoder, {.sampleId = 4}));
}

TEST_F(DecoderApi, AnswersFromTheFirstSps) {
  EXPECT_EQ(
      tuple(OrcApiDecoderFieldFlag(nullptr), OrcApiDecoderChromaLocTop(nullptr), OrcApiDecoderChromaLocBottom(nullptr),
            OrcApiDecoderWidthInMbs(nullptr), OrcApiDecoderHeightInMapUnits(nullptr)),
      tuple(false, 0, 0, 0, 0));
  builder = H264Builder(3, 1);
  builder.sps.frame_mbs_only_flag = false;
  builder.sps.vui_parameters_present_flag = true;
  builder.sps.vui.chroma_loc_info_present_flag = true;
  builder.sps.vui.chroma_sample_loc_type_top_field = 1;
  builder.sps.vui.chroma_sample_loc_type_bottom_field = 3;
  Open();
  const OrcDecoder* const opened = decoder.get();
  EXPECT_EQ(
      tuple(OrcApiDecoderFieldFlag(opened), OrcApiDecoderChromaLocTop(opened), OrcApiDecoderChromaLocBottom(opened),
            OrcApiDecoderWidthInMbs(opened), OrcApiDecoderHeightInMapUnits(opened)),
      tuple(false, 1, 3, 3, 1));

  builder = H264Builder(2, 2);
  Open();
  EXPECT_EQ(tuple(OrcApiDecoderFieldFlag(decoder.get()), OrcApiDecoderChromaLocTop(decoder.get())), tuple(true, 0));

  OrcQualityRequest quality = {.level = 5, .deblockAll = false, .limit = 0};
  OrcApiDefaultTiming(quality);
  EXPECT_EQ(tuple(quality.level, quality.deblockAll, quality.limit), tuple(0x7FFFFFFF, true, 0x10000));
}

TEST_F(DecoderApi, SeparateFieldsComeInTheirOrderAndAtTheirOwnSize) {
  builder = H264Builder(2, 1);
  builder.sps.frame_mbs_only_flag = false;
  builder.sps.frame_cropping_flag = true;
  builder.sps.frame_crop_bottom_offset = 1;
  Open();
  EXPECT_TRUE(OrcApiAnySpsInterlaced(*decoder));
  EXPECT_EQ(OrcApiDecoderGeometry(*decoder).VisibleHeight(), 28);

  const Bytes sample = JoinUnits(
      {builder.Slice(H264Builder::Idr(kBottomField)), builder.Slice(H264Builder::Header(kSliceI, 0, 2, kTopField))});
  ASSERT_EQ(OrcApiDecodeSample(*decoder, sample, {.sampleId = 1}), OrcOk);
  EXPECT_TRUE(OrcApiWasFieldPicture(*decoder));
  std::array<Bytes, 2> fields;
  for (const int parity : {1, 0}) {
    fields[parity] = Output({.separateFields = true}, kSide, kSide / 2);
    EXPECT_TRUE(info.singleField && info.bottomField == (parity == 1) && info.bottomFirst);
    EXPECT_EQ(info.geometry.VisibleHeight(), 14);
  }
  EXPECT_TRUE(Output({.separateFields = true}).empty());
  EXPECT_EQ(Output({.sampleId = 1, .separateFields = true, .parity = 1}, kSide, kSide / 2), fields[1]);

  ASSERT_EQ(OrcApiReleaseFrame(*decoder, 1), OrcOk);
  EXPECT_TRUE(OrcApiPeekOutput(*decoder, {.separateFields = true}).value().bottomField);
  const Bytes frame = Output();
  ASSERT_EQ(frame.size(), 2 * fields[0].size());
  for (size_t i = 0; i < frame.size(); ++i) {
    ASSERT_EQ(frame[i], fields[i / kSide % 2][i / (2 * kSide) * kSide + i % kSide]) << i;
  }

  // What was coded as a frame stays one.
  Decode(H264Builder::Idr());
  EXPECT_FALSE(Output({.separateFields = true}).empty() || info.singleField);
}

// The window of biplanar pictures of `width` columns, and of `rows` rows from the first: `columns` x `rows` from
// (left, top).
Bytes Window(const Bytes& pixels, int width, int height, int left, int top, int columns, int rows) {
  Bytes window;
  for (int y = 0; y < rows; ++y) {
    const auto row = pixels.begin() + width * (top + y) + left;
    window.insert(window.end(), row, row + columns);
  }
  for (int y = 0; y < rows / 2; ++y) {
    const auto row = pixels.begin() + width * (height + top / 2 + y) + left;
    window.insert(window.end(), row, row + columns);
  }
  return window;
}

// H.264 7.4.2.1.1: the window of a stream with fields begins 4 x frame_crop_top_offset rows down, 2 x that in a field.
TEST_F(DecoderApi, EveryOutputShowsTheCropWindowFromItsCorner) {
  builder = H264Builder(2, 1);
  builder.sps.frame_mbs_only_flag = false;
  builder.sps.num_ref_frames = 1;
  const Bytes pair = JoinUnits(
      {builder.Slice(H264Builder::Idr(kBottomField)), builder.Slice(H264Builder::Header(kSliceP, 0, 2, kTopField))});
  const auto decode = [&] {
    Open();
    ASSERT_EQ(OrcApiDecodeSample(*decoder, pair, {.sampleId = 1}), OrcOk);
  };
  decode();
  const Bytes frame = Output({.sampleId = 1});
  const std::array<Bytes, 2> fields = {Output({.sampleId = 1, .separateFields = true, .parity = 0}, kSide, kSide / 2),
                                       Output({.sampleId = 1, .separateFields = true, .parity = 1}, kSide, kSide / 2)};

  builder.sps.frame_cropping_flag = true;
  builder.sps.frame_crop_left_offset = 3;
  builder.sps.frame_crop_right_offset = 2;
  builder.sps.frame_crop_top_offset = 1;
  builder.sps.frame_crop_bottom_offset = 2;
  constexpr int kLeft = 6, kTop = 4, kWidth = kSide - 10, kHeight = kSide - 12;
  decode();
  // In a buffer with room for the coded picture, and in one of the window's size.
  EXPECT_EQ(Window(Output({.sampleId = 1}), kSide, kSide, 0, 0, kWidth, kHeight),
            Window(frame, kSide, kSide, kLeft, kTop, kWidth, kHeight));
  EXPECT_EQ(Output({.sampleId = 1}, kWidth, kHeight), Window(frame, kSide, kSide, kLeft, kTop, kWidth, kHeight));
  for (const int parity : {0, 1}) {
    const Bytes field = Output({.sampleId = 1, .separateFields = true, .parity = parity}, kSide, kSide / 2);
    EXPECT_EQ(Window(field, kSide, kSide / 2, 0, 0, kWidth, kHeight / 2),
              Window(fields[parity], kSide, kSide / 2, kLeft, kTop / 2, kWidth, kHeight / 2))
        << parity;
  }
}

TEST_F(DecoderApi, ACallerMayCarryOnPastAPictureThatIsNotForOutput) {
  Open();
  Decode(H264Builder::Header(kSliceI, 5, 14));
  Output();
  Decode(H264Builder::Header(kSliceP, 6, 12));
  EXPECT_TRUE(Output({.continueOnError = true}).empty() && info.notForOutput);
  EXPECT_FALSE(OrcApiPeekOutput(*decoder));
}

TEST_F(DecoderApi, RefusesMoreSlicesThanMacroblocks) {
  Open();
  const Bytes slice = builder.Slice(H264Builder::Idr());
  const OrcSampleRequest forgiving{.format = OrcNalFormat::kAnnexB, .ignoreSliceErrors = true};
  EXPECT_EQ(OrcApiDecodeSample(*decoder, JoinUnits(std::vector(5, slice), 0), forgiving), OrcErrBadData);
  EXPECT_TRUE(Output().empty());
  EXPECT_EQ(OrcApiDecodeSample(*decoder, JoinUnits(std::vector(4, slice), 0), forgiving), OrcOk);
}

TEST_F(DecoderApi, PicturesMoreThan40SamplesAwayAreGivenUp) {
  Open();
  OrcDpb& dpb = decoder->driver.Store().Dpb();
  EXPECT_EQ(OrcDpbFlushOutputGops(dpb, 1), OrcErrBufferNotStarted);
  Decode(H264Builder::Idr(), {.sampleId = 100});
  OrcDpbFlushOutputGops(dpb, 140);
  EXPECT_TRUE(OrcDpbNextOutput(dpb, false));
  OrcDpbFlushOutputGops(dpb, 141);
  EXPECT_FALSE(OrcDpbNextOutput(dpb, false));

  Decode(H264Builder::Header(kSliceP, 1, 2), {.sampleId = 101});
  Decode(H264Builder::Header(kSliceP, 2, 4), {.sampleId = 102});
  Decode(H264Builder::Header(kSliceP, 3, 6), {.sampleId = 142});
  EXPECT_EQ(OrcDpbNextOutput(dpb, false)->sampleId, 102u);
}

TEST_F(DecoderApi, ASmallBufferGetsTheTopLeftCorner) {
  Open();
  Decode(H264Builder::Idr(), {.sampleId = 1});
  const Bytes whole = Output();
  Bytes corner;
  for (const int row : {0, 1, 2, kSide, kSide + 1})
    corner.insert(corner.end(), &whole[kSide * row], &whole[kSide * row + 6]);
  EXPECT_EQ(Output({.sampleId = 1}, 6, 3), corner);
  EXPECT_EQ(OrcApiDecodeAndOutput(*decoder, {}, info), OrcErrRange);
}

TEST_F(DecoderApi, AConcealedSliceFailsTheSampleUnlessTheCallerForgivesIt) {
  Open();
  Bytes cut = builder.Slice(H264Builder::Idr());
  cut.resize(cut.size() / 2 + 100);
  const Bytes sample = JoinUnits({cut});
  EXPECT_EQ(OrcApiDecodeSample(*decoder, sample, {}), OrcErrBadData);
  EXPECT_TRUE(!Output().empty() && info.concealed);
  EXPECT_EQ(OrcApiDecodeSample(*decoder, sample, {.ignoreSliceErrors = true}), OrcOk);
  EXPECT_EQ(OrcApiDecodeSample(*decoder, sample, {.sampleId = 1}), OrcOk);
}

TEST_F(DecoderApi, LowQualityLeavesOutTheDeblockingOfDisposablePictures) {
  // Two slices, so that disable_deblocking_filter_idc 2 keeps their common edge as it is.
  OrcSliceHeader upper = H264Builder::Header(kSliceP, 1, 2);
  upper.nal_ref_idc = 0;
  const auto decode = [&](int disableIdc, std::optional<OrcQualityRequest> quality) {
    builder = H264Builder(2, 2);
    Open();
    Decode(H264Builder::Idr());
    Output();
    upper.disable_deblocking_filter_idc = disableIdc;
    OrcSliceHeader lower = upper;
    lower.first_mb_in_slice = 2;
    const Bytes sample = JoinUnits({builder.Slice(upper, 2), builder.Slice(lower, 2)});
    EXPECT_EQ(OrcApiDecodeSample(*decoder, sample, {.quality = quality}), OrcOk);
    return Output();
  };
  const OrcQualityRequest low{.level = -100, .deblockAll = false}, high{.level = 100, .deblockAll = false};
  const Bytes filtered = decode(0, {}), unfiltered = decode(1, {}), withinSlices = decode(2, {});
  ASSERT_NE(filtered, unfiltered);
  ASSERT_NE(filtered, withinSlices);
  EXPECT_EQ(decode(0, low), unfiltered);
  EXPECT_EQ(decode(2, low), unfiltered);
  EXPECT_EQ(decode(0, high), filtered);
  EXPECT_EQ(decode(2, high), withinSlices);
}

TEST_F(DecoderApi, AnAuxiliaryPictureIsAnAlphaPlaneAndNoReference) {
  // The auxiliary slice is coded like that of a monochrome IDR picture.
  H264Builder monochrome(2, 2);
  monochrome.sps.chroma_format_idc = 0;
  Bytes auxiliary = monochrome.Slice(H264Builder::Idr());
  auxiliary[0] = 0x20 | kNalAuxiliarySlice;
  builder.Slice(H264Builder::Idr());  // moves on to other samples
  const Bytes sample = JoinUnits({builder.Slice(H264Builder::Idr()), auxiliary});

  Open();
  ASSERT_EQ(OrcApiDecodeSample(*decoder, sample, {.alphaMode = OrcAlphaMode::kBoth}), OrcOk);
  ASSERT_EQ(OrcApiDecodeSample(*decoder, sample, {.alphaMode = OrcAlphaMode::kBoth, .alphaPass = true}), OrcOk);
  const Bytes primary = Output(), alpha = Output({.alphaPass = true});
  ASSERT_EQ(alpha.size(), primary.size());
  EXPECT_TRUE(std::equal(alpha.end() - kSide * kSide / 2 - 16, alpha.end() - kSide * kSide / 2, auxiliary.end() - 17));

  const Bytes still = builder.Slice(H264Builder::Header(kSliceP, 1, 2), -1, H264Builder::Content::kSkipped);
  ASSERT_EQ(OrcApiDecodeSample(*decoder, JoinUnits({still}), {.alphaMode = OrcAlphaMode::kBoth}), OrcOk);
  EXPECT_EQ(Output(), primary);

  // What is lost of an alpha plane is grey.
  auxiliary.resize(auxiliary.size() / 2);
  const Bytes cut = JoinUnits({builder.Slice(H264Builder::Idr()), auxiliary});
  ASSERT_EQ(OrcApiDecodeSample(*decoder, cut, {.alphaMode = OrcAlphaMode::kBoth}), OrcOk);
  EXPECT_EQ(OrcApiDecodeSample(*decoder, cut, {.alphaMode = OrcAlphaMode::kBoth, .alphaPass = true}), OrcErrBadData);
  EXPECT_EQ(Output({.alphaPass = true}).at(kSide * kSide - 1), kGrey);
}

TEST_F(DecoderApi, AFrameRateTurnsOnTheCostModel) {
  Open({.threads = 2, .frameRate = 25});
  Decode(H264Builder::Idr());
  const Bytes still = builder.Slice(H264Builder::Header(kSliceP, 1, 2), -1, H264Builder::Content::kSkipped);
  ASSERT_EQ(OrcApiDecodeSample(*decoder, JoinUnits({still}), {}), OrcOk);
  const OrcPicStats& stats = decoder->driver.Stats();
  EXPECT_EQ(stats.vectors[static_cast<int>(OrcMotionGroup::kPSkip)][0], 4u);
  EXPECT_EQ(stats.sliceBits, 8 * still.size());
  EXPECT_EQ(decoder->driver.Bucket().capacity, 2 * 40000);

  // The model learns only whether a picture is IDR, so an I picture that is none leaves the last intra picture alone.
  Decode(H264Builder::Header(kSliceI, 2, 4));
  EXPECT_EQ(decoder->driver.Bucket().pictureCount, 3u);
  EXPECT_EQ(decoder->driver.Bucket().lastIntraCount, 0u);
}

TEST_F(DecoderApi, ProbingASampleChangesNothing) {
  Open();
  OrcSliceHeader header = H264Builder::Header(kSliceB, 1, 2);
  header.nal_ref_idc = 0;
  header.pic_parameter_set_id = builder.pps.pic_parameter_set_id = 1;
  const Bytes sample = JoinUnits({PpsUnit(builder.pps), builder.Slice(header)}, 0);
  OrcSampleSummary summary;
  for (const bool ppsSeenBefore : {false, true}) {
    ASSERT_EQ(OrcApiProbeFirstSlice(*decoder, sample, summary), OrcOk);
    EXPECT_TRUE(summary.isB && !summary.isReference && summary.sliceCount == 1);
    EXPECT_EQ(summary.skippable, ppsSeenBefore);
  }
  EXPECT_EQ(decoder->headers.store.OrcParseFindPps(1), nullptr);

  OrcSliceKind kind;
  ASSERT_EQ(OrcApiSplitSampleOnly(JoinUnits({builder.Slice(H264Builder::Idr())}), OrcNalFormat::kLength4, 4, kind),
            OrcOk);
  EXPECT_TRUE(kind.isIdr && kind.nalRefIdc == 1);
}

TEST(DitherTagRewrite, TakesTheNoiseTagOutAndPutsItBackBeforeTheIdrSlice) {
  const Bytes noise = UserDataUnit(kDitherNoiseUuid, 0x47), idr = {0x65, 0, 0, 1, 0x80};
  const Bytes sample = JoinUnits({noise, UserDataUnit(kDitherControlUuid, 3), idr, idr});
  OrcTagRewrite rewrite;
  ASSERT_EQ(OrcApiDitherTagRewrite(OrcTagRewriteMode::kRemove, sample, OrcNalFormat::kLength4, 1, rewrite), OrcOk);
  EXPECT_TRUE(rewrite.tag.present && rewrite.tag.Strength() == 7 && rewrite.idrSeen);
  EXPECT_EQ(rewrite.sample, JoinUnits({UserDataUnit(kDitherControlUuid, 3), idr, idr}));

  ASSERT_EQ(OrcApiDitherTagRewrite(OrcTagRewriteMode::kReplace, sample, OrcNalFormat::kLength4, 1, rewrite), OrcOk);
  EXPECT_EQ(rewrite.sample, JoinUnits({UserDataUnit(kDitherControlUuid, 0), noise, idr, idr}));

  const auto controlThenNoise = [&noise](uint8_t value) {
    Bytes unit = UserDataUnit(kDitherControlUuid, value);
    unit.insert(unit.end() - 1, noise.begin() + 1, noise.end() - 1);
    return JoinUnits({unit});
  };
  ASSERT_EQ(
      OrcApiDitherTagRewrite(OrcTagRewriteMode::kReplace, controlThenNoise(3), OrcNalFormat::kLength4, 1, rewrite),
      OrcOk);
  EXPECT_EQ(rewrite.sample, controlThenNoise(0));
}

}  // namespace
}  // namespace orcane
