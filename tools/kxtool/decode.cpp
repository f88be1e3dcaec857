// kxtool decode: one sample at a time into a decompression session, and the pictures out in presentation order.

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

#include "client.h"
#include "pictures.h"
#include "track.h"

namespace kxtool {
namespace {

// What the output callback said of one sample. Its address is the sample's reference value.
struct Frame {
  // Tells a frame that is still awaited from one that succeeded, as `status` starts out as
  // success. Decode() sets it itself when a call fails without a callback.
  bool delivered = false;
  KXStatus status = KXSuccess;
  Owned<WXPixelBufferRef> image;
};

// Writes the frame without a lock, so Decode() must not read it while a callback may be running;
// it therefore does not ask for asynchronous decoding.
void OnDecoded(void* keepImages, void* sourceFrameRefCon, KXStatus status, KXDecodeInfoFlags, WXImageBufferRef image,
               ZDTime, ZDTime) {
  Frame& frame = *static_cast<Frame*>(sourceFrameRefCon);
  frame.delivered = true;
  frame.status = status;
  // Without an output file the pictures are not kept, only their statuses.
  if (image && *static_cast<const bool*>(keepImages)) {
    // The frame outlives this call, so it takes a reference of its own, which Owned releases once
    // the picture is written.
    BQRetain(image);
    frame.image.reset(image);
  }
}

bool WritesY4m(const Arguments& arguments) { return arguments.output.ends_with(".y4m"); }

Owned<ZDFormatDescriptionRef> DescribeFormat(const Track& track, const std::string& path) {
  const auto atoms = Own(BQDictionaryCreateMutable(nullptr)), extensions = Own(BQDictionaryCreateMutable(nullptr));
  for (const auto& [name, bytes] : track.atoms)
    Expect(BQDictionarySetValue(atoms.get(), MakeString(name).get(),
                                Own(BQDataCreate(nullptr, bytes.data(), bytes.size())).get()));
  Expect(BQDictionarySetValue(extensions.get(), kZDFormatDescriptionExtension_SampleDescriptionExtensionAtoms,
                              atoms.get()));
  Expect(BQDictionarySetValue(extensions.get(), kZDFormatDescriptionExtension_Depth, MakeNumber(track.depth).get()));

  ZDFormatDescriptionRef format = nullptr;
  Check(ZDVideoFormatDescriptionCreate(nullptr, track.codec, track.width, track.height, extensions.get(), &format),
        path, "describing the format");
  return Own(format);
}

// For Y4M both ranges are offered, so the decoder can choose between them and the header records
// its choice; a format given in the arguments is ignored then. With neither, no format is asked
// for.
Owned<BQDictionaryRef> WantedAttributes(const Arguments& arguments) {
  auto attributes = Own(BQDictionaryCreateMutable(nullptr));
  if (WritesY4m(arguments)) {
    const auto formats = Own(BQArrayCreateMutable(nullptr));
    for (const uint32_t format : {kWXPixelFormat_420v, kWXPixelFormat_420f})
      Expect(BQArrayAppendValue(formats.get(), MakeNumber(format).get()));
    Expect(BQDictionarySetValue(attributes.get(), kWXPixelBufferPixelFormatTypeKey, formats.get()));
  } else if (arguments.format) {
    Expect(
        BQDictionarySetValue(attributes.get(), kWXPixelBufferPixelFormatTypeKey, MakeNumber(arguments.format).get()));
  }
  // The width decides for both: a height without a width has no effect.
  if (arguments.width) {
    Expect(BQDictionarySetValue(attributes.get(), kWXPixelBufferWidthKey, MakeNumber(arguments.width).get()));
    Expect(BQDictionarySetValue(attributes.get(), kWXPixelBufferHeightKey, MakeNumber(arguments.height).get()));
  }
  return attributes;
}

// The sample buffer borrows `bytes`.
Owned<ZDSampleBufferRef> WrapSample(Bytes& bytes, const Sample& sample, int32_t timescale,
                                    ZDFormatDescriptionRef format) {
  // An empty sample has no memory to wrap, so its block stays null.
  ZDBlockBufferRef block = nullptr;
  if (!bytes.empty()) Expect(ZDBlockBufferCreateWithMemoryBlock(nullptr, bytes.data(), bytes.size(), nullptr, &block));
  // Not Own(), which would throw on the null that stands for an empty sample.
  const Owned<ZDBlockBufferRef> ownedBlock(block);

  const ZDSampleTiming timing{ZDTimeMake(sample.duration, timescale), ZDTimeMake(sample.presentationTime, timescale),
                              ZDTimeMake(sample.decodeTime, timescale)};
  ZDSampleBufferRef buffer = nullptr;
  Expect(ZDSampleBufferCreate(nullptr, block, format, 1, &timing, nullptr, &buffer));
  auto owned = Own(buffer);
  if (!sample.sync) {
    const BQTypeRef attachments = BQArrayGetValueAtIndex(ZDSampleBufferGetSampleAttachmentsArray(buffer, true), 0);
    Expect(BQDictionarySetValue(static_cast<BQMutableDictionaryRef>(const_cast<void*>(attachments)),
                                kZDSampleAttachmentKey_NotSync, kBQBooleanTrue));
  }
  return owned;
}

// Holds each picture until all that are shown before it have been written.
class Presenter {
 public:
  // `order_` lists the sample indices by presentation time. Times 0, 3, 1, 2 give 0, 2, 3, 1, so
  // sample 1 is held until 2 and 3 are written. The stable sort leaves samples with equal times in
  // decoding order.
  Presenter(const Arguments& arguments, const Track& track)
      : y4m_(WritesY4m(arguments)), track_(track), frames_(track.samples.size()), order_(frames_.size()) {
    if (!arguments.output.empty()) file_.emplace(arguments.output);
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&track](size_t a, size_t b) {
      return track.samples[a].presentationTime < track.samples[b].presentationTime;
    });
  }

  Frame& frame(size_t index) { return frames_[index]; }

  void WriteFramesThatAreDue() {
    // Stops at the first frame not yet delivered. One that failed counts as delivered but has no
    // image, so it is skipped and does not hold up the rest. Moving the image out releases it
    // right after writing, so only pictures that wait for an earlier one stay in memory.
    for (; next_ < order_.size() && frames_[order_[next_]].delivered; ++next_)
      if (const Owned<WXPixelBufferRef> image = std::move(frames_[order_[next_]].image)) Write(image.get());
  }

  void Close() {
    if (file_) file_->Close();
  }

 private:
  void Write(WXPixelBufferRef image) {
    if (!y4m_) return WritePlanes(*file_, image);
    // The header waits for the first picture to be written, because the final size and range are
    // known only from its buffer.
    if (!std::exchange(hasHeader_, true)) {
      // The first sample's duration sets the frame rate of the whole file. The clamp rules out a
      // zero denominator and a value beyond int32_t. A timescale of 600 with duration 20 has the
      // divisor 20 and gives 30/1; 30000 with 1001 stays as it is.
      const auto duration = static_cast<int32_t>(std::clamp<uint32_t>(track_.samples.front().duration, 1, INT32_MAX));
      const int32_t divisor = std::gcd(track_.timescale, duration);
      WriteY4mHeader(*file_, {WXPixelBufferGetWidth(image), WXPixelBufferGetHeight(image), track_.timescale / divisor,
                              duration / divisor, WXPixelBufferGetPixelFormatType(image) == kWXPixelFormat_420f});
    }
    WriteY4mFrame(*file_, image);
  }

  const bool y4m_;
  const Track& track_;
  // Must never be resized, as the session holds addresses of its elements. It also has to stay
  // above `order_`, which takes its size from it.
  std::vector<Frame> frames_;
  std::vector<size_t> order_;
  size_t next_ = 0;
  std::optional<OutputFile> file_;
  bool hasHeader_ = false;
};

}  // namespace

// A frame that fails does not end the run: later ones may be sound.
void Decode(const Arguments& arguments) {
  const std::string& path = arguments.input;
  Check(KXRegisterVideoDecoder(kKXCodecType_Animation, RLEVideoDecoder_CreateInstance), path, "registering a decoder");
  InputFile file(path);
  const Track track = path.ends_with(".jpg") || path.ends_with(".jpeg") ? ReadJpegTrack(file) : ReadMp4Track(file);
  const auto format = DescribeFormat(track, path);
  Presenter presenter(arguments, track);

  // The callback reads this through its address, so it must live as long as the session.
  bool keepImages = !arguments.output.empty();
  const KXDecompressionOutputCallbackRecord callback{OnDecoded, &keepImages};
  KXDecompressionSessionRef session = nullptr;
  Check(KXDecompressionSessionCreate(nullptr, format.get(), nullptr, WantedAttributes(arguments).get(), &callback,
                                     &session),
        path, "starting a decoder");
  // Declared after the presenter, the flag and the format, so the session is released before
  // anything that its callback uses.
  const auto ownedSession = Own(session);
  ApplySettings(session, arguments);

  Progress progress(track.samples.size());
  uint64_t bytesRead = 0, ticks = 0;
  for (size_t index = 0; index < track.samples.size(); ++index) {
    const Sample& sample = track.samples[index];
    // Must stay alive until the decoder is done with the sample, which borrows this memory.
    Bytes bytes = file.Read(sample.offset, sample.size);
    Frame& frame = presenter.frame(index);
    const KXStatus status = KXDecompressionSessionDecodeFrame(
        session, WrapSample(bytes, sample, track.timescale, format.get()).get(), 0, &frame, nullptr);
    // If the call fails before any callback, the frame is marked as delivered here; otherwise the
    // presenter would wait for it and hold back every later picture. A status that the callback
    // did report is kept.
    if (status != KXSuccess && !frame.delivered) frame = {true, status};
    presenter.WriteFramesThatAreDue();
    progress.CountFrame();
    bytesRead += sample.size;
    ticks += sample.duration;
  }
  // Pictures may still be outstanding after the last sample, so writing is tried once more after
  // the wait.
  Check(KXDecompressionSessionWaitForAsynchronousFrames(session), path, "finishing");
  presenter.WriteFramesThatAreDue();
  presenter.Close();

  // Failures are raised only now, when the file is closed with all the pictures that could be
  // decoded. The first in decoding order is the one reported.
  for (size_t index = 0; index < track.samples.size(); ++index)
    Check(presenter.frame(index).status, path, "frame " + std::to_string(index));
  progress.Finish(arguments.width ? arguments.width : track.width, arguments.width ? arguments.height : track.height,
                  bytesRead, static_cast<double>(ticks) / track.timescale);
}

}  // namespace kxtool
