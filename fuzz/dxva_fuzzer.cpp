// The hardware decoder's parsers and reference manager: through a session on a device that does not decode, and then
// by themselves, which also reaches the syntax of the streams that a session refuses.
// The input is a byte of options and then chunks, each behind a 16-bit length: the SPS, the PPS, then the samples.

#include <cstdlib>

#include "codecs/dxva/avc_rbsp.h"
#include "codecs/dxva/picture_records.h"
#include "fuzz/chunks.h"
#include "tests/support/h264_session.h"
#include "tests/support/software_device.h"

namespace {

using namespace kestrix;
using namespace kestrix::dxva;
using Bytes = std::span<const uint8_t>;

enum Option : uint8_t { kLongFormat = 1, kAlternateGuid = 2 };

void DecodeInSession(uint8_t options, Bytes sps, Bytes pps, Bytes samples) {
  std::vector<uint8_t> record = {1, 0, 0, 0, 0xff};
  for (const Bytes set : {sps, pps}) {
    for (const size_t byte : {size_t{1}, set.size() >> 8, set.size()}) record.push_back(static_cast<uint8_t>(byte));
    record.insert(record.end(), set.begin(), set.end());
  }
  using Modes = test::DeviceOptions::Modes;
  test::SoftwareDevice device({.modes = options & kAlternateGuid ? Modes::kOnlyAlternate : Modes::kBoth,
                               .sliceFormats = {options & kLongFormat ? kLongSliceFormat : kShortSliceFormat},
                               .bufferSize = 4096,
                               .decodes = false});
  {
    test::DecodeSession session(
        test::MakeH264Format(record, 640, 480), device.Attributes(),
        MakeDictionary({{kKXVideoDecoderSpecification_RequireHardwareAcceleratedVideoDecoder, true}}));
    while (session.session && !samples.empty()) {
      const Bytes sample = fuzz::TakeChunk(samples);
      if (!sample.empty() && !session.DecodesWithOneCallback(sample)) std::abort();
    }
  }
  if (!device.Log().complaints.empty() || device.Log().references != 0) std::abort();
}

// Each sample counts as one slice.
void ParseAlone(Bytes spsUnit, Bytes ppsUnit, Bytes samples) {
  AVC_RBSP reader;
  SubmittedSlice slice{};
  std::vector<uint8_t> bytes;
  const auto open = [&](Bytes unit) {
    bytes.assign(kStartCode.begin(), kStartCode.end());
    for (const uint8_t byte : unit) bytes.push_back(byte);
    reader.setBuffer(bytes);
    return reader.readNalUnitHeader(slice.nal);
  };
  AVC_SPS sps;
  AVC_PPS pps;
  if (!open(spsUnit) || !reader.parseSeqParameterSet(sps) || !open(ppsUnit) || !reader.parsePicParameterSet(pps))
    return;

  AVC_RLM rlm(sps.num_ref_frames);
  while (!samples.empty()) {
    const Bytes sample = fuzz::TakeChunk(samples);
    if (sample.size() < 4 || !open(sample.subspan(4)) || !reader.parseSliceHeader(slice, nullptr)) continue;
    if (slice.nal.IsReference() && !rlm.findFreeBuffer(0)) return;
    rlm.computePicNums(sps, slice.header);
    const SubmittedPicture picture{sps, pps, {&slice, 1}, 0, rlm.decodePicOrderCnt(sps, slice), rlm.references()};
    fillPictureParameters(picture);
    LongSliceControl(picture, slice, false);
    SurfaceSet released;
    if (slice.nal.IsReference() && !(rlm.storeCurrentPicture() && rlm.addNewReferenceEntry(slice, released))) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Bytes input(data + 1, size - 1);
  const Bytes sps = fuzz::TakeChunk(input);
  const Bytes pps = fuzz::TakeChunk(input);
  DecodeInSession(data[0], sps, pps, input);
  ParseAlone(sps, pps, input);
  return 0;
}
