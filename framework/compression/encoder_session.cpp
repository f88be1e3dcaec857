// The functions through which an encoder talks to its session.

#include "framework/compression/session.h"

using namespace kestrix;

KXStatus KXEncoderSessionSetPixelBufferAttributes(KXEncoderSessionRef session, BQDictionaryRef attributes) {
  return CallThroughGate(session, [&] {
    if (!IsValidOrNull(attributes)) return KXErrorParameter;
    const std::lock_guard lock(session->owner.sessionMutex);
    session->owner.source.encoderPixelBufferAttributes = Retain(attributes);
    session->owner.source.pools.stale = true;
    return KXSuccess;
  });
}

KXStatus KXEncoderSessionCreateVideoFormatDescription(KXEncoderSessionRef session, uint32_t codecType, int32_t width,
                                                      int32_t height, BQDictionaryRef extensions,
                                                      ZDFormatDescriptionRef* formatDescriptionOut) {
  return CopyThroughGate(session, formatDescriptionOut, [&](Ref<ZDFormatDescriptionRef>& description) {
    if (!IsValidOrNull(extensions)) return KXErrorParameter;
    KXCompressionSession& owner = session->owner;
    owner.CopyImageDescriptionFromEncoder();
    return ZDVideoFormatDescriptionCreate(owner.Allocator(), codecType, width, height,
                                          owner.imageDescription.Complete(extensions), description.Out());
  });
}

KXStatus KXEncoderSessionEmitEncodedFrame(KXEncoderSessionRef session, KXFrameToken frameToken, KXStatus status,
                                          KXEncodeInfoFlags infoFlags, ZDSampleBufferRef sampleBuffer) {
  return CallThroughGate(session, [&] {
    if (status == KXSuccess && !IsValidOrNull(sampleBuffer)) return KXErrorParameter;
    return session->owner.DeliverFrame(frameToken, status, infoFlags, status == KXSuccess ? sampleBuffer : nullptr);
  });
}

KXStatus KXEncoderSessionEnqueuePresentationTimeStamp(KXEncoderSessionRef session, ZDTime presentationTimeStamp) {
  return CallThroughGate(session, [&] {
    if (!ZDTimeIsNumeric(presentationTimeStamp)) return KXErrorParameter;
    const std::lock_guard lock(session->owner.frameMutex);
    session->owner.timeStampQueue.push_back(presentationTimeStamp);
    return KXSuccess;
  });
}

KXStatus KXEncoderSessionDequeueDecodeTimeStamp(KXEncoderSessionRef session, ZDTime* decodeTimeStampOut) {
  return CallThroughGate(session, [&] {
    const std::lock_guard lock(session->owner.frameMutex);
    std::deque<ZDTime>& queue = session->owner.timeStampQueue;
    if (queue.empty()) return KXErrorParameter;
    if (decodeTimeStampOut) *decodeTimeStampOut = queue.front();
    queue.pop_front();
    return KXSuccess;
  });
}
