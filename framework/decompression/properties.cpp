// The properties of decompression sessions.

#include "framework/decompression/session.h"
#include "framework/session_property.h"

using namespace kestrix;

namespace {

using Session = KXDecompressionSession;
using Value = Ref<BQTypeRef>;

// The context, locked for as long as this lives.
struct LockedContext {
  // The reference is declared before the lock and so is bound before its mutex is taken. The
  // session must already have its output.
  explicit LockedContext(Session& session) : output(*session.output), lock(output.contextMutex) {}
  DecoderSessionContext* operator->() const { return &output.context; }

  // Both values are read from the context and handed over together, so a change of one does not
  // lose the other. Callers store the new value first.
  void ApplyThreadProperties() const {
    const int32_t priority = output.context.throttleForBackground ? kRukPriorityBackground : kRukPriorityVideoDecode;
    output.asyncTransfer.SetThreadProperties({priority, output.context.clientPID});
  }

  KXDecoderSession& output;
  const std::lock_guard<std::mutex> lock;
};

// Needs no LockedContext because the frame table has a mutex of its own.
KXStatus CopyFrameCount(Session& session, BQStringRef, BQAllocatorRef allocator, Value& value) {
  return Answer(value, MakeNumber(session.output->frames.Count(), allocator));
}

// The query is a template argument, so the earliest and the latest time stamp share this code and
// still fit the table's plain function pointers.
template <ZDTime (FramesBeingDecoded::*Query)() const>
KXStatus CopyTimeStamp(Session& session, BQStringRef, BQAllocatorRef allocator, Value& value) {
  return Answer(value, AdoptOrThrow(ZDTimeCopyAsDictionary((session.output->frames.*Query)(), allocator)));
}

KXStatus CopyUsingSandbox(Session&, BQStringRef, BQAllocatorRef, Value& value) { return Answer(value, false); }

KXStatus CopyPool(Session& session, BQStringRef, BQAllocatorRef, Value& value) {
  const LockedContext context(session);
  // Building first means that a client can ask for the pool before any frame has been decoded. The
  // call is made with the context mutex held, and the lock lasts until the answer is written.
  KX_RETURN_IF_FAILED(context.output.BuildPixelBufferPools());
  return Answer(value, context->pools.client);
}

KXStatus CopyPoolIsShared(Session& session, BQStringRef, BQAllocatorRef, Value& value) {
  const LockedContext context(session);
  // Whether the pool is shared is known once the pools have been built, so this query can build
  // them too.
  KX_RETURN_IF_FAILED(context.output.BuildPixelBufferPools());
  return Answer(value, context->pools.IsShared());
}

KXStatus CopyMinimumBufferCount(Session& session, BQStringRef, BQAllocatorRef, Value& value) {
  // The temporary lock ends with this statement, and the answer is made from the copied number
  // without it.
  const int32_t count = LockedContext(session)->requestedMinimumBufferCount;
  // Zero means that no minimum was requested and is reported as a null value.
  return Answer(value, count != 0 ? MakeNumber(count) : nullptr);
}

KXStatus SetMinimumBufferCount(Session& session, BQStringRef, BQTypeRef value) {
  // Null takes the request back by storing 0. A value that is not a number leaves the optional
  // empty and is refused below, before the context is touched.
  const std::optional<int32_t> count = value ? ToNumber<int32_t>(value) : 0;
  if (!count) return KXErrorInvalidValue;
  if (*count < 0) return KXErrorParameter;
  const LockedContext context(session);
  context->requestedMinimumBufferCount = *count;
  // The existing pools were made for the earlier count, so they are marked as out of date here
  // instead of being rebuilt in the setter.
  context->pools.stale = true;
  return KXSuccess;
}

// The age can be set but not read back.
KXStatus CopyMaxAge(Session&, BQStringRef, BQAllocatorRef, Value&) { return KXErrorPropertyNotSupported; }

KXStatus SetMaxAge(Session& session, BQStringRef, BQTypeRef value) {
  const std::optional<double> seconds = ToNumber<double>(value);
  if (!seconds) return KXErrorInvalidValue;
  const LockedContext context(session);
  // The age is a setting of the pool itself, so there must be a pool to receive it. A failed build
  // is returned and no age is set.
  if (!context->pools.client) KX_RETURN_IF_FAILED(context.output.BuildPixelBufferPools());
  return WXPixelBufferPoolSetMaxBufferAge(context->pools.client, *seconds);
}

KXStatus CopyTransferProperties(Session& session, BQStringRef, BQAllocatorRef, Value& value) {
  return Answer(value, LockedContext(session)->pixelTransferProperties);
}

// A conversion that is under way keeps the transfer session that it started with.
KXStatus SetTransferProperties(Session& session, BQStringRef, BQTypeRef value) {
  const BQDictionaryRef properties = Cast<BQDictionaryRef>(value);
  // Null is accepted and clears the properties; anything else has to be a dictionary.
  if (value && !properties) return KXErrorParameter;
  // Drains before the lock is taken, so that the context mutex is not held during the wait.
  // Conversions that need it could otherwise not finish.
  session.output->asyncTransfer.Drain();
  const LockedContext context(session);
  // Stores a copy, so the session does not depend on the dictionary that the client passed in.
  context->pixelTransferProperties = properties ? MutableCopy(properties, session.Allocator()) : nullptr;
  // The transfer session belongs to the old properties. Dropping it keeps them from being used for
  // later conversions.
  context->pixelTransferSession = nullptr;
  return KXSuccess;
}

KXStatus CopyClientPID(Session& session, BQStringRef, BQAllocatorRef allocator, Value& value) {
  return Answer(value, MakeNumber(LockedContext(session)->clientPID, allocator));
}

KXStatus SetClientPID(Session& session, BQStringRef, BQTypeRef value) {
  const std::optional<int32_t> clientPID = ToNumber<int32_t>(value);
  if (!clientPID) return KXErrorInvalidValue;
  const LockedContext context(session);
  // Stored before ApplyThreadProperties, which takes the process ID from the context and not from
  // a parameter.
  context->clientPID = *clientPID;
  context.ApplyThreadProperties();
  return KXSuccess;
}

KXStatus CopyThrottle(Session& session, BQStringRef, BQAllocatorRef, Value& value) {
  // Here the temporary is part of the argument, so the lock is held until Answer has returned.
  return Answer(value, LockedContext(session)->throttleForBackground);
}

KXStatus SetThrottle(Session& session, BQStringRef key, BQTypeRef value) {
  if (!ToBoolean(value)) return KXErrorInvalidValue;
  {
    // The inner block ends the lock before the decoder is called, so the decoder's code does not
    // run under the context mutex.
    const LockedContext context(session);
    context->throttleForBackground = IsTrue(value);
    context.ApplyThreadProperties();
  }
  // A decoder that does not know the key is no error, since the session's own threads have been
  // adjusted by then. If the decoder refuses the value, its status is returned but the context
  // keeps the new setting.
  return session.decoder.Supports(key) ? session.decoder.SetProperty(key, value) : KXSuccess;
}

// Each row gives a key, its getter and, where the client may change the value, its setter. Getters
// and setters have fixed signatures, which is why many leave parameters unnamed.
constexpr SessionProperty<Session> kProperties[] = {
    {kKXDecompressionPropertyKey_NumberOfFramesBeingDecoded, CopyFrameCount},
    {kKXDecompressionPropertyKey_MinOutputPresentationTimeStampOfFramesBeingDecoded,
     CopyTimeStamp<&FramesBeingDecoded::EarliestTimeStamp>},
    {kKXDecompressionPropertyKey_MaxOutputPresentationTimeStampOfFramesBeingDecoded,
     CopyTimeStamp<&FramesBeingDecoded::LatestTimeStamp>},
    {kKXDecompressionPropertyKey_UsingSandboxedVideoDecoder, CopyUsingSandbox},
    {kKXDecompressionPropertyKey_PixelBufferPool, CopyPool},
    {kKXDecompressionPropertyKey_PixelBufferPoolIsShared, CopyPoolIsShared},
    {kKXDecompressionPropertyKey_OutputPoolRequestedMinimumBufferCount, CopyMinimumBufferCount, SetMinimumBufferCount},
    {kKXDecompressionPropertyKey_MaxAgeForOutputPixelBufferPool, CopyMaxAge, SetMaxAge},
    {kKXDecompressionPropertyKey_PixelTransferProperties, CopyTransferProperties, SetTransferProperties},
    {kKXDecompressionPropertyKey_ClientPID, CopyClientPID, SetClientPID},
    {kKXDecompressionPropertyKey_ThrottleForBackground, CopyThrottle, SetThrottle},
};

using Properties = SessionProperties<Session, kProperties, &Session::decoder>;

}  // namespace

// This and the four functions below add no checks of their own. Properties gets the table above
// and the session's decoder member, and works from both.
KXStatus KXDecompressionSessionCopySupportedPropertyDictionary(KXDecompressionSessionRef session,
                                                               BQDictionaryRef* dictionaryOut) {
  return Properties::CopySupportedPropertyDictionary(session, dictionaryOut);
}

KXStatus KXDecompressionSessionSetProperty(KXDecompressionSessionRef session, BQStringRef key, BQTypeRef value) {
  return Properties::SetProperty(session, key, value);
}

KXStatus KXDecompressionSessionCopyProperty(KXDecompressionSessionRef session, BQStringRef key,
                                            BQAllocatorRef allocator, BQTypeRef* valueOut) {
  return Properties::CopyProperty(session, key, allocator, valueOut);
}

KXStatus KXDecompressionSessionSetProperties(KXDecompressionSessionRef session, BQDictionaryRef properties) {
  return Properties::SetProperties(session, properties);
}

KXStatus KXDecompressionSessionCopySerializableProperties(KXDecompressionSessionRef session, BQAllocatorRef allocator,
                                                          BQDictionaryRef* dictionaryOut) {
  return Properties::CopySerializableProperties(session, allocator, dictionaryOut);
}
