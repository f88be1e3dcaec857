// kxtool encode: Y4M frames into an H.264 compression session, and its samples into an MP4 file.

#include <deque>
#include <mutex>
#include <utility>

#include "client.h"
#include "pictures.h"
#include "track.h"

namespace kxtool {
namespace {

// Brings the callback's results, which may come on a thread of the session, over to the thread that writes the file.
class Inbox {
 public:
  struct Result {
    size_t frame;
    KXStatus status;
    Owned<ZDSampleBufferRef> sample;  // null for a frame that failed or was dropped
  };

  // The frame number travels as the pointer's value and is never dereferenced. The sample gets a
  // reference of its own, because the result is read after the callback has returned.
  static void OnEncoded(void* inbox, void* frame, KXStatus status, KXEncodeInfoFlags, ZDSampleBufferRef sample) {
    Inbox& self = *static_cast<Inbox*>(inbox);
    BQRetain(sample);
    const std::lock_guard lock(self.mutex_);
    self.results_.push_back({reinterpret_cast<uintptr_t>(frame), status, Owned<ZDSampleBufferRef>(sample)});
  }

  // Empties the queue in one exchange, so the lock is not held while the caller writes to the
  // file.
  std::deque<Result> Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(results_, {});
  }

 private:
  std::mutex mutex_;
  std::deque<Result> results_;
};

// Invalidation has to come first: the release may give up the last reference, and the session
// could not be used after it.
struct EndSession {
  void operator()(KXCompressionSessionRef session) const {
    KXCompressionSessionInvalidate(session);
    BQRelease(session);
  }
};

// Copies the bytes, since the track needs them until the file is finished, long after the sample
// they came with is gone.
std::map<std::string, Bytes> AtomsOf(ZDFormatDescriptionRef format) {
  const auto atoms = static_cast<BQDictionaryRef>(
      ZDFormatDescriptionGetExtension(format, kZDFormatDescriptionExtension_SampleDescriptionExtensionAtoms));
  std::map<std::string, Bytes> copies;
  for (size_t i = 0; i < BQDictionaryGetCount(atoms); ++i) {
    const auto name = static_cast<BQStringRef>(BQDictionaryGetKeyAtIndex(atoms, i));
    const auto data = static_cast<BQDataRef>(BQDictionaryGetValue(atoms, name));
    copies[BQStringGetCStringPtr(name)].assign(BQDataGetBytePtr(data), BQDataGetBytePtr(data) + BQDataGetLength(data));
  }
  return copies;
}

class Recorder {
 public:
  Recorder(const std::string& path, const Y4mHeader& video)
      : writer_(path),
        track_{.codec = kKXCodecType_H264,
               .width = video.width,
               .height = video.height,
               .timescale = video.rateNumerator} {}

  void Append(ZDSampleBufferRef sample) {
    // The codec's configuration arrives with the first sample; the formats of later ones are not
    // looked at.
    if (track_.samples.empty()) track_.atoms = AtomsOf(ZDSampleBufferGetFormatDescription(sample));
    uint8_t* data = nullptr;
    size_t size = 0;
    ZDBlockBufferGetDataPointer(ZDSampleBufferGetDataBuffer(sample), 0, &size, nullptr, &data);
    const auto attachments =
        static_cast<BQDictionaryRef>(BQArrayGetValueAtIndex(ZDSampleBufferGetSampleAttachmentsArray(sample, false), 0));
    // The data goes to the writer at once, and only this entry is kept for Finish(). A sample
    // without the NotSync mark counts as a sync sample.
    track_.samples.push_back(
        {.offset = writer_.AppendSample({data, size}),
         .size = static_cast<uint32_t>(size),
         .decodeTime = Ticks(ZDSampleBufferGetDecodeTimeStamp(sample)),
         .presentationTime = Ticks(ZDSampleBufferGetOutputPresentationTimeStamp(sample)),
         .duration = static_cast<uint32_t>(Ticks(ZDSampleBufferGetOutputDuration(sample))),
         .sync = BQDictionaryGetValue(attachments, kZDSampleAttachmentKey_NotSync) != kBQBooleanTrue});
    bytesWritten_ += size;
  }

  void Finish() { writer_.Finish(track_); }
  uint64_t bytesWritten() const { return bytesWritten_; }

 private:
  // The track's timescale is the numerator of the frame rate, so at 30000/1001 the frames lie 1001
  // ticks apart and the times come out whole. Rounding matters only for a time given in another
  // scale.
  int64_t Ticks(ZDTime time) const {
    return ZDTimeConvertScale(time, track_.timescale, kZDTimeRounding_HalfAwayFromZero).value;
  }

  Mp4Writer writer_;
  Track track_;
  uint64_t bytesWritten_ = 0;
};

}  // namespace

void Encode(const Arguments& arguments) {
  const std::string& path = arguments.input;
  Y4mReader reader(path);
  const Y4mHeader& video = reader.header();

  // Declared before the session so that it outlives it, as callbacks may arrive until the session
  // has ended.
  Inbox inbox;
  // Asks for buffers in the pixel format of the input, which ReadFrame() fills directly.
  const auto attributes = Own(BQDictionaryCreateMutable(nullptr));
  Expect(
      BQDictionarySetValue(attributes.get(), kWXPixelBufferPixelFormatTypeKey, MakeNumber(video.PixelFormat()).get()));
  KXCompressionSessionRef session = nullptr;
  Check(KXCompressionSessionCreate(nullptr, video.width, video.height, kKXCodecType_H264, nullptr, attributes.get(),
                                   nullptr, Inbox::OnEncoded, &inbox, &session),
        path, "starting an encoder");
  const std::unique_ptr<KXCompressionSession, EndSession> ownedSession(session);
  ApplySettings(session, arguments);

  Recorder recorder(arguments.output, video);
  Progress progress(reader.EstimateFrameCount());
  // Runs only on this thread, so the recorder and the progress need no lock. The first failed
  // frame ends the run, unlike in decoding. A dropped frame has no sample: it is counted but not
  // written.
  const auto recordResults = [&] {
    for (const Inbox::Result& result : inbox.Take()) {
      Check(result.status, path, "frame " + std::to_string(result.frame));
      if (result.sample) recorder.Append(result.sample.get());
      progress.CountFrame();
    }
  };

  // Counts in units of one over the rate's numerator, so adding the denominator for each frame
  // keeps the time exact, without accumulated rounding.
  int64_t time = 0;
  for (uintptr_t frame = 0; !reader.AtEnd(); ++frame, time += video.rateDenominator) {
    WXPixelBufferRef buffer = nullptr;
    Check(WXPixelBufferPoolCreatePixelBuffer(nullptr, KXCompressionSessionGetPixelBufferPool(session), &buffer), path,
          "getting a pixel buffer");
    // Gives up this reference at the end of each round, also when reading or encoding throws.
    const auto ownedBuffer = Own(buffer);
    reader.ReadFrame(buffer);
    Check(KXCompressionSessionEncodeFrame(session, buffer, ZDTimeMake(time, video.rateNumerator),
                                          ZDTimeMake(video.rateDenominator, video.rateNumerator), nullptr,
                                          reinterpret_cast<void*>(frame), nullptr),
          path, "frame " + std::to_string(frame));
    // Collects whatever is ready, perhaps from earlier frames. Doing so each round keeps the queue
    // short and lets a failure surface early.
    recordResults();
  }
  // The encoder may still hold frames back, so the last results are collected after this call, and
  // only then is the track complete for Finish().
  Check(KXCompressionSessionCompleteFrames(session, kZDTimeInvalid), path, "finishing");
  recordResults();
  recorder.Finish();
  // `time` now stands at the end of the last frame: 300 frames at 30000/1001 give 300300 / 30000 =
  // 10.01 seconds.
  progress.Finish(video.width, video.height, recorder.bytesWritten(), static_cast<double>(time) / video.rateNumerator);
}

}  // namespace kxtool
