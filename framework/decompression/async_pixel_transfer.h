// The thread that converts decoded frames while the decoder goes on.

#pragma once

#include <kestrix/pixel_transfer_session.h>
#include <kestrix/plugin.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/cxx/ref.h"
#include "platform/zendra/thread.h"

namespace kestrix {

// A frame on its way from the decoder to the client.
struct DecodedFrame {
  KXFrameToken token;
  KXStatus status;
  KXDecodeInfoFlags infoFlags;
  KXDecodeFlags decodeFlags = 0;
  Ref<WXImageBufferRef> image;

  // Set when the image must be converted.
  Ref<WXPixelBufferRef> outputBuffer;
  Ref<KXPixelTransferSessionRef> transferSession;
};

// One frame is converted and one may wait, so work never piles up behind a fast decoder.
class AsyncPixelTransfer {
 public:
  explicit AsyncPixelTransfer(KXDecoderSession& owner) : owner_(owner) {
    SetThreadProperties({kRukPriorityVideoDecode});
  }

  // Takes the frame, blocking while another waits. False when the caller must convert it itself: the preference
  // forbids the thread, it cannot be started, it is stopping, or it is the caller.
  bool Queue(DecodedFrame& frame);
  // Waits until the queued frames have been delivered, unless the thread is stopping or is the caller.
  void Drain();

  void SetThreadProperties(const RukThreadProperties& properties);

  // The waiting frame, if any, is delivered with KXErrorInvalidSession.
  void RequestStop();
  void Join() { thread_.RukThreadJoin(); }

 private:
  void Serve();

  KXDecoderSession& owner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<DecodedFrame> slot_;
  bool converting_ = false;
  bool stopRequested_ = false;
  RukThread thread_;  // Guarded by the mutex until a stop is requested.
};

}  // namespace kestrix
