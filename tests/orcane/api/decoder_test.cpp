// The parts of the decoder's interface that the plug-in does not use.

#include "orcane/api/decoder.h"

#include <gtest/gtest.h>

#include "orcane/api/decoder_handle.h"
#include "orcane/api/decoder_queries.h"
#include "orcane/api/dither_tag_rewrite.h"
#include "orcane/decoder/pictures/output_order.h"
#include "tests/support/h264_builder.h"

namespace orcane {
namespace {

using namespace kestrix::test;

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

TEST_F(DecoderApi, PicturesThatWaitComeOutByGopAndOrderCount) {
  builder.sps.num_ref_frames = 2;
  Open();
  uint32_t id = 0;
  for (const OrcSliceHeader& header : {H264Builder::Idr(), H264Builder::Header(kSliceP, 1, 4),
                                       H264Builder::Header(kSliceB, 2, 2), H264Builder::Idr()}) {
    ASSERT_EQ(Decode(header, {.sampleId = ++id}), OrcOk);
  }
  for (const uint32_t expected : {1, 3, 2, 4}) {
    ASSERT_EQ(OrcDpbNextOutput(decoder->driver.Store().Dpb(), false)->sampleId, expected);
    EXPECT_FALSE(Output().empty());
  }
  EXPECT_TRUE(Output().empty());

  const Bytes last = Output({.sampleId = 4});
  EXPECT_TRUE(OrcApiIsReferenceFrame(*decoder, 4));
  EXPECT_EQ(OrcApiReleaseFrame(*decoder, 2), OrcErrPictureNotFound);
  EXPECT_EQ(OrcApiReleaseFrame(*decoder, 4), OrcOk);
  EXPECT_EQ(Output(), last);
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
  OrcSliceHeader header = H264Builder::Header(kSliceP, 1, 2);
  header.nal_ref_idc = 0;
  const auto decode = [&](int disableIdc, std::optional<OrcQualityRequest> quality) {
    builder = H264Builder(2, 2);
    Open();
    Decode(H264Builder::Idr());
    Output();
    header.disable_deblocking_filter_idc = disableIdc;
    Decode(header, {.quality = quality});
    return Output();
  };
  const Bytes filtered = decode(0, {}), unfiltered = decode(1, {});
  ASSERT_NE(filtered, unfiltered);
  EXPECT_EQ(decode(0, OrcQualityRequest{.level = -100, .deblockAll = false}), unfiltered);
  EXPECT_EQ(decode(0, OrcQualityRequest{.level = 100, .deblockAll = false}), filtered);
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
  EXPECT_EQ(decoder->headers.store.FindPps(1), nullptr);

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
}

}  // namespace
}  // namespace orcane
