// A compression session, and the handle through which its encoder reaches it.

#pragma once

#include <kestrix/pixel_transfer_session.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "framework/call_gate.h"
#include "framework/compression/image_description.h"
#include "framework/frame_tokens.h"
#include "framework/pools.h"
#include "platform/tasq/tasq.h"

// The session and the encoder both keep it alive, so it can still answer after the session has gone.
struct KXEncoderSession : kestrix::Instance<KXEncoderSession> {
  static constexpr char kClassName[] = "KXEncoderSession";

  explicit KXEncoderSession(KXCompressionSession& session) : owner(session) {}

  kestrix::CallGate gate;
  KXCompressionSession& owner;  // Exists while a call is inside the gate.
};

namespace kestrix {

// What decides whether a source buffer is converted, and what converts it.
struct SourceSetup {
  Ref<BQDictionaryRef> sourcePixelBufferAttributes;
  Ref<BQDictionaryRef> derivedSourceAttributes;  // From a source buffer, when the client gave none.
  Ref<BQDictionaryRef> encoderPixelBufferAttributes;
  SessionPools pools;  // The client's is for source buffers, the codec's for converted ones.
  Ref<BQDictionaryRef> pixelTransferProperties;
  Ref<KXPixelTransferSessionRef> pixelTransferSession;
};

enum class FramePath { kNone, kDirect, kConverted };

}  // namespace kestrix

struct KXCompressionSession : kestrix::Instance<KXCompressionSession> {
  static constexpr char kClassName[] = "KXCompressionSession";
  static constexpr int32_t kFramesPerQueue = 2;

  ~KXCompressionSession() { TearDown(); }

  std::string DebugDescription() const;

  // Waits for queued frames and for the calls of other threads, and lets go of the encoder and the pools. A second call
  // finds nothing to do.
  void TearDown();

  // With sessionMutex held. The buffer, which may be null, stands in for attributes that the client did not give.
  KXStatus BuildPixelBufferPools(WXPixelBufferRef sourceBuffer);

  // Queued frames keep the transfer session that they were given, so neither of these waits for them.
  void DropPixelTransferSession();
  void CopyImageDescriptionFromEncoder();

  int32_t PendingFrameCount() const;
  // The reference value of a frame, which stops being pending; nothing for a token that is not.
  std::optional<void*> TakeFrameToken(KXFrameToken token);
  // Calls the client for a pending frame, and stops it being pending: KXErrorParameter for a token that is not. The
  // callback may release the session, so nothing touches it afterwards.
  KXStatus DeliverFrame(KXFrameToken token, KXStatus status, KXEncodeInfoFlags infoFlags, ZDSampleBufferRef sample);

  // Constant once the session has been handed out.
  ZDVideoDimensions size{};
  uint32_t codecType = 0;
  kestrix::Ref<BQDictionaryRef> encoderSpecification;
  KXCompressionOutputCallback outputCallback = nullptr;
  void* outputCallbackRefCon = nullptr;
  kestrix::Ref<KXEncoderSession*> encoderSession;

  kestrix::CallGate gate;  // For the client's calls.
  std::mutex tearDownMutex;
  kestrix::VideoEncoder encoder;  // Exists while a call is inside either gate.
  std::atomic<bool> prepared{false};
  kestrix::ImageDescription imageDescription;

  mutable std::mutex sessionMutex;  // Never held during a conversion, a call of the encoder or a callback.
  kestrix::SourceSetup source;
  kestrix::RukThreadProperties threadProperties;

  mutable std::mutex frameMutex;
  kestrix::FramesByToken<void*> pendingFrames;
  std::deque<ZDTime> timeStampQueue;

  // A converted frame passes through both queues as a member of the group; the semaphores bound what waits in each.
  std::atomic<kestrix::FramePath> lastFramePath{kestrix::FramePath::kNone};
  kestrix::TasqGroup workGroup;
  kestrix::RukSemaphore preparationSemaphore{kFramesPerQueue};
  kestrix::RukSemaphore encodeSemaphore{kFramesPerQueue};
  kestrix::TasqQueue preparationQueue{"com.tarvisk.kestrix.preparationQueue"};
  kestrix::TasqQueue compressionQueue{"com.tarvisk.kestrix.compressionQueue"};
};
