// From the client's pictures to the encoder: directly, or through a conversion in the background.

#include <kestrix/pixel_transfer_keys.h>

#include <memory>

#include "framework/compression/session.h"
#include "platform/cxx/media.h"

using namespace kestrix;

namespace {

using Methods = KXVideoEncoderClassRecord;

struct CompressionFrameContext {
  Ref<KXCompressionSessionRef> session;
  Ref<WXPixelBufferRef> imageBuffer;
  ZDTime presentationTimeStamp;
  ZDTime duration;
  Ref<BQDictionaryRef> frameProperties;
  KXFrameToken frameToken = 0;

  // Set when the buffer must be converted.
  Ref<KXPixelTransferSessionRef> pixelTransferSession;
  Ref<WXPixelBufferPoolRef> transferPool;
};

// ---- Choosing the path, with sessionMutex held ----

bool IsSquare(BQTypeRef pixelAspectRatio) {
  return RukBQEqual(Get(pixelAspectRatio, kWXImageBufferPixelAspectRatioHorizontalSpacingKey),
                    Get(pixelAspectRatio, kWXImageBufferPixelAspectRatioVerticalSpacingKey));
}

bool CompressionSession_IsBufferCompatible(const KXCompressionSession& session, WXPixelBufferRef buffer) {
  if (!WXPixelBufferIsCompatibleWithAttributes(buffer, session.source.encoderPixelBufferAttributes)) return false;
  const BQTypeRef scalingMode = Get(session.source.pixelTransferProperties, kKXPixelTransferPropertyKey_ScalingMode);
  if (IsOneOf(scalingMode, {nullptr, kKXScalingMode_Normal})) return true;

  const BQTypeRef ratio = AttachmentOf(buffer, kWXImageBufferPixelAspectRatioKey);
  const Ref<BQTypeRef> wantedRatio = session.imageDescription.Value(kKXCompressionPropertyKey_PixelAspectRatio);
  return (RukBQEqual(ratio, wantedRatio) || (IsSquare(ratio) && IsSquare(wantedRatio))) &&
         RukBQEqual(AttachmentOf(buffer, kWXImageBufferCleanApertureKey),
                    session.imageDescription.Value(kKXCompressionPropertyKey_CleanAperture));
}

KXStatus CreatePixelTransferSession(KXCompressionSession& session) {
  Ref<KXPixelTransferSessionRef> transfer;
  KX_RETURN_IF_FAILED(KXPixelTransferSessionCreate(session.Allocator(), transfer.Out()));
  if (const BQDictionaryRef properties = session.source.pixelTransferProperties) {
    KX_RETURN_IF_FAILED(KXSessionSetProperties(transfer, properties));
  }
  Ref<BQTypeRef> ratio = session.imageDescription.Value(kKXCompressionPropertyKey_PixelAspectRatio);
  if (!ratio) {
    ratio = MakeDictionary({{kWXImageBufferPixelAspectRatioHorizontalSpacingKey, 1},
                            {kWXImageBufferPixelAspectRatioVerticalSpacingKey, 1}});
  }
  KX_RETURN_IF_FAILED(KXSessionSetProperty(transfer, kKXPixelTransferPropertyKey_DestinationPixelAspectRatio, ratio));
  if (const Ref<BQTypeRef> aperture = session.imageDescription.Value(kKXCompressionPropertyKey_CleanAperture)) {
    KX_RETURN_IF_FAILED(KXSessionSetProperty(transfer, kKXPixelTransferPropertyKey_DestinationCleanAperture, aperture));
  }
  session.source.pixelTransferSession = transfer;
  return KXSuccess;
}

KXStatus PlanConversion(KXCompressionSession& session, CompressionFrameContext& frame) {
  if (CompressionSession_IsBufferCompatible(session, frame.imageBuffer)) return KXSuccess;
  KX_RETURN_IF_FAILED(session.BuildPixelBufferPools(frame.imageBuffer));
  if (!session.source.pixelTransferSession) KX_RETURN_IF_FAILED(CreatePixelTransferSession(session));
  frame.pixelTransferSession = session.source.pixelTransferSession;
  frame.transferPool = session.source.pools.codec;
  return KXSuccess;
}

// ---- The work of the queues ----

// Reaches the client unless the encoder has emitted the frame already. It does not need the encoder's gate, so frames
// queued before a callback invalidated the session still get their callback.
void EmitFailure(const CompressionFrameContext& frame, KXStatus status) {
  if (frame.session->DeliverFrame(frame.frameToken, status, 0, nullptr) != KXSuccess)
    RukSignalErrorAt(KXErrorParameter);
}

void CompressionSession_EncodeWork(const CompressionFrameContext& frame) {
  const CallGate::Pass pass(frame.session->encoderSession->gate);
  if (!pass) return EmitFailure(frame, KXErrorInvalidSession);
  KXEncodeInfoFlags infoFlags = 0;
  const KXStatus status =
      frame.session->encoder.Call(&Methods::KXVideoEncoder_EncodeFrame, frame.frameToken, frame.imageBuffer.Get(),
                                  frame.presentationTimeStamp, frame.duration, frame.frameProperties.Get(), &infoFlags);
  if (status != KXSuccess) EmitFailure(frame, status);
}

// Takes a place from the semaphore and gives it back when the work has run, or when it cannot be queued.
template <class Work>
KXStatus QueueWork(const std::shared_ptr<CompressionFrameContext>& frame, TasqQueue& queue, RukSemaphore& places,
                   Work work) {
  places.RukSemaphoreWaitRelative();
  const KXStatus status = Guarded([&] {
    return tasq_group_async_f(frame->session->workGroup, queue, [frame, work, &places] {
      work(frame);
      places.RukSemaphoreSignal();
    });
  });
  if (status != KXSuccess) places.RukSemaphoreSignal();
  return status;
}

KXStatus Convert(CompressionFrameContext& frame) {
  Ref<WXPixelBufferRef> converted;
  KX_RETURN_IF_FAILED(
      WXPixelBufferPoolCreatePixelBuffer(frame.session->Allocator(), frame.transferPool, converted.Out()));
  KX_RETURN_IF_FAILED(KXPixelTransferSessionTransferImage(frame.pixelTransferSession, frame.imageBuffer, converted));
  frame.imageBuffer = converted;
  return KXSuccess;
}

// A failure goes through the compression queue too, so that callbacks keep their order and never overlap.
void CompressionSession_TransferThenEncodeWork(const std::shared_ptr<CompressionFrameContext>& frame) {
  KXCompressionSession& session = *frame->session;
  const KXStatus conversion = Convert(*frame);
  const KXStatus queueing = QueueWork(frame, session.compressionQueue, session.encodeSemaphore, [conversion](auto& f) {
    conversion == KXSuccess ? CompressionSession_EncodeWork(*f) : EmitFailure(*f, conversion);
  });
  if (queueing != KXSuccess) tasq_sync_f(session.compressionQueue, [&] { EmitFailure(*frame, queueing); });
}

// ---- On the client's thread ----

KXStatus CompressionSession_PrepareOnce(KXCompressionSession& session) {
  return session.prepared.exchange(true) ? KXSuccess
                                         : session.encoder.CallOptional(&Methods::KXVideoEncoder_PrepareToEncodeFrames);
}

KXStatus CompressionSession_EnqueueFrame(const std::shared_ptr<CompressionFrameContext>& frame,
                                         void* sourceFrameRefCon) {
  KXCompressionSession& session = *frame->session;
  session.CopyImageDescriptionFromEncoder();
  {
    const std::lock_guard sessionLock(session.sessionMutex);
    KX_RETURN_IF_FAILED(PlanConversion(session, *frame));
    const std::lock_guard frameLock(session.frameMutex);
    frame->frameToken = session.pendingFrames.Add(sourceFrameRefCon);
  }

  // Each path keeps its own frames in order; at a change of path the frames on the old one go first.
  const FramePath path = frame->transferPool ? FramePath::kConverted : FramePath::kDirect;
  if (session.lastFramePath.exchange(path) != path) tasq_group_wait(session.workGroup);
  const KXStatus status = path == FramePath::kDirect
                              ? tasq_sync_f(session.compressionQueue, [&] { CompressionSession_EncodeWork(*frame); })
                              : QueueWork(frame, session.preparationQueue, session.preparationSemaphore,
                                          CompressionSession_TransferThenEncodeWork);
  if (status != KXSuccess) session.TakeFrameToken(frame->frameToken);
  return status;
}

}  // namespace

KXStatus KXCompressionSessionPrepareToEncodeFrames(KXCompressionSessionRef session) {
  return CallThroughGate(session, [&] { return CompressionSession_PrepareOnce(*session); });
}

KXStatus KXCompressionSessionEncodeFrame(KXCompressionSessionRef session, WXImageBufferRef imageBuffer,
                                         ZDTime presentationTimeStamp, ZDTime duration, BQDictionaryRef frameProperties,
                                         void* sourceFrameRefCon, KXEncodeInfoFlags* infoFlagsOut) {
  if (!IsValid(imageBuffer) || !IsValidOrNull(frameProperties)) return RukSignalErrorAt(KXErrorParameter);
  return CallThroughGate(session, [&] {
    const KXStatus status = Guarded([&] {
      if (infoFlagsOut) *infoFlagsOut = 0;
      KX_RETURN_IF_FAILED(CompressionSession_PrepareOnce(*session));
      if (infoFlagsOut) *infoFlagsOut = KXEncodeInfoAsynchronous;
      return CompressionSession_EnqueueFrame(
          std::make_shared<CompressionFrameContext>(CompressionFrameContext{
              Retain(session), Retain(imageBuffer), presentationTimeStamp, duration, Retain(frameProperties)}),
          sourceFrameRefCon);
    });
    if (status != KXSuccess) {
      tasq_group_wait(session->workGroup);  // The callbacks of earlier frames come first.
      session->outputCallback(session->outputCallbackRefCon, sourceFrameRefCon, status, 0, nullptr);
    }
    return status;
  });
}

KXStatus KXCompressionSessionCompleteFrames(KXCompressionSessionRef session,
                                            ZDTime completeUntilPresentationTimeStamp) {
  return CallThroughGate(session, [&] {
    tasq_group_wait(session->workGroup);
    KXStatus status = KXSuccess;
    if (session->lastFramePath == FramePath::kNone) return status;
    KX_RETURN_IF_FAILED(tasq_sync_f(session->compressionQueue, [&] {
      status = session->encoder.Call(&Methods::KXVideoEncoder_CompleteFrames, completeUntilPresentationTimeStamp);
    }));
    return status;
  });
}
