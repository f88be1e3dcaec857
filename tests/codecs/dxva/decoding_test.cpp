// Accepted streams: the device audits every submission, and its pictures equal the software decoder's.

#include "tests/codecs/dxva/hardware_test.h"

namespace kestrix::test {
namespace {

using namespace orcane;
using Modes = DeviceOptions::Modes;

// A few rows with random references and motion, and the rest skipped.
Bytes InterPicture(H264Builder& builder, OrcSliceHeader header) {
  // The first slice has to be built before first_mb_in_slice moves on to 80, where the skipped
  // slice takes over and runs to the end of the picture. The header is a copy, so the caller's
  // keeps its start.
  const Bytes first = builder.Slice(header, 80);
  header.first_mb_in_slice = 80;
  return JoinUnits({first, builder.Slice(header, -1, H264Builder::Content::kSkipped)});
}

// A script of reference marking in which each picture depends on what the ones before it left
// marked. The number of active references given to each is the number of pictures still available
// then, except where a comment says otherwise.
Stream LongTermStream() {
  H264Builder builder = VgaBuilder();
  builder.sps.num_ref_frames = 4;
  // Puts delta_pic_order_cnt_bottom into the slice headers, without which the two fields of a
  // picture could not be given different counts.
  builder.pps.bottom_field_pic_order_in_frame_present_flag = true;
  OrcSliceHeader idr = H264Builder::Idr();
  // Makes the IDR picture long-term with index 0, so it does not slide out of the window as a
  // short-term one would.
  idr.marking.long_term_reference_flag = true;
  Stream stream{.record = builder.Record(), .samples = {JoinUnits({builder.Slice(idr)})}};

  const auto add = [&](OrcSliceType type, int frameNum, int poc, int activeRefs,
                       std::initializer_list<OrcMarkingOperation> marking,
                       std::initializer_list<OrcListModification> modifications = {}) {
    OrcSliceHeader header = H264Builder::Header(type, frameNum, poc, kFrame, activeRefs);
    // P pictures become references and B pictures do not, which is why the P after the first B has
    // frame_num 4 again.
    header.nal_ref_idc = type == kSliceP;
    // The bottom field comes one after the top in odd frames and one before it in even ones: frame
    // 3 has counts 16 and 17, frame 2 has 8 and 7.
    header.delta_pic_order_cnt_bottom = frameNum % 2 ? 1 : -1;
    AddMarking(header, marking);
    AddModifications(header, 0, modifications);
    stream.samples.push_back(InterPicture(builder, header));
  };
  // Raises the limit to the indices 0 to 2. After a long-term IDR only index 0 is allowed, so the
  // next two pictures could not assign 1 and 2 without this.
  add(kSliceP, 1, 4, 1,
      {{.memory_management_control_operation = kMmcoTrimLongTerm, .max_long_term_frame_idx_plus1 = 3}});
  // A difference is coded less one, so 0 names picture 2 - 1 = 1, which becomes long-term with
  // index 1.
  add(kSliceP, 2, 8, 2, {{kMmcoShortToLongTerm, 0, 0, 1}});
  // The list is reordered to begin with long-term picture 1 and then picture 3 - 1 = 2. Afterwards
  // this picture marks itself long-term with index 2.
  add(kSliceP, 3, 16, 3, {{kMmcoCurrentToLongTerm, 0, 0, 2}}, {{kLongTermPicNum, 1}, {kSubtractPicNum, 0}});
  add(kSliceB, 4, 12, 4, {});
  // Operation 2 names the picture that operation 3 has just made long-term.
  add(kSliceP, 4, 20, 4, {{kMmcoShortToLongTerm, 1, 0, 2}, {kMmcoUnmarkLongTerm, 0, 2}});
  // Only index 0 survives the trim, and short-term picture 5 - 1 = 4 is unmarked. With this
  // picture added, two references remain for the next one.
  add(kSliceP, 5, 24, 3, {{kMmcoTrimLongTerm, 0, 0, 0, 1}, {kMmcoUnmarkShortTerm, 0}});
  // The reset drops all references and makes this picture count as frame 0, so the next one has
  // frame_num 1 and a single reference.
  add(kSliceP, 6, 150, 2, {{kMmcoReset}});
  add(kSliceP, 1, 4, 1, {});
  // Four entries made of two pictures.
  add(kSliceP, 2, 8, 4, {}, {{kSubtractPicNum, 0}, {kSubtractPicNum, 15}, {kSubtractPicNum, 0}, {kAddPicNum, 0}});
  // All references lie in the past, so list 1 is swapped, although only one entry of it is used.
  add(kSliceB, 3, 12, 1, {});

  // An I slice does not make an intra picture.
  OrcSliceHeader inter = H264Builder::Header(kSliceP, 3, 16);
  inter.first_mb_in_slice = 2;
  stream.samples.push_back(JoinUnits({builder.Slice(H264Builder::Header(kSliceI, 3, 16), 2),
                                      builder.Slice(inter, -1, H264Builder::Content::kSkipped)}));
  return stream;
}

// Order counts follow from frame_num here, so the headers pass 0 for them. A cycle adds 6 + 10 + 8
// = 24: frame 4 starts the second cycle and gets 24 + 6 = 30 for its top field and 31 for its
// bottom field.
H264Builder OrderCountCycleBuilder() {
  H264Builder builder = VgaBuilder();
  builder.sps.num_ref_frames = 3;
  builder.sps.pic_order_cnt_type = 1;
  builder.sps.offset_for_non_ref_pic = -3;
  builder.sps.offset_for_top_to_bottom_field = 1;
  builder.sps.num_ref_frames_in_pic_order_cnt_cycle = 3;
  builder.sps.offset_for_ref_frame = {6, 10, 8};
  return builder;
}

// The sliding window, across a wrap of frame_num.
Stream OrderCountCycleStream() {
  H264Builder builder = OrderCountCycleBuilder();
  Stream stream{.record = builder.Record(), .samples = {JoinUnits({builder.Slice(H264Builder::Idr())})}};
  for (int n = 1; n < 19; ++n) {
    // frame_num wraps at 16, so n = 16, 17 and 18 are coded as 0, 1 and 2. Early pictures have
    // fewer than three predecessors to refer to.
    stream.samples.push_back(InterPicture(builder, H264Builder::Header(kSliceP, n % 16, 0, kFrame, std::min(n, 3))));
    if (n % 5 != 0) continue;
    // It shares its frame_num with the next P picture, since only references advance the number.
    // After n = 5 its count is 40 - 3 = 37, before the 40 of the P picture already decoded, so it
    // has references on both sides.
    OrcSliceHeader disposable = H264Builder::Header(kSliceB, (n + 1) % 16, 0, kFrame, 3);
    disposable.nal_ref_idc = 0;
    stream.samples.push_back(InterPicture(builder, disposable));
  }
  return stream;
}

// The card decodes the whole coded picture, and the window is cut from it at its corner (H.264 7.4.2.1.1).
Stream CroppedStream() {
  // The coded picture is 656x496. Offsets count in units of two luma samples, so 16 columns and 16
  // rows go and 640x480 remain, starting at column 10 and row 6. Unequal sides show up a window
  // taken from the wrong place.
  H264Builder builder(41, 31);
  builder.sps.frame_cropping_flag = true;
  builder.sps.frame_crop_left_offset = 5;
  builder.sps.frame_crop_right_offset = 3;
  builder.sps.frame_crop_top_offset = 3;
  builder.sps.frame_crop_bottom_offset = 5;
  Stream stream{.record = builder.Record(), .samples = {JoinUnits({builder.Slice(H264Builder::Idr())})}};
  stream.samples.push_back(InterPicture(builder, H264Builder::Header(kSliceP, 1, 2)));
  return stream;
}

class AcceptedStream : public testing::TestWithParam<std::string> {
 protected:
  static Stream Load() {
    if (GetParam() == "long_term") return LongTermStream();
    if (GetParam() == "cropped") return CroppedStream();
    return GetParam() == "order_count_cycle" ? OrderCountCycleStream() : ReadStream(GetParam());
  }
};

TEST_P(AcceptedStream, GivesTheSoftwareDecodersPictures) {
  const Stream stream = Load();
  std::vector<Bytes> expected;
  H264Session software(stream.Format(), kWXPixelFormat_420v);
  for (const Bytes& sample : stream.samples) expected.push_back(VisibleBytes(software.Decode(sample).image));

  // Each device is a copy, because the record to audit against is filled in below.
  for (DeviceOptions options : {DeviceOptions{.vendor = 0x10de}, DeviceOptions{.vendor = 0x1002, .sliceFormats = {1}},
                                DeviceOptions{.vendor = 0x8086, .modes = Modes::kOnlyAlternate, .sliceFormats = {1}}}) {
    SCOPED_TRACE(options.vendor);
    options.record = stream.record;
    CheckedDevice device(options);
    HardwareSession session(stream, device);
    ASSERT_TRUE(UsesHardware(session));
    // Of several usable formats, the last one listed is expected.
    EXPECT_EQ(device.Log().sliceFormat, options.sliceFormats.back());
    for (size_t n = 0; n < stream.samples.size(); ++n) {
      const DecodedOutput frame = session.Frame(stream.samples[n]);
      ASSERT_EQ(frame.status, KXSuccess) << "frame " << n;
      const ShownPicture& shown = SoftwareDevice::Shown(frame.image);
      // Two empty pictures would compare equal, hence the first condition. A wrong picture ends
      // the test, as later ones may be predicted from it.
      ASSERT_TRUE(!shown.pixels.empty() && shown.pixels == expected[n]) << "frame " << n;
      // The matrix must be 0 for vendor 0x1002 and for neither of the others.
      EXPECT_EQ(shown.matrix == 0, options.vendor == 0x1002);
    }
    // Each frame is released before the next is decoded, so one texture serves the whole stream.
    EXPECT_EQ(device.Log().texturesCreated, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Dxva, AcceptedStream,
                         testing::Values("baseline_slices", "main_temporal", "high_pyramid_hrd", "long_term",
                                         "order_count_cycle", "cropped"),
                         [](const auto& test) { return test.param; });

// Every test of decoding relies on the audit, so it must notice a wrong value in any picture.
TEST(DxvaAudit, NoticesWhatDiffersFromTheStream) {
  const Stream stream = LongTermStream();
  struct Case {
    const char* record;
    size_t picture;
    void (*tamper)(Submission& submission);
  };
  // Pictures from 1 on have two slices, so slices[1] exists wherever it is changed.
  const Case cases[] = {
      {"the picture parameters", 1, [](Submission& s) { s.picture.pic_init_qp_minus26 += 3; }},
      {"the picture parameters", 5, [](Submission& s) { s.picture.MinLumaBipredSize8x8Flag = 1; }},
      {"the picture parameters", 3, [](Submission& s) { s.picture.FieldOrderCntList[15][1] = 8; }},
      {"the picture parameters", 6, [](Submission& s) { s.picture.slice_group_change_rate_minus1 = 1; }},
      {"the inverse-quantisation matrix", 7, [](Submission& s) { s.matrix.bScalingLists8x8[1][63] = 17; }},
      {"the slice control", 4, [](Submission& s) { s.slices[1].Weights[1][0][0][0] = 1; }},
      {"the slice control", 2, [](Submission& s) { s.slices[0].chroma_log2_weight_denom = 5; }},
      {"the slice control", 9, [](Submission& s) { s.slices[1].redundant_pic_cnt = 1; }},
      {"the slice control", 8, [](Submission& s) { s.slices[0].slice_qs_delta = -1; }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(&test - cases);
    const auto tamper = [&](size_t picture, Submission& submission) {
      // Pictures before the chosen one go through untouched and must succeed, which shows that the
      // complaint comes from the change alone.
      if (picture >= test.picture) test.tamper(submission);
    };
    // A plain SoftwareDevice, since a CheckedDevice would fail the test for the very complaint
    // that is wanted.
    SoftwareDevice device({.sliceFormats = {1}, .record = stream.record, .tamper = tamper});
    HardwareSession session(stream, device);
    for (size_t n = 0; n < test.picture; ++n) ASSERT_EQ(session.Frame(stream.samples[n]).status, KXSuccess);
    EXPECT_EQ(session.Frame(stream.samples[test.picture]).status, KXErrorVideoDecoderMalfunction);
    ASSERT_EQ(device.Log().complaints.size(), 1u);
    EXPECT_EQ(device.Log().complaints[0].find(std::string("Execute: ") + test.record), 0u);
  }

  // The counts of pic_order_cnt_type 1 are not in the picture parameters, and the stream's own SPS gives them.
  const Stream cycle = OrderCountCycleStream();
  H264Builder otherCycle = OrderCountCycleBuilder();
  // The IDR picture has count 0 under both parameter sets and passes. The next one has 6 in the
  // stream but 4 by the device's record.
  otherCycle.sps.offset_for_ref_frame[0] = 4;
  SoftwareDevice device({.record = otherCycle.Record()});
  HardwareSession session(cycle, device);
  EXPECT_EQ(session.Frame(cycle.samples[0]).status, KXSuccess);
  EXPECT_EQ(session.Frame(cycle.samples[1]).status, KXErrorVideoDecoderMalfunction);
  EXPECT_EQ(device.Log().complaints.size(), 1u);
}

TEST(DxvaDecoding, TakesTheSurfaceThatHasRestedLongest) {
  const Stream stream = ReadStream("baseline_slices");
  CheckedDevice device({.decodes = false});
  HardwareSession session(stream, device);
  for (int n = 0; n < 9; ++n) session.Frame(stream.samples[n]);
  EXPECT_EQ(device.Log().decodingSurfaces, 3 + 3);
  // Six surfaces are used in turn, and the seventh picture returns to surface 0, the one left
  // alone for longest.
  EXPECT_EQ(device.Log().targets, (std::vector{0, 1, 2, 3, 4, 5, 0, 1, 2}));
}

TEST(DxvaDecoding, WaitsForThePictureBeforeWhenAsynchronous) {
  const Stream stream = ReadStream("baseline_slices");
  CheckedDevice device({.decodes = false});
  HardwareSession session(stream, device);
  for (int n = 0; n < 4; ++n) {
    session.Frame(stream.samples[n], KXDecodeFlagAsynchronous);
    // Picture n has waited for the n pictures before it but not for itself. The synchronous fifth
    // waits for the fourth and for itself, which takes the number from 3 to 5.
    EXPECT_EQ(device.Log().picturesWaitedFor, n);
  }
  session.Frame(stream.samples[4]);
  EXPECT_EQ(device.Log().picturesWaitedFor, 5);
}

TEST(DxvaDecoding, TakesTheMatrixFromTheDescriptionAndElseFromTheStream) {
  constexpr int kBt709 = 1, kBt601 = 2;
  // Each stream comes once without a described matrix and once with one that contradicts what the
  // stream alone leads to.
  const std::tuple<const char*, BQStringRef, int> cases[] = {
      {"main_temporal", nullptr, kBt709},
      {"main_temporal", kWXImageBufferYCbCrMatrix_ITU_R_601_4, kBt601},
      {"baseline_slices", nullptr, kBt601},
      {"baseline_slices", kWXImageBufferYCbCrMatrix_ITU_R_709_2, kBt709},
  };
  for (const auto& [name, described, expected] : cases) {
    const Stream stream = ReadStream(name);
    const Ref<BQMutableDictionaryRef> extensions = AtomExtensions("avcC"_bq, stream.record);
    Set(extensions, kWXImageBufferYCbCrMatrixKey, described);
    CheckedDevice device({.decodes = false});
    HardwareSession session(MakeFormat(kKXCodecType_H264, stream.size, extensions), device.Attributes());
    EXPECT_EQ(SoftwareDevice::Shown(session.Frame(stream.samples[0]).image).matrix, expected) << name;
  }
}

}  // namespace
}  // namespace kestrix::test
