// Sessions that collect what their callbacks receive. Frames are numbered from 0 in the order of submission.

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/allocation_failure.h"
#include "tests/support/media.h"

namespace kestrix::test {

struct DecodedOutput {
  int64_t frame;
  KXStatus status;
  KXDecodeInfoFlags infoFlags;
  Ref<WXImageBufferRef> image;
  ZDTime presentationTimeStamp;
  ZDTime duration;
  std::thread::id thread = std::this_thread::get_id();
};

struct EncodedOutput {
  int64_t frame;
  KXStatus status;
  KXEncodeInfoFlags infoFlags;
  Ref<ZDSampleBufferRef> sample;
  std::thread::id thread = std::this_thread::get_id();
};

template <class Output>
class OutputCollector {
 public:
  std::vector<Output> Outputs() const { return WaitForOutputs(0); }

  // Long enough for the slowest instrumented build. A callback that never comes fails the test, which gets what came.
  static constexpr std::chrono::seconds kOutputLimit{120};

  std::vector<Output> WaitForOutputs(size_t count, std::chrono::milliseconds limit = kOutputLimit) const {
    const ReliableAllocations reliable;
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, limit, [&] { return outputs_.size() >= count; })) {
      ADD_FAILURE() << outputs_.size() << " of " << count << " outputs came within " << limit.count() << " ms";
    }
    return outputs_;
  }

  // Gives the outputs so far and forgets them, so that their buffers can go back to the pool.
  std::vector<Output> TakeOutputs() {
    const std::lock_guard lock(mutex_);
    return std::exchange(outputs_, {});
  }

  // Runs inside the callback, before the output is recorded. Set it before the first frame.
  std::function<void(const Output&)> onOutput;

 protected:
  void Collect(const Output& output) {
    const ReliableAllocations reliable;
    if (onOutput) onOutput(output);
    const std::lock_guard lock(mutex_);
    outputs_.push_back(output);
    arrived_.notify_all();
  }

  static void* RefConOf(int64_t frame) { return reinterpret_cast<void*>(static_cast<intptr_t>(frame + 1)); }
  static int64_t FrameOf(void* refCon) { return reinterpret_cast<intptr_t>(refCon) - 1; }

  int64_t submitted_ = 0;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Output> outputs_;
};

class DecodeSession : public OutputCollector<DecodedOutput> {
 public:
  explicit DecodeSession(ZDFormatDescriptionRef streamFormat, BQDictionaryRef destinationAttributes = nullptr,
                         BQDictionaryRef specification = nullptr);
  ~DecodeSession() { KXDecompressionSessionInvalidate(session); }

  KXStatus Decode(ZDSampleBufferRef sample, KXDecodeFlags flags = 0);
  KXStatus Decode(std::span<const uint8_t> bytes, KXDecodeFlags flags = 0);

  // Whether the sample got exactly one callback, with the status of the call and an image only on success.
  bool DecodesWithOneCallback(std::span<const uint8_t> bytes);

  // Waits for the frames in flight and gives all outputs.
  std::vector<DecodedOutput> Finish();

  const Ref<ZDFormatDescriptionRef> format;
  Ref<KXDecompressionSessionRef> session;  // Null when the creation failed.
  KXStatus creationStatus;
};

class EncodeSession : public OutputCollector<EncodedOutput> {
 public:
  EncodeSession(uint32_t codecType, ZDVideoDimensions size, BQDictionaryRef specification = nullptr,
                BQDictionaryRef sourceAttributes = nullptr);
  ~EncodeSession() { KXCompressionSessionInvalidate(session); }

  // Frame n gets FrameTime(n) and lasts one frame.
  KXStatus Encode(WXPixelBufferRef image, BQDictionaryRef frameProperties = nullptr);

  // Completes all frames and gives all outputs.
  std::vector<EncodedOutput> Finish();

  Ref<KXCompressionSessionRef> session;  // Null when the creation failed.
  KXStatus creationStatus;
};

}  // namespace kestrix::test
