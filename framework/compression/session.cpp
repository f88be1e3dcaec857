// Creation and invalidation of compression sessions, and their pools.

#include "framework/compression/session.h"

#include "framework/registry.h"
#include "platform/zendra/base_object.h"

using namespace kestrix;

namespace {

KXStatus RegisterCallbacks() {
  return KXSessionRegisterCallbacksForTypeID(
      &kSessionCallbacks<KXCompressionSessionCopySupportedPropertyDictionary, KXCompressionSessionSetProperty,
                         KXCompressionSessionCopyProperty, KXCompressionSessionSetProperties,
                         KXCompressionSessionCopySerializableProperties>,
      KXCompressionSession::TypeID());
}

// What the encoder emits while it is invalidated still reaches the client.
void StopEncoder(KXCompressionSession& session) {
  session.encoder.Invalidate();
  session.encoderSession->gate.CloseAndWait();
  session.encoder.Release();
}

KXStatus StartEncoder(KXCompressionSession& session, Ref<ZDBaseObjectRef> encoder, BQAllocatorRef dataAllocator) {
  session.encoderSession = Make<KXEncoderSession>(session.Allocator(), session);
  ZDBaseObjectKeepAlive(encoder, session.encoderSession);
  session.encoder.Attach(std::move(encoder));
  if (const BQTypeRef usage = Get(session.encoderSpecification, kKXCompressionPropertyKey_Usage)) {
    session.encoder.SetProperty(kKXCompressionPropertyKey_Usage, usage);
  }
  const KXStatus status =
      session.encoder.Call(&KXVideoEncoderClassRecord::KXVideoEncoder_StartSession, session.encoderSession.Get(),
                           session.size.width, session.size.height, dataAllocator);
  if (status != KXSuccess) {
    StopEncoder(session);
    // The next candidate must not inherit this one's wishes.
    session.source.encoderPixelBufferAttributes = nullptr;
    session.imageDescription.MarkDirty();
  }
  return status;
}

}  // namespace

std::string KXCompressionSession::DebugDescription() const {
  const std::lock_guard lock(sessionMutex);
  return Format(
      "<KXCompressionSession %p [%p]>{%d x %d '%.4s', videoEncoder:%p, sourcePixelBufferAttributes:%p, "
      "encoderPixelBufferAttributes:%p, sourcePixelBufferPool:%p, pixelTransferBufferPool:%p, outputCallback:%p, "
      "outputCallbackRefCon:%p, pendingFrameCount:%d}",
      AddressOf(this), AddressOf(Allocator()), size.width, size.height, FourCCText(codecType).c_str(),
      AddressOf(gate.IsClosed() ? nullptr : encoder.Object()), AddressOf(source.sourcePixelBufferAttributes),
      AddressOf(source.encoderPixelBufferAttributes), AddressOf(source.pools.client), AddressOf(source.pools.codec),
      reinterpret_cast<void*>(outputCallback), outputCallbackRefCon, PendingFrameCount());
}

// When the last reference is that of a queued frame, this runs as a member of the group. No other frame is queued
// then, and neither the group nor the queue waits for the calling thread.
void KXCompressionSession::TearDown() {
  if (!encoderSession) return;
  const std::lock_guard tearDownLock(tearDownMutex);
  gate.CloseAndWait();
  tasq_group_wait(workGroup);
  StopEncoder(*this);
  preparationQueue.Close();
  compressionQueue.Close();
  const std::lock_guard lock(sessionMutex);
  source = {};
}

KXStatus KXCompressionSession::BuildPixelBufferPools(WXPixelBufferRef sourceBuffer) {
  BQDictionaryRef clientAttributes = source.sourcePixelBufferAttributes;
  if (!clientAttributes && sourceBuffer) {
    Ref<BQDictionaryRef>& derived = source.derivedSourceAttributes;
    if (!derived || !WXPixelBufferIsCompatibleWithAttributes(sourceBuffer, derived)) {
      derived = MakeDictionary({{kWXPixelBufferPixelFormatTypeKey, WXPixelBufferGetPixelFormatType(sourceBuffer)},
                                {kWXPixelBufferHeightKey, WXPixelBufferGetHeight(sourceBuffer)},
                                {kWXPixelBufferWidthKey, WXPixelBufferGetWidth(sourceBuffer)}});
      source.pools.stale = true;
    }
    clientAttributes = derived;
  }
  return source.pools.Refresh({Allocator(), clientAttributes, source.encoderPixelBufferAttributes, nullptr, size});
}

void KXCompressionSession::DropPixelTransferSession() {
  const std::lock_guard lock(sessionMutex);
  source.pixelTransferSession = nullptr;
}

void KXCompressionSession::CopyImageDescriptionFromEncoder() {
  if (imageDescription.RefreshFrom(encoder)) DropPixelTransferSession();
}

int32_t KXCompressionSession::PendingFrameCount() const {
  const std::lock_guard lock(frameMutex);
  return pendingFrames.Count();
}

std::optional<void*> KXCompressionSession::TakeFrameToken(KXFrameToken token) {
  const std::lock_guard lock(frameMutex);
  const auto frame = pendingFrames.entries.extract(token);
  return frame ? std::optional(frame.mapped()) : std::nullopt;
}

KXStatus KXCompressionSession::DeliverFrame(KXFrameToken token, KXStatus status, KXEncodeInfoFlags infoFlags,
                                            ZDSampleBufferRef sample) {
  const std::optional<void*> sourceFrameRefCon = TakeFrameToken(token);
  if (!sourceFrameRefCon) return KXErrorParameter;
  outputCallback(outputCallbackRefCon, *sourceFrameRefCon, status, infoFlags, sample);
  return KXSuccess;
}

BQTypeID KXCompressionSessionGetTypeID() {
  RegisterCallbacks();
  return KXCompressionSession::TypeID();
}

KXStatus KXCompressionSessionCreate(BQAllocatorRef allocator, int32_t width, int32_t height, uint32_t codecType,
                                    BQDictionaryRef encoderSpecification, BQDictionaryRef sourceImageBufferAttributes,
                                    BQAllocatorRef compressedDataAllocator, KXCompressionOutputCallback outputCallback,
                                    void* outputCallbackRefCon, KXCompressionSessionRef* sessionOut) {
  if (!outputCallback || width < 1 || height < 1) return RukSignalErrorAt(KXErrorParameter);
  return CreateInto(sessionOut, [&](Ref<KXCompressionSessionRef>& session) {
    if (!IsValidOrNull(encoderSpecification) || !IsValidOrNull(sourceImageBufferAttributes) ||
        !IsValidOrNull(compressedDataAllocator)) {
      return RukSignalErrorAt(KXErrorParameter);
    }
    KX_RETURN_IF_FAILED(RegisterCallbacks());
    session = Make<KXCompressionSession>(allocator);
    session->size = {width, height};
    session->codecType = codecType;
    session->encoderSpecification = Retain(encoderSpecification);
    session->source.sourcePixelBufferAttributes = Retain(sourceImageBufferAttributes);
    session->outputCallback = outputCallback;
    session->outputCallbackRefCon = outputCallbackRefCon;
    return StartBestCodec({CodecKind::kEncoder, codecType, encoderSpecification, allocator}, [&](auto encoder) {
      return StartEncoder(*session, std::move(encoder), compressedDataAllocator);
    });
  });
}

void KXCompressionSessionInvalidate(KXCompressionSessionRef session) {
  if (!IsValid(session)) return;
  const Ref<KXCompressionSessionRef> alive = Retain(session);
  CallGate& encoderGate = session->encoderSession->gate;
  if (!session->gate.IsThisThreadInside() && !encoderGate.IsThisThreadInside()) return session->TearDown();

  // Inside a callback the encoder is somewhere up the stack, and other threads may be waiting for this one.
  session->gate.Close();
  encoderGate.Close();
}

WXPixelBufferPoolRef KXCompressionSessionGetPixelBufferPool(KXCompressionSessionRef session) {
  WXPixelBufferPoolRef pool = nullptr;
  CallThroughGate(session, [&] {
    const std::lock_guard lock(session->sessionMutex);
    KX_RETURN_IF_FAILED(session->BuildPixelBufferPools(nullptr));
    pool = session->source.pools.Lend(session->source.pools.client);
    return KXSuccess;
  });
  return pool;
}
