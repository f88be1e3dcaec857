// A codec whose every move a test dictates. It is written against the C contract, as a third party's would be.

#pragma once

#include <kestrix/kestrix.h>

#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/sessions.h"

namespace kestrix::test {

inline constexpr ZDVideoDimensions kSize{32, 16};

// Holds threads up until the test lets them go.
class Latch {
 public:
  void Open() { promise_.set_value(); }
  void Wait() const { std::shared_future(opened_).wait(); }
  bool OpensWithin(int milliseconds) const {
    return std::shared_future(opened_).wait_for(std::chrono::milliseconds(milliseconds)) == std::future_status::ready;
  }

 private:
  std::promise<void> promise_;
  const std::shared_future<void> opened_ = promise_.get_future();
};

// Registered for life as both a decoder and an encoder. Set the script before creating a session.
class ScriptedCodec {
 public:
  // A codec for a codec type of its own, or a further one for that of a rival.
  static ScriptedCodec& Register(BQDictionaryRef info = nullptr, const ScriptedCodec* rival = nullptr);

  // ---- The script ----
  KXBaseClassRecord base;
  KXVideoDecoderClassRecord decoder;
  KXVideoEncoderClassRecord encoder;
  KXStatus createStatus = KXSuccess;
  KXStatus startStatus = KXSuccess;
  KXStatus prepareStatus = KXSuccess;
  Ref<BQDictionaryRef> attributes = MakePixelBufferAttributes({kWXPixelFormat_420v}, kSize);
  Ref<BQMutableDictionaryRef> properties = MakeDictionary();  // The supported keys, with their values.
  std::function<KXStatus(KXFrameToken)> onDecode = [this](KXFrameToken token) { return EmitPicture(token); };
  std::function<KXStatus(KXFrameToken, WXImageBufferRef)> onEncode =
      [this](KXFrameToken token, WXImageBufferRef image) { return EmitSample(token, image); };

  // ---- Moves for a script ----
  // A picture from the pool whose every byte is 100 + token.
  KXStatus EmitPicture(KXFrameToken token, KXStatus status = KXSuccess);
  // A sample with the picture's visible bytes.
  KXStatus EmitSample(KXFrameToken token, WXImageBufferRef image);
  // Runs on a thread of the codec, after the work that was given before. Invalidation waits for it.
  void Later(std::function<void()> work);

  // ---- What happened ----
  // The calls so far, such as "create start decode1 invalidate finalize".
  std::string Log() const;
  // Waits until the log has the call.
  void WaitFor(std::string_view call) const;

  uint32_t type = 0;
  ZDBaseObjectRef object = nullptr;
  KXDecoderSessionRef decoderSession = nullptr;
  KXEncoderSessionRef encoderSession = nullptr;

 private:
  template <int Rank, bool IsDecoder>
  static KXStatus Create(uint32_t codecType, BQAllocatorRef allocator, ZDBaseObjectRef* objectOut);
  static ScriptedCodec& Of(ZDBaseObjectRef object, std::string_view call = {});
  ScriptedCodec();
  void FillDecoderRecord();
  void FillEncoderRecord();

  const KXPluginMethodTable decoderMethods_{nullptr, &base, &decoder};
  const KXPluginMethodTable encoderMethods_{nullptr, &base, &encoder};
  mutable std::mutex mutex_;
  std::string log_;
  std::thread lastThread_;
};

}  // namespace kestrix::test
