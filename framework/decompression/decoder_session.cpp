/*
 * Carries decoded frames from the decoder to the client's callback, in the order of emission. An
 * emitted frame is prepared under contextMutex, which settles whether it needs conversion and
 * gives it a buffer and a transfer session. Dispatch then leaves it to the worker thread or
 * finishes it on the calling thread, and both ways end in TransferAndDeliver. Invalidation begins
 * with Interrupt and ends with ShutDown, which clears the context once no call is left inside the
 * gate.
 */
#include "framework/decompression/decoder_session.h"

#include <kestrix/platform/zendra_notification.h>

#include "platform/wexa/buffer.h"

using namespace kestrix;

namespace {

// With contextMutex held.
bool NeedsConversion(const KXDecoderSession& session, WXImageBufferRef image) {
  // When the decoder has stated its attributes, the pools decide: a shared pool means that its
  // images already suit the client. Otherwise each image is tested by itself, and a client without
  // attributes takes any image.
  if (session.context.decoderPixelBufferAttributes) return !session.context.pools.IsShared();
  const BQDictionaryRef wanted = session.client.destinationImageBufferAttributes;
  return wanted && !WXPixelBufferIsCompatibleWithAttributes(image, wanted);
}

// With contextMutex held.
KXStatus PrepareConversion(KXDecoderSession& session, DecodedFrame& frame) {
  DecoderSessionContext& context = session.context;
  // Without decoder attributes, the decision to convert did not look at the pools, so they may not
  // have been built yet.
  if (!context.decoderPixelBufferAttributes) KX_RETURN_IF_FAILED(session.BuildPixelBufferPools());
  if (!context.pixelTransferSession) {
    // Stored in the context only after its properties are set. A failure leaves the context
    // without a session, and the next frame tries again.
    Ref<KXPixelTransferSessionRef> created;
    KX_RETURN_IF_FAILED(KXPixelTransferSessionCreate(session.Allocator(), created.Out()));
    if (context.pixelTransferProperties) {
      KX_RETURN_IF_FAILED(KXSessionSetProperties(created, context.pixelTransferProperties));
    }
    context.pixelTransferSession = created;
  }
  // The frame holds its own reference, so it can still be converted after the context has moved on
  // to another session.
  frame.transferSession = context.pixelTransferSession;
  return WXPixelBufferPoolCreatePixelBuffer(session.Allocator(), context.pools.client, frame.outputBuffer.Out());
}

// The attachments go onto the decoder's image before any conversion. An error returned here
// becomes the status of the frame, which is still delivered.
KXStatus PrepareImage(KXDecoderSession& session, DecodedFrame& frame) {
  if (!IsBuffer(frame.image)) return KXErrorParameter;
  const std::lock_guard lock(session.contextMutex);
  DecompressionSession_AttachImageDescription(frame.image, session.context.formatDescription);
  session.context.frameColorSpace.AttachTo(frame.image, session.context.formatDescription);
  return NeedsConversion(session, frame.image) ? PrepareConversion(session, frame) : KXSuccess;
}

KXStatus Convert(KXDecoderSession& session, DecodedFrame& frame) {
  // The transfer session is shared between frames. The lock keeps the speed setting and the
  // transfer together, so that another frame cannot change the setting in between.
  const std::lock_guard lock(session.transferMutex);
  const bool highSpeed = !(frame.decodeFlags & KXDecodeFlagNoHighSpeedTransfer);
  KXSessionSetProperty(frame.transferSession, "EnableHighSpeedTransfer"_bq, BooleanOf(highSpeed));
  const KXStatus status = KXPixelTransferSessionTransferImage(frame.transferSession, frame.image, frame.outputBuffer);
  // Done on failure too. The status, not the image, decides whether the client gets to see it.
  frame.image = frame.outputBuffer;
  return status == KXSuccess ? status : RukSignalErrorAt(status);
}

// Frames reach the client in the order of their emission, whichever way each takes.
void Dispatch(KXDecoderSession& session, DecodedFrame& frame) {
  // Only a frame that needs conversion and was submitted as asynchronous may leave this thread.
  const bool mayQueue = frame.outputBuffer && (frame.decodeFlags & KXDecodeFlagAsynchronous);
  if (mayQueue && session.asyncTransfer.Queue(frame)) return;
  // If frame 1 is still being converted on the worker and frame 2 needs no conversion, frame 2
  // waits here until frame 1 has been delivered. Without the wait it would overtake.
  session.asyncTransfer.Drain();
  session.TransferAndDeliver(frame);
}

}  // namespace

KXDecoderSession::KXDecoderSession(DecompressionClient owner, ZDFormatDescriptionRef format)
    : client(std::move(owner)), context{Retain(format)} {}

Ref<ZDFormatDescriptionRef> KXDecoderSession::FormatDescription() const {
  const std::lock_guard lock(contextMutex);
  return context.formatDescription;
}

KXStatus KXDecoderSession::BuildPixelBufferPools() {
  Ref<BQDictionaryRef> poolAttributes;
  // A requested count of 0 stands for no request, and the pool attributes then stay null.
  if (context.pools.stale && context.requestedMinimumBufferCount != 0) {
    poolAttributes = MakeDictionary({{kWXPixelBufferPoolMinimumBufferCountKey, context.requestedMinimumBufferCount}});
  }
  return context.pools.Refresh({Allocator(), client.destinationImageBufferAttributes,
                                context.decoderPixelBufferAttributes, poolAttributes,
                                ZDVideoFormatDescriptionGetDimensions(context.formatDescription)});
}

// A frame that was past the decoder when a callback invalidated the session still gets its callback, with
// KXErrorInvalidSession. Once invalidation has finished, no frame reaches this point.
void KXDecoderSession::TransferAndDeliver(DecodedFrame& frame) noexcept {
  const CallGate::Pass pass(gate);
  if (!pass) {
    frame.status = KXErrorInvalidSession;
  } else if (frame.status == KXSuccess && frame.outputBuffer) {
    frame.status = Convert(*this, frame);
  }

  // The entry is copied out but stays registered during the callback.
  const DecompressionFrameEntry entry = frames.Lookup(frame.token);
  {
    // A failed frame has no image, whichever emission it came through: the public header promises so.
    const CallGate::Pass inCallback(callbacks);
    client.callback.outputCallback(client.callback.outputCallbackRefCon, entry.sourceFrameRefCon, frame.status,
                                   frame.infoFlags, frame.status == KXSuccess ? frame.image.Get() : nullptr,
                                   entry.outputPresentationTimeStamp, entry.outputDuration);
  }
  // Retired only after the callback has returned. A thread that waits for the frames therefore
  // does not go on while the client is still handling this one.
  frames.Remove(frame.token);
  // The session only names the sender, so it may have been released by the callback.
  ZDNotificationCenterPostNotification(ZDNotificationCenterGetDefaultLocalCenter(),
                                       kKXDecompressionSessionNotification_FrameDecodeCompleted, client.session,
                                       nullptr);
}

// May run more than once: ShutDown repeats it in case it was not called before.
void KXDecoderSession::Interrupt() {
  frames.Abandon();
  asyncTransfer.RequestStop();
}

// The order matters. The worker ends only after a stop request, so that comes before the join. The
// gate then closes and waits for calls still inside, and only after that may the context they use
// be cleared.
void KXDecoderSession::ShutDown() {
  Interrupt();
  asyncTransfer.Join();
  gate.CloseAndWait();
  const std::lock_guard lock(contextMutex);
  context = {};
}

// Needs no lock, because the client part is constant for the life of this object. The reference is
// borrowed.
BQDictionaryRef KXDecoderSessionGetDestinationPixelBufferAttributes(KXDecoderSessionRef session) {
  const bool isLive = KXDecoderSessionTrace(session) == KXSuccess;
  return isLive ? session->client.destinationImageBufferAttributes.Get() : nullptr;
}

// Null withdraws the decoder's wishes, and images are then tested one by one. The pools are marked
// stale under the same lock, so the next build sees both changes together.
KXStatus KXDecoderSessionSetPixelBufferAttributes(KXDecoderSessionRef session, BQDictionaryRef attributes) {
  return CallThroughGate(session, [&] {
    if (!IsValidOrNull(attributes)) return KXErrorParameter;
    const std::lock_guard lock(session->contextMutex);
    session->context.decoderPixelBufferAttributes = Retain(attributes);
    session->context.pools.stale = true;
    return KXSuccess;
  });
}

// There is no status to return, so a closed gate and a failed build both give null.
WXPixelBufferPoolRef KXDecoderSessionGetPixelBufferPool(KXDecoderSessionRef session) {
  WXPixelBufferPoolRef pool = nullptr;
  CallThroughGate(session, [&] {
    const std::lock_guard lock(session->contextMutex);
    KX_RETURN_IF_FAILED(session->BuildPixelBufferPools());
    pool = session->context.pools.Lend(session->context.pools.codec);
    return KXSuccess;
  });
  return pool;
}

// Each frame is dispatched, also one that failed or whose image the client did not want, because
// dispatch is what leads to the callback and retires the token.
KXStatus KXDecoderSessionEmitDecodedFrame(KXDecoderSessionRef session, KXFrameToken frameToken, KXStatus status,
                                          KXDecodeInfoFlags infoFlags, WXImageBufferRef imageBuffer) {
  return CallThroughGate(session, [&] {
    const std::optional<KXDecodeFlags> decodeFlags = session->frames.TakeDecodeFlags(frameToken);
    DecodedFrame frame{frameToken, status, infoFlags, decodeFlags.value_or(0)};
    if (status == KXSuccess && imageBuffer && !(frame.decodeFlags & KXDecodeFlagDoNotOutputFrame)) {
      frame.image = Retain(imageBuffer);
      // Building the pools can throw. The exception becomes the status of the frame, so delivery
      // still takes place.
      frame.status = Guarded([&] { return PrepareImage(*session, frame); });
    }
    Dispatch(*session, frame);
    return decodeFlags ? KXSuccess : KXErrorParameter;
  });
}

// Skips the preparation: no attachments are added and no output buffer is set. The frame is
// therefore never queued, and is delivered on the calling thread after the worker has drained.
KXStatus KXRemoteDecoderSessionEmitDecodedFrame(KXDecoderSessionRef session, KXFrameToken frameToken, KXStatus status,
                                                KXDecodeInfoFlags infoFlags, WXImageBufferRef imageBuffer) {
  return CallThroughGate(session, [&] {
    DecodedFrame frame{frameToken, status, infoFlags, 0, Retain(imageBuffer)};
    Dispatch(*session, frame);
    return KXSuccess;
  });
}

// Ignores its variable arguments. The result only tells whether the gate still lets calls in.
KXStatus KXDecoderSessionTrace(KXDecoderSessionRef session, ...) {
  return CallThroughGate(session, [] { return KXSuccess; });
}
