// The decoder as a client of a session sees it: properties, frame selection, formats and changes of format.

#include <gtest/gtest.h>

#include "codecs/h264/decoder.h"
#include "orcane/common/dither_tag.h"
#include "orcane/decoder/output/picture_writer.h"
#include "tests/codecs/h264/built_streams.h"
#include "tests/support/h264_session.h"
#include "tests/support/preference.h"
#include "tests/support/video_range.h"

namespace kestrix::test {
namespace {

using namespace orcane;

// Tests change `builder` first and then make a format or a session, because Format() reads the
// sets when it is called. The default of 4 x 2 macroblocks is 64 x 32 samples, or 64 x 64 once
// frame_mbs_only_flag is cleared.
class H264Decoder : public testing::Test {
 protected:
  Ref<ZDFormatDescriptionRef> Format() const {
    return MakeH264Format(builder.Record(), builder.Width(), builder.Height());
  }

  // The last frame of a session that gets these samples.
  DecodedFrame DecodeAll(const std::vector<std::vector<Bytes>>& samples, uint32_t pixelFormat = 0) const {
    // A new session for each call keeps references, tags and properties of one decode out of the
    // next, so two results can be compared. Statuses of frames before the last are not looked at.
    H264Session session(Format(), pixelFormat);
    DecodedFrame frame;
    for (const std::vector<Bytes>& units : samples) frame = session.Decode(JoinUnits(units));
    return frame;
  }

  // The range flag is part of the VUI and would not be written without
  // vui_parameters_present_flag.
  void MakeFullRange() { builder.sps.vui_parameters_present_flag = builder.sps.vui.video_full_range_flag = true; }

  H264Builder builder{4, 2};
};

// How far each byte of `changed` lies above that of `plain`: the least and the most, over every `step`th from `first`.
std::pair<int, int> Spread(const Bytes& changed, const Bytes& plain, size_t first, size_t end, size_t step = 1) {
  // The start values are the opposite extremes of a byte difference, so the first pair of bytes
  // replaces both. An empty range returns them as they are, which cannot pass for kUnchanged.
  std::pair<int, int> spread = {255, -255};
  for (size_t i = first; i < end; i += step) {
    // The first element is evaluated before the second, so at() has checked the index by the time
    // the plain subscripts use it.
    spread = {std::min(spread.first, changed.at(i) - plain.at(i)), std::max(spread.second, changed[i] - plain[i])};
  }
  return spread;
}

constexpr std::pair kUnchanged = {0, 0};

TEST_F(H264Decoder, PropertiesKeepWhatIsInRange) {
  H264Session session(Format());
  const BQStringRef delivery = kKXDecompressionPropertyKey_ReducedFrameDelivery;
  EXPECT_EQ(session.Set(delivery, 0.25), KXSuccess);
  EXPECT_EQ(session.Set(delivery, 1.5), KXErrorParameter);
  // A value of the wrong type is accepted without effect here, unlike a number out of range, which
  // is an error. In both cases 0.25 stays, while null brings back the default of 1.0.
  EXPECT_EQ(session.Set(delivery, "half"_bq), KXSuccess);
  EXPECT_EQ(ToNumber<double>(session.Copy(delivery)), 0.25);
  EXPECT_EQ(session.Set(delivery, nullptr), KXSuccess);
  EXPECT_EQ(ToNumber<double>(session.Copy(delivery)), 1.0);

  const BQStringRef only = kKXDecompressionPropertyKey_OnlyTheseFrames;
  EXPECT_EQ(session.Set(only, "IFrames"_bq), KXSuccess);
  EXPECT_EQ(session.Set(only, 2), KXErrorParameter);
  EXPECT_EQ(TextOf(session.Copy(only)), "IFrames");

  EXPECT_EQ(session.Set(kKXDecompressionPropertyKey_FieldMode, "DeinterlaceFields"_bq), KXSuccess);
  EXPECT_EQ(session.Set(kKXDecompressionPropertyKey_FieldMode, nullptr), KXErrorParameter);
  // The mode can be set but reads back as nothing, even after a successful Set.
  EXPECT_FALSE(session.Copy(kKXDecompressionPropertyKey_FieldMode));

  const BQStringRef tiers = kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers;
  EXPECT_EQ(session.Set(tiers, nullptr), KXErrorPropertyReadOnly);
  const Ref<BQTypeRef> list = session.Copy(tiers);
  ASSERT_EQ(ItemsOf(list).size(), 5u);
  EXPECT_EQ(GetNumber<double>(ItemsOf(list).back(), delivery), 0.5);
}

TEST_F(H264Decoder, AnyThreadCountDecodes) {
  const Bytes sample = JoinUnits({builder.Slice(H264Builder::Idr())});
  // Asked for 0 threads, the decoder chooses and reports its own number, which is 3 for this small
  // picture. Other values read back as they were given, even when they are negative or absurdly
  // large.
  for (const auto& [asked, reported] : {std::pair{0, 3}, {-5, -5}, {INT32_MAX, INT32_MAX}}) {
    H264Session session(Format());
    session.Set(kKXDecompressionPropertyKey_ThreadCount, asked);
    EXPECT_TRUE(session.Decode(sample).image);
    EXPECT_EQ(ToNumber<int32_t>(session.Copy(kKXDecompressionPropertyKey_ThreadCount)), reported);
  }
}

TEST_F(H264Decoder, ChoosesItsThreadCountByThePreferenceOrElseByTheSize) {
  const auto chosen = [this](int mbRows) {
    builder = H264Builder(120, mbRows);
    H264Session session(Format());
    // A sample with only a PPS shows no picture but is enough for the count to be settled, so no
    // large picture has to be built. The step from 3 to 4 threads lies between 120 x 68 = 8160 and
    // 120 x 69 = 8280 macroblocks.
    EXPECT_TRUE(session.Decode(JoinUnits({PpsUnit(builder.pps)})).Dropped());
    return ToNumber<int32_t>(session.Copy(kKXDecompressionPropertyKey_ThreadCount));
  };
  EXPECT_EQ(chosen(68), 3);
  EXPECT_EQ(chosen(69), 4);
  const ScopedPreference preference("KESTRIX_THREADCOUNTH264SWDECODER", "2");
  EXPECT_EQ(chosen(69), 2);
}

TEST_F(H264Decoder, ReportsTheRefreshedAndTheSkippedSlices) {
  H264Session session(Format());
  session.Decode(JoinUnits({builder.Slice(H264Builder::Idr())}));
  std::vector<Bytes> units;
  for (const OrcSliceType type : {kSliceP, kSliceI, kSliceP, kSliceI}) {
    OrcSliceHeader header = Header(type, 1, 2, kFrame, 1);
    header.first_mb_in_slice = 2 * static_cast<int>(units.size());
    units.push_back(builder.Slice(header, 2, kSkipped));
  }
  session.Decode(JoinUnits(units));
  const auto list = [&session](BQStringRef key) {
    const Ref<BQTypeRef> data = session.Copy(key);
    return Bytes(BytesOf(data).begin(), BytesOf(data).end());
  };
  EXPECT_EQ(list(kKXDecompressionPropertyKey_FirstMbInRefreshedSlices), (Bytes{2, 0, 6, 0}));
  EXPECT_EQ(list(kKXDecompressionPropertyKey_FirstMbInSkippedSlices), (Bytes{0, 0, 4, 0}));
}

TEST_F(H264Decoder, SelectsAndThinsFrames) {
  // K is a key frame, I a partial one, P depends on others, b does too and is droppable; - has no attachments.
  // n has a NotSync, and d depends on others with an IsDependedOnByOthers, that hold a number.
  const struct {
    std::string_view mode;
    double delivery;
    std::string_view frames;
    // One character for each sample: its kind if it gave an image, '.' if it was dropped, '!'
    // otherwise. Of the key frames in KPKKPK a delivery of 0.5 keeps the second and the fourth,
    // which gives ..K..K. Among NonDroppableFrames a b goes alone, as KPbPbI gives KP.P.I, but a d
    // takes the following P with it, as KdPKnP gives K..KnP.
    std::string_view decoded;
  } kCases[] = {
      {"AllFrames", 1.0, "KPbIPb", "KPbIPb"},
      {"NonDroppableFrames", 1.0, "KPbPbI", "KP.P.I"},
      {"IFrames", 1.0, "KPbIPK", "K..I.K"},
      {"KeyFrames", 1.0, "KPIP-K", "K...-K"},
      {"KeyFrames", 0.5, "KPKKPK", "..K..K"},
      {"AllFrames", 0.0, "KPK", "..."},
      {"AllFrames", 0.5, "KKbPPPbK", ".K.P...K"},
      {"AllFrames", 0.5, "KPPPPK", ".....K"},  // what depends on a thinned key frame goes with it
      {"AllFrames", 1.0, "KnPdK", "KnPdK"},
      {"KeyFrames", 1.0, "KnK", "K.K"},
      {"IFrames", 1.0, "KnIPK", "K.I.K"},
      {"NonDroppableFrames", 1.0, "KdPKnP", "K..KnP"},
  };
  // The samples share the bytes of one IDR picture, so the attachments alone decide what is
  // dropped, and no frame can fail for want of a reference.
  const Bytes bytes = JoinUnits({builder.Slice(H264Builder::Idr())});
  for (const auto& test : kCases) {
    H264Session session(Format());
    session.Set(kKXDecompressionPropertyKey_OnlyTheseFrames, MakeString(test.mode));
    session.Set(kKXDecompressionPropertyKey_ReducedFrameDelivery, test.delivery);
    std::string decoded;
    for (const char kind : test.frames) {
      const Ref<ZDSampleBufferRef> sample = MakeSampleOf(session.Format(), bytes);
      const BQMutableDictionaryRef attachments = MutableSampleAttachments(sample);
      if (kind != '-') Set(attachments, kZDSampleAttachmentKey_NotSync, kind != 'K');
      // This replaces the boolean that the line above has just stored for 'n', so it has to come
      // after it.
      if (kind == 'n') Set(attachments, kZDSampleAttachmentKey_NotSync, 1);
      if (kind == 'I') Set(attachments, kZDSampleAttachmentKey_PartialSync, true);
      if (kind == 'b') Set(attachments, kZDSampleAttachmentKey_IsDependedOnByOthers, false);
      if (kind == 'd') Set(attachments, kZDSampleAttachmentKey_IsDependedOnByOthers, 1);
      const DecodedFrame frame = session.Decode(sample);
      decoded += frame.image ? kind : frame.Dropped() ? '.' : '!';
    }
    EXPECT_EQ(decoded, test.decoded) << test.mode << " " << test.delivery;
  }
}

TEST_F(H264Decoder, AResetForgetsTheReferences) {
  builder.sps.num_ref_frames = 2;
  const Bytes first = builder.Slice(H264Builder::Idr());
  const Bytes second = builder.Slice(Header(kSliceI, 1, 2, kFrame, 1));
  OrcSliceHeader copyOfFirst = Header(kSliceP, 2, 4, kFrame, 1);
  // From frame number 2 the value 1 means a step back of 1 + 1, to picture 0. Without a reset the
  // skipped slice therefore repeats the first picture; after one only the second is left to
  // predict from.
  AddModifications(copyOfFirst, 0, {{kSubtractPicNum, 1}});
  for (const bool reset : {false, true}) {
    H264Session session(Format());
    const Bytes firstPixels = session.Decode(JoinUnits({first})).Pixels();
    const Ref<ZDSampleBufferRef> sample = MakeSampleOf(session.Format(), JoinUnits({second}));
    ZDSampleBufferSetAttachment(sample, kZDSampleBufferAttachmentKey_ResetDecoderBeforeDecoding, BooleanOf(reset));
    const Bytes secondPixels = session.Decode(sample).Pixels();
    EXPECT_EQ(session.Decode(JoinUnits({builder.Slice(copyOfFirst, -1, kSkipped)})).Pixels(),
              reset ? secondPixels : firstPixels);
  }
}

TEST_F(H264Decoder, AdoptsTheSetsAndTheLengthSizeOfANewDescription) {
  H264Session session(Format());
  const Bytes first = session.Decode(JoinUnits({builder.Slice(H264Builder::Idr())})).Pixels();

  // The flag adds a field to the slice header, so the slices below can be read correctly only with
  // the PPS of the new description.
  builder.pps.redundant_pic_cnt_present_flag = true;
  const auto changed = MakeH264Format(AvcRecord({SpsUnit(builder.sps)}, {PpsUnit(builder.pps)}, 1), 64, 32);
  OrcSliceHeader redundant = Header(kSliceP, 1, 2, kFrame, 1);
  const Bytes primary = builder.Slice(redundant, -1, kSkipped);
  redundant.redundant_pic_cnt = 1;
  // The redundant slice comes before the primary one and holds a single macroblock; it must
  // neither replace the primary slice nor end the picture. The last argument writes lengths of one
  // byte, matching the new record, which limits a unit to 255 bytes.
  const Bytes sample = JoinUnits({builder.Slice(redundant, 1, kSkipped), primary}, 1);
  EXPECT_EQ(session.Decode(MakeSampleOf(changed, sample)).Pixels(), first);

  const OrcSps accepted = builder.sps;
  builder.sps.level_idc = 31;
  EXPECT_FALSE(KXDecompressionSessionCanAcceptFormatDescription(session.Get(), Format()));
  // The level is put back, so that the next refusal is due to the range alone.
  builder.sps = accepted;
  MakeFullRange();
  EXPECT_FALSE(KXDecompressionSessionCanAcceptFormatDescription(session.Get(), Format()));
}

TEST_F(H264Decoder, LabelsFullRangeByTheDescriptionOrElseByTheStream) {
  const Bytes sample = JoinUnits({builder.Slice(H264Builder::Idr())});
  // The lambda reads the builder anew at each call, so the later MakeFullRange() reaches the
  // record. An extension of nullptr leaves the decision to the stream, while true or false
  // overrules it.
  const auto formatOf = [&](const Boxed& extension) {
    H264Session session(MakeH264Format(builder.Record(), 64, 32, extension));
    return WXPixelBufferGetPixelFormatType(session.Decode(sample).image);
  };
  EXPECT_EQ(formatOf(nullptr), kWXPixelFormat_420v);
  EXPECT_EQ(formatOf(true), kWXPixelFormat_420f);
  MakeFullRange();
  EXPECT_EQ(formatOf(nullptr), kWXPixelFormat_420f);
  EXPECT_EQ(formatOf(false), kWXPixelFormat_420v);
}

TEST_F(H264Decoder, AnnouncesAnAlphaFormatForAuxiliaryPictures) {
  builder.sps.aux_format_idc = 1;
  EXPECT_TRUE(
      BQEqual(h264::H264VideoDecoder_CreatePixelBufferAttributes({60, 32}, OrcDecPictureGeometry(builder.sps), true),
              MakePixelBufferAttributes({kWXPixelFormat_a2vy, kWXPixelFormat_2vuy}, {60, 32}, 4)));
}

TEST_F(H264Decoder, Packs2vuyWithTheChromaOfEachRowsOwnField) {
  builder.sps.frame_mbs_only_flag = false;
  const std::vector<Bytes> frame = {builder.Slice(H264Builder::Idr())};
  const std::vector<Bytes> fields = {builder.Slice(H264Builder::Idr(kTopField)),
                                     builder.Slice(Header(kSliceI, 0, 0, kBottomField, 1))};
  for (const bool interlaced : {false, true}) {
    const Bytes planar = DecodeAll({interlaced ? fields : frame}).Pixels();
    Bytes expected;
    for (int y = 0; y < 64; ++y) {
      // In a frame, luma rows 0 and 1 share chroma row 0. With fields, rows 0 and 2 belong to the
      // top field and take chroma row 0, rows 1 and 3 take row 1, and row 4 goes on with row 2.
      const int chromaRow = interlaced ? y / 4 * 2 + y % 2 : y / 2;
      for (int x = 0; x < 64; ++x) {
        // Chroma begins after 64 x 64 luma bytes, with Cb for even x and Cr for odd x, 32 x 32
        // bytes each. The two pushes thus give Cb Y Cr Y for every two columns.
        expected.push_back(planar.at(64 * 64 + x % 2 * 32 * 32 + 32 * chromaRow + x / 2));
        expected.push_back(planar.at(64 * y + x));
      }
    }
    EXPECT_EQ(DecodeAll({interlaced ? fields : frame}, kWXPixelFormat_2vuy).Pixels(), expected);
  }
}

TEST_F(H264Decoder, PacksFullRangeAsVideoRange) {
  const Bytes idr = builder.Slice(H264Builder::Idr());
  // Decoded before the stream declares full range, the samples are packed without conversion. They
  // are the input from which the expected bytes are computed below.
  const Bytes full = DecodeAll({{idr}}, kWXPixelFormat_2vuy).Pixels();
  MakeFullRange();
  const Bytes video = DecodeAll({{idr}}, kWXPixelFormat_2vuy).Pixels();
  ASSERT_EQ(video.size(), full.size());
  // The same picture as Cb Y Cr Y, row pair by row pair, each starting where the sum of the one before leads.
  constexpr int kRowBytes = 2 * 64;
  Bytes expected(full.size());
  uint32_t sum = 0;
  for (int pair = 0; 2 * kRowBytes * pair < std::ssize(full); ++pair) {
    // The word of the row pair repeats after 32 pairs, and the mask keeps the sum within the noise
    // table's positions. As each sum comes from the pair before, the pairs have to be taken in
    // order.
    const uint32_t place = (sum + orcane::kOrcRowPairWords[pair % 32]) & orcane::kDitherPositionMask;
    const uint8_t* upper = &full[2 * kRowBytes * pair];
    // Luma is at the odd bytes, Cb and Cr at bytes 0 and 2 of each group of four: for x = 3 the
    // chroma is at 4 * 1 + 2 = 6. Chroma is read from the upper row only, because both rows of a
    // pair in a frame carry the same.
    sum = VideoRangeRowPair([&](int row, int x) { return upper[kRowBytes * row + 2 * x + 1]; },
                            [&](int x) { return upper[4 * (x / 2) + 2 * (x % 2)]; }, kRowBytes / 4,
                            orcane::kOrcRoundingNoise.data(), place, &expected[2 * kRowBytes * pair], kRowBytes);
  }
  EXPECT_EQ(video, expected);
  EXPECT_NE(video, full);
}

TEST_F(H264Decoder, ASingleFieldIsDoubledUntilItsPartnerComes) {
  builder.sps.frame_mbs_only_flag = false;
  const Bytes bottom = builder.Slice(H264Builder::Idr(kBottomField));
  const Bytes top = builder.Slice(Header(kSliceP, 0, 1, kTopField, 1));
  const Bytes pair = DecodeAll({{bottom, top}}).Pixels();
  EXPECT_EQ(DecodeAll({{bottom}, {top}}).Pixels(), pair);

  Bytes doubled(pair.size());
  // Setting bit 64 turns an even luma row into the odd one below it and leaves odd rows alone; for
  // the chroma rows of 32 bytes that bit is 32. So the expected picture shows the bottom field's
  // rows twice.
  for (size_t i = 0; i < pair.size(); ++i) doubled[i] = pair[i | (i < 64 * 64 ? 64 : 32)];
  EXPECT_EQ(DecodeAll({{bottom}}).Pixels(), doubled);
}

TEST_F(H264Decoder, TheNoiseTagAddsGrainToLumaUntilTheNextIdrPicture) {
  const Bytes idr = builder.Slice(H264Builder::Idr());
  const Bytes still = builder.Slice(Header(kSliceP, 1, 2, kFrame, 1), -1, kSkipped);
  const Bytes tag = UserDataUnit(kDitherNoiseUuid, 8);
  const Bytes plain = DecodeAll({{idr}}).Pixels();
  const Bytes noisy = DecodeAll({{tag, idr}}).Pixels();
  const Bytes next = DecodeAll({{tag, idr}, {still}}).Pixels();
  // The still picture repeats its reference, so any difference between the two comes from grain
  // that changes with the frame.
  EXPECT_NE(next, noisy);
  for (const Bytes& frame : {noisy, next}) {
    // The second frame has no more noise than the first, so none has entered the reference.
    const auto [low, high] = Spread(frame, plain, 0, 64 * 32);
    EXPECT_TRUE(low >= -5 && low <= -3 && high >= 2 && high <= 4) << low << " " << high;
    EXPECT_EQ(Spread(frame, plain, 64 * 32, plain.size()), kUnchanged);
  }

  const Bytes packed = DecodeAll({{tag, idr}}, kWXPixelFormat_2vuy).Pixels();
  // The odd bytes of 2vuy are luma and have to carry the same grain as the planar output. The even
  // ones, compared next with a step of 2, are chroma and stay as they were.
  for (size_t i = 0; i < 64 * 32; ++i) ASSERT_EQ(packed.at(2 * i + 1), noisy[i]);
  EXPECT_EQ(Spread(packed, DecodeAll({{idr}}, kWXPixelFormat_2vuy).Pixels(), 0, packed.size(), 2), kUnchanged);

  EXPECT_EQ(DecodeAll({{tag, idr}, {idr}}).Pixels(), plain);
  // A tag on a picture that is not IDR adds nothing, and a strength of 13 in the next line is
  // refused.
  EXPECT_EQ(DecodeAll({{idr}, {tag, still}}).Pixels(), plain);
  EXPECT_EQ(DecodeAll({{UserDataUnit(kDitherNoiseUuid, 13), idr}}).status, OrcErrFormat);
}

TEST_F(H264Decoder, TheControlTagDithersAndDeblocksOnlyWhatIsShown) {
  // The checks below pin down the values: 0 changes nothing, 1 deblocks and dithers, 2 only
  // deblocks, 3 only dithers. Dithering shows as a difference of at most 1, deblocking as a larger
  // one.
  const auto tag = [](uint8_t value) { return UserDataUnit(kDitherControlUuid, value); };
  builder.sps.frame_mbs_only_flag = false;
  for (const bool fields : {false, true}) {
    SCOPED_TRACE(fields ? "fields" : "frames");
    const auto picture = [&](int frameNum, H264Builder::Content content) {
      std::vector<Bytes> units;
      for (const OrcStructure part : fields ? std::vector{kTopField, kBottomField} : std::vector{kFrame}) {
        OrcSliceHeader header = Header(kSliceP, frameNum, 2 * frameNum, part, 1);
        // With the loop filter off, the block edges of the random content survive for the
        // deblocking on output to work on.
        header.disable_deblocking_filter_idc = 1;
        units.push_back(builder.Slice(header, -1, content));
      }
      return units;
    };
    const auto tagged = [&](uint8_t value, std::vector<Bytes> units) {
      units.insert(units.begin(), tag(value));
      return units;
    };
    builder.sps.num_ref_frames = 2;
    const std::vector<Bytes> idr = {builder.Slice(H264Builder::Idr())};
    const std::vector<Bytes> blocky = picture(1, H264Builder::Content::kRandom), still = picture(2, kSkipped);
    const Bytes plain = DecodeAll({idr, blocky}).Pixels();
    const Bytes deblocked = DecodeAll({idr, tagged(2, blocky)}).Pixels();

    EXPECT_EQ(DecodeAll({idr, tagged(0, blocky)}).Pixels(), plain);
    EXPECT_EQ(Spread(DecodeAll({idr, tagged(3, blocky)}).Pixels(), plain, 0, plain.size()), std::pair(-1, 1));
    EXPECT_EQ(Spread(DecodeAll({idr, tagged(1, blocky)}).Pixels(), deblocked, 0, plain.size()), std::pair(-1, 1));
    const auto [low, high] = Spread(deblocked, plain, 0, plain.size());
    EXPECT_TRUE(low < -1 && low > -40 && high > 1 && high < 40) << low << " " << high;
    // The untagged picture after it copies its reference and matches the plain one, so the
    // deblocked and dithered samples were shown but not kept for prediction.
    EXPECT_EQ(DecodeAll({idr, tagged(1, blocky), still}).Pixels(), plain);

    // I_PCM macroblocks have QP 0, which is below the threshold of deblocking on output.
    EXPECT_EQ(DecodeAll({tagged(2, idr)}).Pixels(), DecodeAll({idr}).Pixels());
  }
}

// `pixels` of a picture of `width` x `height` as DecodedFrame::Pixels() gives them: the part of `columns` x `rows`
// from (left, top).
Bytes Window(const Bytes& pixels, bool packed, int width, int height, int left, int top, int columns, int rows) {
  Bytes window;
  // `plane` is the offset of a plane, `stride` its bytes per row, and x and `bytes` count bytes.
  // For a planar picture of 64 x 32, Cb begins at 2048 and Cr at 2048 + 512.
  const auto cut = [&](size_t plane, int stride, int x, int y, int bytes, int lines) {
    for (int line = 0; line < lines; ++line) {
      const auto from = pixels.begin() + static_cast<ptrdiff_t>(plane) + stride * (y + line) + x;
      window.insert(window.end(), from, from + bytes);
    }
  };
  if (packed) {
    // Two columns share one group of Cb Y Cr Y, so `left` has to be even, or the window would
    // begin with Cr.
    cut(0, 2 * width, 2 * left, top, 2 * columns, rows);
  } else {
    cut(0, width, left, top, columns, rows);
    for (const int plane : {0, 1}) {
      cut(width * height + plane * width * height / 4, width / 2, left / 2, top / 2, columns / 2, rows / 2);
    }
  }
  return window;
}

// The same slices under an SPS that crops on every side, against the window of the whole pictures.
class H264CropWindow : public H264Decoder {
 protected:
  static constexpr int kLeft = 6, kRight = 2, kBottomUnits = 1;

  // A 64 x 32 frame is left with 56 x 28 samples from (6, 2). Where there are fields, the same
  // offsets count 4 rows each, so the window of a 64 x 64 picture begins at row 4 and has 56 rows.
  // With `toTheRight` false it reaches the right and bottom edges of the coded picture.
  void Crop(bool toTheRight = true) {
    builder.sps.frame_cropping_flag = true;
    builder.sps.frame_crop_left_offset = kLeft / 2;
    builder.sps.frame_crop_right_offset = toTheRight ? kRight / 2 : 0;
    builder.sps.frame_crop_top_offset = 1;
    builder.sps.frame_crop_bottom_offset = toTheRight ? kBottomUnits : 0;
  }

  // H.264 7.4.2.1.1: a crop unit is 2 x 2 samples of a frame, 2 x 4 where there are fields.
  OrcPicGeometry Geometry() const { return OrcDecPictureGeometry(builder.sps); }

  // With a description of the window's size, unless the test gives another.
  Bytes Decode(const std::vector<std::vector<Bytes>>& samples, uint32_t pixelFormat, int threads = 1,
               std::optional<ZDVideoDimensions> described = std::nullopt) const {
    const ZDVideoDimensions size =
        described.value_or(ZDVideoDimensions{Geometry().VisibleWidth(), Geometry().VisibleHeight()});
    H264Session session(MakeH264Format(builder.Record(), size.width, size.height), pixelFormat);
    session.Set(kKXDecompressionPropertyKey_ThreadCount, threads);
    DecodedFrame frame;
    for (const std::vector<Bytes>& units : samples) frame = session.Decode(JoinUnits(units));
    return frame.Pixels();
  }

  // The geometry is read now, so Crop() has to come before this call, while `whole` has to be
  // decoded before Crop().
  Bytes WindowOf(const Bytes& whole, bool packed) const {
    const OrcPicGeometry window = Geometry();
    return Window(whole, packed, window.codedWidth, window.codedHeight, window.cropLeft, window.cropTop,
                  window.VisibleWidth(), window.VisibleHeight());
  }
};

TEST_F(H264CropWindow, EveryKindOfPictureShowsTheWindow) {
  enum Kind { kFrames, kFieldPairs, kMbaffFrames, kLoneField, kConcealed };
  for (const Kind kind : {kFrames, kFieldPairs, kMbaffFrames, kLoneField, kConcealed}) {
    SCOPED_TRACE(kind);
    // A new builder removes the cropping that the previous kind has left behind.
    builder = H264Builder{4, 2};
    builder.sps.frame_mbs_only_flag = kind == kFrames || kind == kConcealed;
    builder.sps.mb_adaptive_frame_field_flag = kind == kMbaffFrames;
    builder.sps.num_ref_frames = 2;
    std::vector<std::vector<Bytes>> samples;
    if (kind == kFieldPairs || kind == kLoneField) {
      samples.push_back({builder.Slice(H264Builder::Idr(kBottomField))});
      if (kind == kFieldPairs) {
        samples.back().push_back(builder.Slice(Header(kSliceP, 0, 0, kTopField, 1)));
        samples.push_back({builder.Slice(Header(kSliceP, 1, 4, kTopField, 2)),
                           builder.Slice(Header(kSliceP, 1, 5, kBottomField, 3))});
      }
    } else {
      // A picture of which only the first macroblocks come is concealed.
      samples = {{builder.Slice(H264Builder::Idr())},
                 {builder.Slice(Header(kSliceP, 1, 2, kFrame, 1), kind == kConcealed ? 3 : -1)}};
    }
    const Bytes planar = Decode(samples, kWXPixelFormat_420v), packed = Decode(samples, kWXPixelFormat_2vuy);
    // Confirms that the reference really is the whole picture, 3072 bytes for 32 rows or 6144 for
    // 64, before a window is cut out of it.
    ASSERT_EQ(planar.size(), 3 * 64 * Geometry().codedHeight / 2);
    Crop();
    // The reference was decoded with one thread, so dividing the output among several must not
    // show in the pixels either.
    for (const int threads : {1, 3, 8}) {
      EXPECT_EQ(Decode(samples, kWXPixelFormat_420v, threads), WindowOf(planar, false)) << threads << " threads";
      EXPECT_EQ(Decode(samples, kWXPixelFormat_2vuy, threads), WindowOf(packed, true)) << threads << " threads";
    }
  }
}

// As the description of a stream that is declared uncropped asks, and as it was before the window moved.
TEST_F(H264CropWindow, ADescriptionOfTheCodedSizeShowsTheWholePicture) {
  const std::vector<std::vector<Bytes>> idr = {{builder.Slice(H264Builder::Idr())}};
  const Bytes whole = Decode(idr, kWXPixelFormat_420v);
  Crop();
  // The description decides here: with the coded size of 64 x 32 the offsets in the SPS are not
  // applied, whereas the default, the window's own size, applies them.
  EXPECT_EQ(Decode(idr, kWXPixelFormat_420v, 1, ZDVideoDimensions{builder.Width(), builder.Height()}), whole);
  EXPECT_NE(Decode(idr, kWXPixelFormat_420v), whole);
}

TEST_F(H264CropWindow, TheRangeOfTheWindowIsConverted) {
  const std::vector<std::vector<Bytes>> idr = {{builder.Slice(H264Builder::Idr())}};
  Crop(false);
  const Bytes full = Decode(idr, kWXPixelFormat_2vuy);
  MakeFullRange();
  const Bytes video = Decode(idr, kWXPixelFormat_2vuy);
  // Row pairs as in PacksFullRangeAsVideoRange, each taking the word of its place in the picture, the right edge of
  // the window being that of the coded picture.
  const int rowBytes = 2 * Geometry().VisibleWidth(), firstPair = Geometry().cropTop / 2;
  ASSERT_EQ(video.size(), full.size());
  Bytes expected(full.size());
  uint32_t sum = 0;
  for (int pair = 0; 2 * rowBytes * pair < std::ssize(full); ++pair) {
    // The window begins at row 2, so its first pair takes word 1 and not word 0. The running sum,
    // on the other hand, starts at 0 with the window.
    const uint32_t place = (sum + kOrcRowPairWords[(firstPair + pair) % 32]) & kDitherPositionMask;
    const uint8_t* upper = &full[2 * rowBytes * pair];
    sum = VideoRangeRowPair([&](int row, int x) { return upper[rowBytes * row + 2 * x + 1]; },
                            [&](int x) { return upper[4 * (x / 2) + 2 * (x % 2)]; }, rowBytes / 4,
                            kOrcRoundingNoise.data(), place, &expected[2 * rowBytes * pair], rowBytes);
  }
  EXPECT_EQ(video, expected);
}

TEST_F(H264CropWindow, TheTagsTreatTheWindow) {
  const auto tagged = [](const Bytes& tag, const Bytes& slice) { return std::vector{tag, slice}; };
  const Bytes idr = builder.Slice(H264Builder::Idr());
  OrcSliceHeader unfiltered = Header(kSliceP, 1, 2, kFrame, 1);
  unfiltered.disable_deblocking_filter_idc = 1;
  const Bytes blocky = builder.Slice(unfiltered);
  const Bytes deblockTag = UserDataUnit(kDitherControlUuid, 2), ditherTag = UserDataUnit(kDitherControlUuid, 3);
  const Bytes noiseTag = UserDataUnit(kDitherNoiseUuid, 8);
  // Decoded before Crop(), so that the deblocked window can be compared with a cut from the
  // deblocked whole. The slices serve both decodes, because cropping is in the SPS and not in
  // their headers.
  const Bytes deblocked = Decode({{idr}, tagged(deblockTag, blocky)}, kWXPixelFormat_420v);

  Crop();
  const Bytes plain = Decode({{idr}, {blocky}}, kWXPixelFormat_420v);
  EXPECT_EQ(Decode({{idr}, tagged(deblockTag, blocky)}, kWXPixelFormat_420v), WindowOf(deblocked, false));
  EXPECT_EQ(Spread(Decode({{idr}, tagged(ditherTag, blocky)}, kWXPixelFormat_420v), plain, 0, plain.size()),
            std::pair(-1, 1));
  const Bytes noisy = Decode({tagged(noiseTag, idr)}, kWXPixelFormat_420v),
              still = Decode({{idr}}, kWXPixelFormat_420v);
  const size_t lumaSize = Geometry().VisibleWidth() * Geometry().VisibleHeight();
  // Grain is expected in the luma alone, the first 56 x 28 bytes of the window; the chroma after
  // them has to be unchanged.
  const auto [low, high] = Spread(noisy, still, 0, lumaSize);
  EXPECT_TRUE(low >= -5 && low <= -3 && high >= 2 && high <= 4) << low << " " << high;
  EXPECT_EQ(Spread(noisy, still, lumaSize, still.size()), kUnchanged);
}

}  // namespace
}  // namespace kestrix::test
