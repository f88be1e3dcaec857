// What the hardware decoder leaves to software, and how it gets over failures.

#include <set>

#include "tests/codecs/dxva/hardware_test.h"

namespace kestrix::test {
namespace {

using namespace orcane;

// A fallback has to be complete: the session exists, does not report hardware, and gives an
// ordinary pixel buffer instead of a Direct3D texture. The assertion leaves only this function, so
// the caller's loop goes on.
void ExpectFallBack(HardwareSession& session, const Bytes& sample) {
  ASSERT_EQ(session.creationStatus, KXSuccess);
  EXPECT_FALSE(UsesHardware(session));
  EXPECT_EQ(BQGetTypeID(session.Frame(sample).image), WXPixelBufferGetTypeID());
}

// The temporary session is destroyed before the device, whose destructor then checks that nothing
// is still held. False does not tell whether software has taken over; ExpectFallBack is for that.
bool IsAccepted(const Bytes& record) {
  CheckedDevice device;
  return UsesHardware(HardwareSession(Stream{record}, device));
}

struct Change {
  const char* name;
  void (*apply)(OrcSps& sps, OrcPps& pps);
};

H264Builder Changed(const Change& change) {
  H264Builder builder = VgaBuilder();
  // Both flags are set before the change, because crop offsets and VUI fields are written to the
  // SPS only under them. Otherwise a change to one of these would never reach the record.
  builder.sps.frame_cropping_flag = builder.sps.vui_parameters_present_flag = true;
  change.apply(builder.sps, builder.pps);
  return builder;
}

TEST(DxvaRefusal, StreamsFallBack) {
  const Change changes[] = {
      {"extended profile", [](OrcSps& sps, OrcPps&) { sps.profile_idc = kProfileExtended; }},
      {"level 5", [](OrcSps& sps, OrcPps&) { sps.level_idc = 50; }},
      {"six references", [](OrcSps& sps, OrcPps&) { sps.num_ref_frames = 6; }},
      {"gaps", [](OrcSps& sps, OrcPps&) { sps.gaps_in_frame_num_value_allowed_flag = true; }},
      {"interlaced", [](OrcSps& sps, OrcPps&) { sps.frame_mbs_only_flag = false; }},
      {"full range", [](OrcSps& sps, OrcPps&) { sps.vui.video_full_range_flag = true; }},
      {"monochrome", [](OrcSps& sps, OrcPps&) { sps.profile_idc = kProfileHigh, sps.chroma_format_idc = 0; }},
      {"cropped below 640x480", [](OrcSps& sps, OrcPps&) { sps.frame_crop_bottom_offset = 1; }},
      {"weights", [](OrcSps&, OrcPps& pps) { pps.weighted_pred_flag = true; }},
      {"implicit weights", [](OrcSps&, OrcPps& pps) { pps.weighted_bipred_idc = 2; }},
      {"redundant pictures", [](OrcSps&, OrcPps& pps) { pps.redundant_pic_cnt_present_flag = true; }},
  };
  // One device serves all the cases, so its count of calls at the end covers every one of them.
  CheckedDevice device;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    H264Builder builder = Changed(change);
    HardwareSession session(Stream{builder.Record()}, device);
    // Software needs only a slice of two macroblocks to give an image.
    ExpectFallBack(session, JoinUnits({builder.Slice(H264Builder::Idr(), 2)}));
  }

  H264Builder builder = VgaBuilder();
  const Bytes sps = SpsUnit(builder.sps), pps = PpsUnit(builder.pps), slice = builder.Slice(H264Builder::Idr(), 2);
  // A 1 bit is the Exp-Golomb code for zero, so U(3, 7) writes three zero values. U(2, 1) leaves
  // the 8x8 transform off and announces scaling matrices; six list flags follow, all 0, so the
  // lists come from the fall-back rule.
  const Bytes withMatrices =
      RbspWriter(3, kNalPps).Ue(0).Ue(0).U(2, 0).U(3, 7).U(3, 0).U(3, 7).U(3, 4).U(2, 1).U(6, 0).Se(0).Finish();
  // The number is the size of the unit lengths that the record declares, and the sample must be
  // joined with the same size to be readable.
  const std::pair<Bytes, int> records[] = {{AvcRecord({sps}, {pps}, 2), 2},
                                           {AvcRecord({sps, sps}, {pps}), 4},
                                           {AvcRecord({sps}, {pps, pps}), 4},
                                           {AvcRecord({sps}, {withMatrices}), 4}};
  for (const auto& [record, lengthSize] : records) {
    HardwareSession session(Stream{record}, device);
    ExpectFallBack(session, JoinUnits({slice}, lengthSize));
  }
  // Each of these streams is turned down from its description alone, before the card is asked
  // anything.
  EXPECT_EQ(device.Log().calls, 0);
}

TEST(DxvaRefusal, RefusesWhatNoDecoderTakes) {
  // High profile, level 4.2 and five references are accepted together, so the High profile cases
  // below are refused for their other change.
  EXPECT_TRUE(IsAccepted(
      Changed({"limits", [](OrcSps& sps,
                            OrcPps&) { sps.profile_idc = kProfileHigh, sps.level_idc = 42, sps.num_ref_frames = 5; }})
          .Record()));
  // 900 units take 1800 samples off each side, leaving -1160 by -1320, whose product is positive,
  // so a look at the area alone would not notice. The wrapping width is 2^28 + 40 macroblocks,
  // which times 16 is 640 again in 32 bits.
  const Change changes[] = {
      {"4:2:2", [](OrcSps& sps, OrcPps&) { sps.profile_idc = kProfileHigh, sps.chroma_format_idc = 2; }},
      {"deep luma", [](OrcSps& sps, OrcPps&) { sps.profile_idc = kProfileHigh, sps.bit_depth_luma_minus8 = 2; }},
      {"deep chroma", [](OrcSps& sps, OrcPps&) { sps.profile_idc = kProfileHigh, sps.bit_depth_chroma_minus8 = 2; }},
      {"lossless",
       [](OrcSps& sps, OrcPps&) { sps.profile_idc = kProfileHigh, sps.qpprime_y_zero_transform_bypass_flag = true; }},
      {"two negative sides",
       [](OrcSps& sps, OrcPps&) { sps.frame_crop_left_offset = sps.frame_crop_top_offset = 900; }},
      {"a width that wraps", [](OrcSps& sps, OrcPps&) { sps.pic_width_in_mbs_minus1 += 1 << 28; }},
  };
  for (const Change& change : changes) EXPECT_FALSE(IsAccepted(Changed(change).Record())) << change.name;

  // A byte is removed before each check, so the whole record is never tried, and the last one
  // tried is empty.
  for (Bytes record = VgaBuilder().Record(); !record.empty();) {
    record.pop_back();
    EXPECT_FALSE(IsAccepted(record)) << record.size();
  }
}

TEST(DxvaRefusal, DevicesFallBack) {
  const Stream stream = ReadStream("baseline_slices");
  // Each device has one property that is enough to rule it out.
  const DeviceOptions refused[] = {{.vendor = 0x1414},       {.modes = DeviceOptions::Modes::kNone},
                                   {.sliceFormats = {0, 3}}, {.sliceFormats = {}},
                                   {.encrypts = true},       {.rendersRgb = false},
                                   {.hasLibrary = false}};
  for (const DeviceOptions& options : refused) {
    SCOPED_TRACE(&options - refused);
    CheckedDevice device(options);
    HardwareSession session(stream, device);
    ExpectFallBack(session, stream.samples[0]);
  }

  // With the system's own calls, and no device that they could be used on.
  for (const Boxed& value :
       {Boxed(nullptr), Boxed(7), Boxed(MakeData(Bytes(3))), Boxed(MakeData(Bytes(sizeof(void*))))}) {
    // The values are null, a number, data too short for a pointer, and data of a pointer's size
    // that holds only zeros.
    HardwareSession session(stream.Format(), MakeDictionary({{kWXPixelBufferDirect3DDevice, value}}));
    ExpectFallBack(session, stream.samples[0]);
  }

  // Even a suitable device is not used unless the session asks for hardware.
  CheckedDevice device;
  EXPECT_FALSE(UsesHardware(DecodeSession(stream.Format(), device.Attributes())));
}

TEST(DxvaFailure, AnyCallMayFailInTheSetUp) {
  const Stream stream = ReadStream("baseline_slices");
  // The failing call moves on by one each round until the set-up finishes without reaching it. So
  // each call has its turn without their number being known here, and each round's device checks
  // that the failure has leaked no object.
  for (int call = 1;; ++call) {
    CheckedDevice device;
    device.FailCall(call);
    const HardwareSession session(stream, device);
    if (device.Log().failedCall.empty()) break;
    EXPECT_EQ(session.creationStatus, KXSuccess);
    // Only that failure has a way round: the other decoder GUID.
    EXPECT_EQ(UsesHardware(session), device.Log().failedCall == "GetDecoderConfigurations") << device.Log().failedCall;
  }
}

TEST(DxvaFailure, AnyCallMayFailInAPicture) {
  const Stream stream = ReadStream("baseline_slices");
  // When these fail, the picture is already decoded and only its output is lost.
  const std::set<std::string> afterDecoding = {"VideoProcessBlt", "StretchRect", "LockRect", "UnlockRect"};
  for (int call = 1;; ++call) {
    CheckedDevice device({.sliceFormats = {1}, .record = stream.record});
    HardwareSession session(stream, device);
    ASSERT_EQ(session.Frame(stream.samples[0]).status, KXSuccess);
    // Set after the first picture, so that calls are counted from the second one on.
    device.FailCall(call);
    const KXStatus status = session.Frame(stream.samples[1]).status;
    if (device.Log().failedCall.empty()) break;
    SCOPED_TRACE(device.Log().failedCall);

    const bool keepsCore = afterDecoding.contains(device.Log().failedCall);
    EXPECT_EQ(status, keepsCore ? KXErrorParameter : KXErrorVideoDecoderMalfunction);
    // After a late failure the references are intact and the next pictures decode. After an
    // earlier one they lack a reference and are refused until sample 0 starts afresh, which takes
    // a second decoder.
    for (const int n : {2, 3}) {
      EXPECT_EQ(session.Frame(stream.samples[n]).status, keepsCore ? KXSuccess : KXErrorVideoDecoderBadData);
    }
    for (const int n : {0, 1}) EXPECT_EQ(session.Frame(stream.samples[n]).status, KXSuccess);
    EXPECT_EQ(device.Log().decodersCreated, keepsCore ? 1 : 2);
  }
}

TEST(DxvaFailure, TriesAgainWhenThereIsNoTextureOrNoNewCore) {
  const Stream stream = ReadStream("baseline_slices");
  CheckedDevice device({.decodes = false});
  HardwareSession session(stream, device);
  // Both failures come before decoding, so the session keeps its core and can simply be given the
  // sample again.
  for (const int call : {1, 2}) {
    device.FailCall(call);
    EXPECT_EQ(session.Frame(stream.samples[0]).status, KXErrorAllocationFailed);
  }
  // A single unit of type 9, an access unit delimiter, has no slice. The malfunction costs the
  // session its core, so the failure set next hits the making of a new one.
  EXPECT_EQ(session.Frame(Bytes{0, 0, 0, 1, 9}).status, KXErrorVideoDecoderMalfunction);
  device.FailCall(1);
  EXPECT_EQ(session.Frame(stream.samples[0]).status, KXErrorVideoDecoderUnsupportedDataFormat);
  EXPECT_EQ(session.Frame(stream.samples[0]).status, KXSuccess);
}

TEST(DxvaFailure, DamagedSamples) {
  H264Builder builder = VgaBuilder();
  // Gives count slices of one macroblock each, at addresses 0 to count - 1, followed by the given
  // units.
  const auto slices = [&](int count, std::vector<Bytes> after = {}) {
    std::vector<Bytes> units;
    OrcSliceHeader header = H264Builder::Header(kSliceP, 1, 2);
    for (; header.first_mb_in_slice < count; ++header.first_mb_in_slice) {
      units.push_back(builder.Slice(header, 1, H264Builder::Content::kSkipped));
    }
    units.insert(units.end(), after.begin(), after.end());
    return JoinUnits(units);
  };
  // Puts raw bytes behind a sound slice. They bring their own length field, so it can be wrong.
  const auto followedBy = [&](Bytes tail) {
    const Bytes head = slices(1);
    tail.insert(tail.begin(), head.begin(), head.end());
    return tail;
  };
  OrcSliceHeader missingReference = H264Builder::Header(kSliceP, 1, 2);
  // 1 - 5 is -4, which wraps to picture 12, while the IDR picture is the only reference there is.
  AddModifications(missingReference, 0, {{kSubtractPicNum, 4}});
  const Bytes filler = {12, 0xff, 0x80};

  constexpr KXStatus kMalfunction = KXErrorVideoDecoderMalfunction;
  // The wrapping length is 2^32 - 3: with its own four bytes it would move a 32-bit position on by
  // just 1. The cases with 256 and 257 slices mark the limit on both sides, and filler does not
  // count towards it. The last unit fills the card's buffer by itself, leaving no room for the
  // slice before it.
  const std::tuple<const char*, Bytes, KXStatus> cases[] = {
      {"only a length", {0, 0, 0, 0}, KXErrorParameter},
      {"no slice", JoinUnits({SpsUnit(builder.sps), PpsUnit(builder.pps)}), kMalfunction},
      {"an empty unit", followedBy({0, 0, 0, 0}), KXSuccess},
      {"half a length", followedBy({0, 0}), kMalfunction},
      {"a length past the end", followedBy({0, 0, 0, 2, 12}), kMalfunction},
      {"a length that wraps", followedBy({0xff, 0xff, 0xff, 0xfd, 12}), kMalfunction},
      {"256 slices and filler", slices(256, {filler}), KXSuccess},
      {"257 slices", slices(257), kMalfunction},
      {"two pictures", slices(1, {builder.Slice(H264Builder::Header(kSliceP, 2, 4), 1)}), kMalfunction},
      {"a missing reference", JoinUnits({builder.Slice(missingReference, 1)}), kMalfunction},
      {"more than the card's buffer", slices(1, {Bytes(1 << 18, 12)}), kMalfunction},
  };
  CheckedDevice device({.sliceFormats = {1}, .bufferSize = 1 << 18, .decodes = false});
  HardwareSession session(Stream{builder.Record()}, device);
  // Without an IDR picture before it, even a sound dependent picture is refused.
  EXPECT_EQ(session.Frame(slices(1)).status, KXErrorVideoDecoderBadData);
  for (const auto& [name, sample, status] : cases) {
    // A fresh IDR picture clears up after the case before, whose malfunction would otherwise
    // decide the next status.
    ASSERT_EQ(session.Frame(JoinUnits({builder.Slice(H264Builder::Idr(), 1)})).status, KXSuccess);
    EXPECT_EQ(session.Frame(sample).status, status) << name;
  }
}

TEST(DxvaFailure, AnyAllocationMayFail) {
  const Stream stream = ReadStream("baseline_slices");
  const Ref<ZDFormatDescriptionRef> format = stream.Format();
  const int64_t runs = ForEachAllocationFailure([&] {
    // Allocations are kept from failing while the device and its attributes are built, so that
    // only those of the session are tested.
    std::optional<ReliableAllocations> reliable(std::in_place);
    CheckedDevice device({.bufferSize = 1 << 14, .decodes = false});
    const Ref<BQDictionaryRef> attributes = device.Attributes();
    reliable.reset();
    HardwareSession session(format, attributes);
    // A failed allocation may cost the session or its hardware, and both are allowed.
    if (!session.session || !UsesHardware(session)) return;
    // The middle sample has no slice and makes the session lose its core, so the third also
    // exercises the making of a new one.
    for (const Bytes& sample : {stream.samples[0], Bytes{0, 0, 0, 1, 9}, stream.samples[0]}) session.Decode(sample);
    EXPECT_TRUE(AllocationHasFailed() || session.Outputs().back().image);
  });
  // Guards against a body that returns early each time and so tests next to nothing.
  EXPECT_GT(runs, 20);
}

}  // namespace
}  // namespace kestrix::test
