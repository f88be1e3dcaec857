// The properties of compression sessions.

#include "framework/compression/session.h"
#include "framework/session_property.h"

using namespace kestrix;

namespace {

using Session = KXCompressionSession;
using Value = Ref<BQTypeRef>;

KXStatus CopyPendingFrameCount(Session& session, BQStringRef, BQAllocatorRef allocator, Value& value) {
  return Answer(value, MakeNumber(session.PendingFrameCount(), allocator));
}

KXStatus CopyPoolIsShared(Session& session, BQStringRef, BQAllocatorRef, Value& value) {
  const std::lock_guard lock(session.sessionMutex);
  KX_RETURN_IF_FAILED(session.BuildPixelBufferPools(nullptr));
  return Answer(value, session.source.pools.IsShared());
}

template <Ref<BQDictionaryRef> SourceSetup::*Field>
KXStatus CopyDictionary(Session& session, BQStringRef, BQAllocatorRef, Value& value) {
  const std::lock_guard lock(session.sessionMutex);
  return Answer(value, session.source.*Field);
}

KXStatus SetTransferProperties(Session& session, BQStringRef, BQTypeRef value) {
  const BQDictionaryRef properties = Cast<BQDictionaryRef>(value);
  if (value && !properties) return KXErrorParameter;
  tasq_group_wait(session.workGroup);
  const std::lock_guard lock(session.sessionMutex);
  session.source.pixelTransferProperties = properties ? MutableCopy(properties, session.Allocator()) : nullptr;
  session.source.pixelTransferSession = nullptr;
  return KXSuccess;
}

KXStatus CopyImageDescription(Session& session, BQStringRef key, BQAllocatorRef allocator, Value& value) {
  if (session.encoder.Supports(key)) return session.encoder.CopyProperty(key, allocator, value);
  return Answer(value, session.imageDescription.Value(key));
}

KXStatus SetImageDescription(Session& session, BQStringRef key, BQTypeRef value) {
  if (value && !IsValidImageDescriptionValue(key, value, session.size)) return KXErrorParameter;
  if (session.encoder.Supports(key)) return session.encoder.SetProperty(key, value);
  if (session.imageDescription.Store(key, value)) session.DropPixelTransferSession();
  return KXSuccess;
}

KXStatus CopyNoValue(Session&, BQStringRef, BQAllocatorRef, Value&) { return KXSuccess; }

template <int32_t RukThreadProperties::*Field>
KXStatus SetThreadProperty(Session& session, BQStringRef key, BQTypeRef value) {
  const std::optional<int32_t> number = ToNumber<int32_t>(value);
  if (!number) return KXErrorInvalidValue;
  {
    const std::lock_guard lock(session.sessionMutex);
    session.threadProperties.*Field = *number;
    session.compressionQueue.RukDispatchQueueSetPriorityAndClientPID(session.threadProperties);
    session.preparationQueue.RukDispatchQueueSetPriorityAndClientPID(session.threadProperties);
  }
  return session.encoder.Supports(key) ? session.encoder.SetProperty(key, value) : KXSuccess;
}

constexpr SessionProperty<Session> kProperties[] = {
    {kKXCompressionPropertyKey_PixelBufferPoolIsShared, CopyPoolIsShared},
    {kKXCompressionPropertyKey_VideoEncoderPixelBufferAttributes,
     CopyDictionary<&SourceSetup::encoderPixelBufferAttributes>},
    {kKXCompressionPropertyKey_NumberOfPendingFrames, CopyPendingFrameCount},
    {kKXCompressionPropertyKey_PixelTransferProperties, CopyDictionary<&SourceSetup::pixelTransferProperties>,
     SetTransferProperties},
    {kKXCompressionPropertyKey_PixelAspectRatio, CopyImageDescription, SetImageDescription},
    {kKXCompressionPropertyKey_CleanAperture, CopyImageDescription, SetImageDescription},
    {kKXCompressionPropertyKey_FieldCount, CopyImageDescription, SetImageDescription},
    {kKXCompressionPropertyKey_FieldDetail, CopyImageDescription, SetImageDescription},
    {kKXCompressionPropertyKey_ColorPrimaries, CopyImageDescription, SetImageDescription},
    {kKXCompressionPropertyKey_TransferFunction, CopyImageDescription, SetImageDescription},
    {kKXCompressionPropertyKey_GammaLevel, CopyImageDescription, SetImageDescription},
    {kKXCompressionPropertyKey_YCbCrMatrix, CopyImageDescription, SetImageDescription},
    {kKXCompressionPropertyKey_ICCProfile, CopyImageDescription, SetImageDescription},
    {kKXCompressionPropertyKey_RukThreadPriority, CopyNoValue, SetThreadProperty<&RukThreadProperties::priority>},
    {kKXCompressionPropertyKey_ClientPID, CopyNoValue, SetThreadProperty<&RukThreadProperties::clientPID>},
};

using Properties = SessionProperties<Session, kProperties, &Session::encoder>;

// Rate and duration hints and thread settings may be set for every frame; any other key may change what the encoder
// says about its pictures.
bool LeavesImageDescriptionAlone(BQTypeRef key) {
  return IsOneOf(key, {kKXCompressionPropertyKey_AverageDataRate, kKXCompressionPropertyKey_AverageBitRate,
                       kKXCompressionPropertyKey_ConvergenceDurationForAverageDataRate,
                       kKXCompressionPropertyKey_DataRateLimits, kKXCompressionPropertyKey_MoreFramesBeforeStart,
                       kKXCompressionPropertyKey_MoreFramesAfterEnd, kKXCompressionPropertyKey_SourceFrameCount,
                       kKXCompressionPropertyKey_ExpectedFrameRate, kKXCompressionPropertyKey_ExpectedDuration,
                       kKXCompressionPropertyKey_RukThreadPriority, kKXCompressionPropertyKey_ClientPID});
}

void NoteChange(Session& session, BQTypeRef key) {
  if (!LeavesImageDescriptionAlone(key)) session.imageDescription.MarkDirty();
}

}  // namespace

KXStatus KXCompressionSessionCopySupportedPropertyDictionary(KXCompressionSessionRef session,
                                                             BQDictionaryRef* dictionaryOut) {
  return Properties::CopySupportedPropertyDictionary(session, dictionaryOut);
}

KXStatus KXCompressionSessionSetProperty(KXCompressionSessionRef session, BQStringRef key, BQTypeRef value) {
  return CallThroughGate(session, [&] {
    const KXStatus status = Properties::SetProperty(session, key, value);
    NoteChange(*session, key);
    return status;
  });
}

KXStatus KXCompressionSessionCopyProperty(KXCompressionSessionRef session, BQStringRef key, BQAllocatorRef allocator,
                                          BQTypeRef* valueOut) {
  return Properties::CopyProperty(session, key, allocator, valueOut);
}

KXStatus KXCompressionSessionSetProperties(KXCompressionSessionRef session, BQDictionaryRef properties) {
  return CallThroughGate(session, [&] {
    const KXStatus status = Properties::SetProperties(session, properties);
    for (const DictionaryEntry& entry : EntriesOf(properties)) NoteChange(*session, entry.key);
    return status;
  });
}

KXStatus KXCompressionSessionCopySerializableProperties(KXCompressionSessionRef session, BQAllocatorRef allocator,
                                                        BQDictionaryRef* dictionaryOut) {
  return Properties::CopySerializableProperties(session, allocator, dictionaryOut);
}
