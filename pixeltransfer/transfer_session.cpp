/*
 * Transfers images between pixel buffers under settings that the caller stores as properties, and
 * exports this as plain functions. Calls that need a live session pass through CallSession and
 * then reach a method of the session struct. SetProperty writes into the settings and marks the
 * configuration stale where a change calls for a rebuild; TransferImage builds the configuration
 * again if it no longer matches, and then runs it. Invalidating drops the configuration, so these
 * methods must not be reached without the check in CallSession.
 */
#include <kestrix/pixel_transfer_session.h>

#include "pixeltransfer/configuration.h"
#include "pixeltransfer/session_calls.h"
#include "platform/wexa/buffer.h"

using namespace kestrix;

namespace {

constexpr BQStringRef kSourceCropRectangle = "SourceCropRectangle"_bq;
constexpr BQStringRef kEnableHardwareAcceleratedTransfer = "EnableHardwareAcceleratedTransfer"_bq;
constexpr BQStringRef kEnableHighSpeedTransfer = "EnableHighSpeedTransfer"_bq;
constexpr BQStringRef kWriteBlackPixelsOutsideDestRect = "WriteBlackPixelsOutsideDestRect"_bq;
// Not a property of the session: SetProperty writes this key into the transfer options, and a
// caller who sets it gets KXErrorPropertyNotSupported.
constexpr BQStringRef kServiceEnableHighSpeedTransfer = "ServiceEnableHighSpeedTransfer"_bq;

// The properties that are stored as given, whatever their value.
Ref<BQTypeRef>* ObjectProperty(TransferSettings& settings, BQStringRef key) {
  // The result points into the settings, so that SetProperty and CopyProperty share one mapping
  // from key to field. Null means that the key is of another kind, and the caller goes on looking.
  if (BQEqual(key, kKXPixelTransferPropertyKey_DestinationCleanAperture))
    return &settings.geometry.destinationCleanAperture;
  if (BQEqual(key, kKXPixelTransferPropertyKey_DestinationPixelAspectRatio))
    return &settings.geometry.destinationPixelAspectRatio;
  if (BQEqual(key, kKXPixelTransferPropertyKey_ScalingMode)) return &settings.geometry.scalingMode;
  if (BQEqual(key, kKXPixelTransferPropertyKey_DownsamplingMode)) return &settings.downsamplingMode;
  return nullptr;
}

// Works like ObjectProperty for the flags. SetProperty asks here last, so null there means an
// unsupported key.
bool* BooleanProperty(TransferSettings& settings, BQStringRef key) {
  if (BQEqual(key, kEnableHardwareAcceleratedTransfer)) return &settings.capabilities.enableHardwareAcceleratedTransfer;
  if (BQEqual(key, kEnableHighSpeedTransfer)) return &settings.enableHighSpeedTransfer;
  if (BQEqual(key, kWriteBlackPixelsOutsideDestRect)) return &settings.writeBlackPixels;
  return nullptr;
}

// A dictionary that is no rectangle leaves the crop cleared.
KXStatus StoreCrop(BQTypeRef value, PixelRect& crop) {
  const BQDictionaryRef dictionary = Cast<BQDictionaryRef>(value);
  // This check comes before the crop is cleared: a value of the wrong type leaves the old crop in
  // place, while null removes it and succeeds.
  if (value && !dictionary) return RukSignalErrorAt(KXErrorParameter);
  crop = kNoCrop;
  if (!value) return KXSuccess;

  LNRect rect;
  const auto pixels = LNRectMakeWithDictionaryRepresentation(dictionary, &rect) ? WholePixels(rect) : std::nullopt;
  if (!pixels) return RukSignalErrorAt(KXErrorParameter);
  crop = *pixels;
  return KXSuccess;
}

// No crop becomes null, the counterpart of StoreCrop, where null clears the crop. Whole numbers up
// to 16,777,216 pass through float unchanged.
Ref<BQDictionaryRef> DescribeCrop(PixelRect crop) {
  if (crop == kNoCrop) return nullptr;
  return AdoptOrThrow(
      LNRectCreateDictionaryRepresentation({float(crop.x), float(crop.y), float(crop.width), float(crop.height)}));
}

}  // namespace

struct KXPixelTransferSession : ImageSession<KXPixelTransferSession> {
  static constexpr char kClassName[] = "KXPixelTransferSession";

  TransferSettings settings;
  // Holds a value from construction until Invalidate. SetProperty and TransferImage dereference it
  // without a check and rely on CallSession to turn invalidated sessions away.
  std::optional<TransferConfiguration> configuration{std::in_place};

  static BQDictionaryRef PropertyTable();
  KXStatus SetProperty(BQStringRef key, BQTypeRef value);
  KXStatus CopyProperty(BQStringRef key, BQTypeRef* valueOut);
  KXStatus TransferImage(WXPixelBufferRef source, WXPixelBufferRef destination);

  // Gives up the configuration and the objects held by the settings at once, without waiting for
  // the last release. A second call finds nothing left to drop.
  void Invalidate() {
    configuration.reset();
    settings = {};
    invalidated = true;
  }
};

BQDictionaryRef KXPixelTransferSession::PropertyTable() {
  const BQStringRef readWrite = kKXPropertyReadWriteStatus_ReadWrite;
  // Built at the first call and shared by all sessions; the language runs the initialiser of a
  // local static once, even when threads race. The boolean properties are not listed, though
  // SetProperty accepts them.
  static const BQDictionaryRef table = MakePropertyTable({
      {kKXPixelTransferPropertyKey_ScalingMode, kKXPropertyType_Enumeration, readWrite,
       MakeArray({kKXScalingMode_Normal, kKXScalingMode_CropSourceToCleanAperture, kKXScalingMode_Letterbox,
                  kKXScalingMode_Trim})},
      {kKXPixelTransferPropertyKey_DestinationPixelAspectRatio, nullptr, readWrite},
      {kKXPixelTransferPropertyKey_DestinationCleanAperture, nullptr, readWrite},
      {kKXPixelTransferPropertyKey_DownsamplingMode, kKXPropertyType_Enumeration, readWrite,
       MakeArray({kKXDownsamplingMode_Decimate, kKXDownsamplingMode_Average})},
      {kSourceCropRectangle, nullptr, readWrite},
  });
  return table;
}

KXStatus KXPixelTransferSession::SetProperty(BQStringRef key, BQTypeRef value) {
  // Storing a value equal to the present one keeps the configuration, so a caller who repeats a
  // scaling mode before each image causes no rebuild. The comparison has to come before the
  // assignment.
  if (Ref<BQTypeRef>* const property = ObjectProperty(settings, key)) {
    // A dictionary may have been changed since it was last set, and would still equal itself.
    if (Cast<BQDictionaryRef>(value) || !BQEqual(*property, value)) configuration->MarkStale();
    *property = Retain(value);
    return KXSuccess;
  }
  if (BQEqual(key, kSourceCropRectangle)) {
    const PixelRect before = settings.geometry.sourceCrop;
    const KXStatus status = StoreCrop(value, settings.geometry.sourceCrop);
    // Compared whatever the status, because StoreCrop can fail and still have cleared the crop. If
    // a crop was set and the new dictionary holds no rectangle, the caller gets an error, and the
    // configuration is stale all the same.
    if (settings.geometry.sourceCrop != before) configuration->MarkStale();
    return status;
  }

  bool* const flag = BooleanProperty(settings, key);
  if (!flag) return KXErrorPropertyNotSupported;
  KX_RETURN_IF_FAILED(StoreBoolean(value, *flag));
  // Of the three flags only this one makes the configuration stale. The settings are handed to Run
  // at each transfer, whether or not Build was called.
  if (BQEqual(key, kEnableHardwareAcceleratedTransfer)) configuration->MarkStale();
  if (BQEqual(key, kEnableHighSpeedTransfer)) {
    Ref<BQMutableDictionaryRef>& options = settings.capabilities.transferOptions;
    // Made when the flag is first set and kept from then on; switching the flag off goes through
    // the same Set as switching it on.
    if (!options) options = MakeDictionary();
    Set(options, kServiceEnableHighSpeedTransfer, *flag);
  }
  return KXSuccess;
}

KXStatus KXPixelTransferSession::CopyProperty(BQStringRef key, BQTypeRef* valueOut) {
  // Covers the same three kinds of property as SetProperty, so whatever can be set can be asked
  // for. A new kind has to be added to both.
  if (const Ref<BQTypeRef>* const property = ObjectProperty(settings, key)) return HandOut(*property, valueOut);
  if (const bool* const flag = BooleanProperty(settings, key)) return HandOut(*flag, valueOut);
  if (BQEqual(key, kSourceCropRectangle)) return HandOut(DescribeCrop(settings.geometry.sourceCrop), valueOut);
  return KXErrorPropertyNotSupported;
}

KXStatus KXPixelTransferSession::TransferImage(WXPixelBufferRef source, WXPixelBufferRef destination) {
  // The attachments reach the destination before Matches and Build look at it. Nothing here takes
  // them back if a later step fails.
  KX_RETURN_IF_FAILED(WXBufferPropagateAttachments(source, destination));
  // Matches sees the buffers but not the settings, so a changed setting counts only if SetProperty
  // has called MarkStale.
  if (!configuration->Matches(source, destination))
    KX_RETURN_IF_FAILED(configuration->Build(source, destination, settings));
  KX_RETURN_IF_FAILED(configuration->Run(source, destination, settings));
  // Reached only after a successful run, so a failed transfer does not describe the destination.
  configuration->Describe(destination);
  return KXSuccess;
}

BQTypeID KXPixelTransferSessionGetTypeID(void) { return KXPixelTransferSession::TypeID(); }

KXStatus KXPixelTransferSessionCreate(BQAllocatorRef allocator, KXPixelTransferSessionRef* sessionOut) {
  // The callbacks are the exported functions below, so a call that arrives through them passes the
  // same checks as a direct one.
  return CreateSession(
      kSessionCallbacks<KXPixelTransferSessionCopySupportedPropertyDictionary, KXPixelTransferSessionSetProperty,
                        KXPixelTransferSessionCopyProperty, KXPixelTransferSessionSetProperties,
                        KXPixelTransferSessionCopySerializableProperties>,
      allocator, sessionOut);
}

void KXPixelTransferSessionInvalidate(KXPixelTransferSessionRef session) {
  // Does not use CallSession: there is no status to return, and a session that is already
  // invalidated is accepted.
  if (IsValid(session)) session->Invalidate();
}

KXStatus KXPixelTransferSessionTransferImage(KXPixelTransferSessionRef session, WXPixelBufferRef sourceBuffer,
                                             WXPixelBufferRef destinationBuffer) {
  // Two tests separate two errors: an argument that is no buffer at all is a parameter error,
  // while a buffer that passes IsBuffer but not IsValid is reported as unsupported.
  return CallSession(session, IsBuffer(sourceBuffer) && IsBuffer(destinationBuffer), [&] {
    // The pixels of a texture are out of reach.
    if (!IsValid(sourceBuffer) || !IsValid(destinationBuffer))
      return RukSignalErrorAt(KXErrorPixelTransferNotSupported);
    return session->TransferImage(sourceBuffer, destinationBuffer);
  });
}

KXStatus KXPixelTransferSessionCopySupportedPropertyDictionary(KXPixelTransferSessionRef session,
                                                               BQDictionaryRef* dictionaryOut) {
  return CopySessionPropertyTable(session, dictionaryOut);
}

KXStatus KXPixelTransferSessionSetProperty(KXPixelTransferSessionRef session, BQStringRef key, BQTypeRef value) {
  return SetSessionProperty(session, key, value);
}

// The allocator is ignored; the value is handed out the same way whatever is passed.
KXStatus KXPixelTransferSessionCopyProperty(KXPixelTransferSessionRef session, BQStringRef key, BQAllocatorRef,
                                            BQTypeRef* valueOut) {
  return CopySessionProperty(session, key, valueOut);
}

KXStatus KXPixelTransferSessionSetProperties(KXPixelTransferSessionRef session, BQDictionaryRef properties) {
  return SetSessionProperties(session, properties);
}

KXStatus KXPixelTransferSessionCopySerializableProperties(KXPixelTransferSessionRef session, BQAllocatorRef,
                                                          BQDictionaryRef*) {
  return RefuseSerialization(session);
}
