// The output path of a decompression session, which is what a decoder's KXDecoderSessionRef points at. The session
// and the decoder both keep it alive, so it can still answer after the session has gone.

#pragma once

#include <mutex>

#include "framework/call_gate.h"
#include "framework/decompression/async_pixel_transfer.h"
#include "framework/decompression/frames_being_decoded.h"
#include "framework/decompression/image_attachments.h"
#include "framework/pools.h"

namespace kestrix {

// What the client and the decoder have asked for, and what was built from it.
struct DecoderSessionContext {
  Ref<ZDFormatDescriptionRef> formatDescription;
  Ref<BQDictionaryRef> decoderPixelBufferAttributes;
  int32_t requestedMinimumBufferCount = 0;
  SessionPools pools;  // The client's is the output pool.
  Ref<BQDictionaryRef> pixelTransferProperties;
  Ref<KXPixelTransferSessionRef> pixelTransferSession;
  ColorSpaceCache frameColorSpace;
  ColorSpaceCache blackBufferColorSpace;
  int32_t clientPID = 0;
  bool throttleForBackground = false;
};

struct DecompressionClient {
  const void* session;  // Only names the sender of notifications.
  KXDecompressionOutputCallbackRecord callback;
  Ref<BQDictionaryRef> destinationImageBufferAttributes;
};

}  // namespace kestrix

struct KXDecoderSession : kestrix::Instance<KXDecoderSession> {
  static constexpr char kClassName[] = "KXDecoderSession";

  KXDecoderSession(kestrix::DecompressionClient owner, ZDFormatDescriptionRef format);

  kestrix::Ref<ZDFormatDescriptionRef> FormatDescription() const;

  // With contextMutex held. Throws std::bad_alloc.
  KXStatus BuildPixelBufferPools();

  // Converts the frame if it needs that, calls the client, retires the frame and posts the notification.
  void TransferAndDeliver(kestrix::DecodedFrame& frame) noexcept;

  // The first step of invalidation: wakes every thread that waits here.
  void Interrupt();
  // The last step: afterwards no other thread is inside, and no callback starts.
  void ShutDown();

  const kestrix::DecompressionClient client;
  kestrix::CallGate gate;
  kestrix::CallGate callbacks;  // Never closed: it only knows which threads are inside the client's callback.
  kestrix::FramesBeingDecoded frames;
  kestrix::AsyncPixelTransfer asyncTransfer{*this};

  mutable std::mutex contextMutex;  // Never held during a conversion or a callback.
  kestrix::DecoderSessionContext context;

  std::mutex transferMutex;  // A pixel transfer session serves one thread at a time.
};
