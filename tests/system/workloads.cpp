/*
 * Runs encoding, decoding, scaling and rotation sessions from creation to last output and reduces
 * each run to a status and a string of bytes, so that two runs can be compared by equality.
 * Workloads() first encodes the samples that its decoding jobs need, then returns closures that
 * own their inputs and can be run again and again. Within a job, a Recorder takes the status of
 * each step and keeps the first failure. Outputs are read only after the session has been told to
 * finish, and from there on the job's own allocations are shielded.
 */
#include "tests/system/workloads.h"

#include <gtest/gtest.h>

#include "codecs/rle/encoder.h"
#include "tests/support/synthetic_video.h"
#include "tests/support/test_data.h"

namespace kestrix::test {
namespace {

using Samples = std::vector<Ref<ZDSampleBufferRef>>;

constexpr ZDVideoDimensions kSize{64, 48};
constexpr int kFrames = 5;

class Recorder {
 public:
  // True while nothing has failed.
  bool Note(KXStatus status) {
    // A later status neither replaces nor clears the first failure, so after one failure the
    // result is false even for a success.
    if (outcome.status == KXSuccess) outcome.status = status;
    return outcome.status == KXSuccess;
  }

  void Add(std::span<const uint8_t> bytes) { outcome.bytes.insert(outcome.bytes.end(), bytes.begin(), bytes.end()); }

  Outcome outcome;
};

// With `samplesOut`, the samples are handed on as well, as input for the decoding jobs.
Outcome Encode(uint32_t codec, BQDictionaryRef properties, const std::vector<Ref<WXPixelBufferRef>>& frames,
               Samples* samplesOut = nullptr) {
  Recorder recorder;
  EncodeSession encoder(codec, kSize);
  if (!recorder.Note(encoder.creationStatus) || !recorder.Note(KXSessionSetProperties(encoder.session, properties)))
    return recorder.outcome;
  // Frames are still submitted after one has failed, so a session is also exercised after an
  // error; only the first status counts.
  for (const auto& frame : frames) recorder.Note(encoder.Encode(frame));
  // True only if every step up to here succeeded, since Note() remembers earlier failures.
  const bool completed = recorder.Note(KXCompressionSessionCompleteFrames(encoder.session, kZDTimeInvalid));

  // Not declared earlier, because the session calls above are the ones that must meet the refused
  // allocations.
  const ReliableAllocations reliable;
  const std::vector<EncodedOutput> outputs = encoder.Outputs();
  // A run that reports success owes one callback for each frame, here 5 for 5; after a failure any
  // number will do.
  EXPECT_TRUE(!completed || outputs.size() == frames.size()) << outputs.size() << " callbacks";
  for (const EncodedOutput& output : outputs) {
    if (!recorder.Note(output.status)) break;
    recorder.Add(SampleBytes(output.sample));
    if (samplesOut) samplesOut->push_back(output.sample);
  }
  // A member is not moved on return by itself, so without std::move the bytes would be copied.
  return std::move(recorder.outcome);
}

// `samples` must not be empty: the first one supplies the format for the whole session.
Outcome Decode(const Samples& samples, BQDictionaryRef attributes, BQDictionaryRef properties) {
  Recorder recorder;
  DecodeSession decoder(ZDSampleBufferGetFormatDescription(samples.front()), attributes);
  if (!recorder.Note(decoder.creationStatus) || !recorder.Note(KXSessionSetProperties(decoder.session, properties)))
    return recorder.outcome;
  // Asynchronous decoding may deliver after the call returns, hence the wait below before the
  // outputs are read.
  for (const auto& sample : samples) recorder.Note(decoder.Decode(sample, KXDecodeFlagAsynchronous));
  const bool completed = recorder.Note(KXDecompressionSessionWaitForAsynchronousFrames(decoder.session));

  const ReliableAllocations reliable;
  const std::vector<DecodedOutput> outputs = decoder.Outputs();
  EXPECT_TRUE(!completed || outputs.size() == samples.size()) << outputs.size() << " callbacks";
  // After the first failure Note() stays false, so no bytes of later pictures are added.
  for (const DecodedOutput& output : outputs)
    if (recorder.Note(output.status)) recorder.Add(VisibleBytes(output.image));
  return std::move(recorder.outcome);
}

Outcome ScaleAndRotate(WXPixelBufferRef source) {
  Recorder recorder;
  Ref<KXPixelTransferSessionRef> transfer;
  Ref<KXImageRotationSessionRef> rotation;
  Ref<WXPixelBufferRef> scaled, turned;
  // The chain stops at the first failure, so no later call is given a session or buffer that was
  // not created. The quarter turn swaps the sides: 90 by 40 becomes 40 by 90.
  if (recorder.Note(KXPixelTransferSessionCreate(nullptr, transfer.Out())) &&
      recorder.Note(KXImageRotationSessionCreate(nullptr, 90, rotation.Out())) &&
      recorder.Note(WXPixelBufferCreate(nullptr, 90, 40, kWXPixelFormat_BGRA, nullptr, scaled.Out())) &&
      recorder.Note(WXPixelBufferCreate(nullptr, 40, 90, kWXPixelFormat_BGRA, nullptr, turned.Out())) &&
      recorder.Note(KXPixelTransferSessionTransferImage(transfer, source, scaled)) &&
      recorder.Note(KXImageRotationSessionTransferImage(rotation, scaled, turned))) {
    const ReliableAllocations reliable;
    recorder.Add(VisibleBytes(turned));
  }
  return std::move(recorder.outcome);
}

Ref<BQDictionaryRef> WithUsage(int usage) {
  return MakeDictionary({{"EncoderUsage"_bq, usage}, {"AverageBitRate"_bq, 100'000}, {"NumberOfParallelCores"_bq, 3}});
}

}  // namespace

Ref<WXPixelBufferRef> SceneFrame(ZDVideoDimensions size, int index) {
  TestPicture picture = SyntheticFrame(Content::kScene, size.width, size.height, index);
  // Luma followed by chroma is the plane order of the buffer: at 64 by 48, 3072 bytes and then
  // 1536.
  picture.luma.insert(picture.luma.end(), picture.chroma.begin(), picture.chroma.end());
  const Ref<WXPixelBufferRef> buffer = MakePixelBuffer(kWXPixelFormat_420v, size);
  SetVisibleBytes(buffer, picture.luma);
  return buffer;
}

std::vector<Workload> Workloads() {
  // Must come before the Animation samples are encoded below, and before any job opens an
  // Animation session.
  KXRegisterVideoEncoder(kKXCodecType_Animation, RLEVideoEncoder_CreateInstance);
  KXRegisterVideoDecoder(kKXCodecType_Animation, RLEVideoDecoder_CreateInstance);
  std::vector<Ref<WXPixelBufferRef>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(SceneFrame(kSize, i));

  const Ref<BQDictionaryRef> none = MakeDictionary(), bgra = WithPixelFormat(kWXPixelFormat_BGRA);
  const Ref<BQDictionaryRef> threeThreads = MakeDictionary({{kKXDecompressionPropertyKey_ThreadCount, 3}});
  Samples h264, animation;
  EXPECT_EQ(Encode(kKXCodecType_H264, WithUsage(4), frames, &h264).status, 0);
  EXPECT_EQ(Encode(kKXCodecType_Animation, none, frames, &animation).status, 0);
  // 37 by 35 is no multiple of 8 in either direction, so the picture ends inside a block at both
  // edges.
  const Samples jpeg = {
      MakeSampleOf(MakeFormat(kKXCodecType_JPEG, {37, 35}), ReadTestData("jpeg/420_progressive.jpg"))};

  // The captures are copies, because the jobs outlive this function's locals. Each `usage`
  // dictionary is made here and not in the job, so that its allocation is not among those refused
  // during a run. Tests pick jobs by index and expect eight.
  return {
      {"H.264 encoding", [=, usage = WithUsage(0)] { return Encode(kKXCodecType_H264, usage, frames); }},
      {"H.264 low-delay encoding", [=, usage = WithUsage(8)] { return Encode(kKXCodecType_H264, usage, frames); }},
      {"Animation encoding with conversion", [=] { return Encode(kKXCodecType_Animation, none, frames); }},
      {"H.264 decoding", [=] { return Decode(h264, nullptr, threeThreads); }},
      {"H.264 decoding with conversion", [=] { return Decode(h264, bgra, none); }},
      {"JPEG decoding", [=] { return Decode(jpeg, bgra, none); }},
      {"Animation decoding with conversion", [=] { return Decode(animation, bgra, none); }},
      {"scaling and rotation", [=] { return ScaleAndRotate(frames[0]); }},
  };
}

}  // namespace kestrix::test
