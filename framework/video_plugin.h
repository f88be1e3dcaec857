// A session's side of the plug-in contract: calls into a codec that take empty slots and record versions into account.

#pragma once

#include <kestrix/plugin.h>

#include "platform/cxx/properties.h"

namespace kestrix {

// For the slots whose absence is no failure.
inline KXStatus IgnoreNotImplemented(KXStatus status) {
  return status == KXErrorMethodNotImplemented ? KXSuccess : status;
}

// Owns a codec whose class record is a Record, or nothing. The three slots are those that decoder and encoder records
// share under their own names.
template <class Record, auto kCopySupportedPropertyDictionary, auto kSetProperties, auto kCopySerializableProperties>
class VideoPlugin {
 public:
  void Attach(Ref<ZDBaseObjectRef> codec) { codec_ = std::move(codec); }
  void Release() { codec_ = nullptr; }
  ZDBaseObjectRef Object() const { return codec_; }

  const Record& Methods() const { return *static_cast<const Record*>(ZDBaseObjectGetVTable(codec_)->derivedClass); }

  template <class Function, class... Arguments>
  KXStatus Call(Function Record::*slot, Arguments... arguments) const {
    return CallIfPresent(Methods().*slot, arguments...);
  }

  // A record of version 1 may end before these slots.
  template <class Function>
  Function Version2Slot(Function Record::*slot) const {
    return Methods().version >= 2 ? Methods().*slot : nullptr;
  }

  KXStatus CallOptional(KXStatus (*Record::*version2Slot)(ZDBaseObjectRef)) const {
    return IgnoreNotImplemented(CallIfPresent(Version2Slot(version2Slot)));
  }

  KXStatus Invalidate() const { return codec_ ? CallIfPresent(Base().invalidate) : KXErrorInvalidValue; }

  KXStatus SetProperty(BQStringRef key, BQTypeRef value) const { return CallIfPresent(Base().setProperty, key, value); }

  KXStatus CopyProperty(BQStringRef key, BQAllocatorRef allocator, Ref<BQTypeRef>& value) const {
    return CallIfPresent(Base().copyProperty, key, allocator, value.Out());
  }

  // Leaves the dictionary null when the codec has none.
  KXStatus CopySupportedProperties(Ref<BQDictionaryRef>& supported) const {
    return IgnoreNotImplemented(Call(kCopySupportedPropertyDictionary, supported.Out()));
  }

  bool Supports(BQStringRef key) const {
    Ref<BQDictionaryRef> supported;
    return CopySupportedProperties(supported) == KXSuccess && Get(supported, key);
  }

  KXStatus CopySerializableProperties(BQAllocatorRef allocator, Ref<BQDictionaryRef>& properties) const {
    return IgnoreNotImplemented(Call(kCopySerializableProperties, allocator, properties.Out()));
  }

  // The codec's properties followed by those of its session.
  KXStatus CombineSupportedProperties(BQDictionaryRef sessionTable, Ref<BQDictionaryRef>& combined) const {
    Ref<BQDictionaryRef> supported;
    KX_RETURN_IF_FAILED(CopySupportedProperties(supported));
    combined = RukBQCreateCombinedDictionary(supported, sessionTable);
    return KXSuccess;
  }

  // Sets the session's keys through setOne, then the codec's in one call or else through setOne. Keys that neither
  // lists are skipped. Gives the first failure.
  template <class Setter>
  KXStatus SetProperties(BQDictionaryRef properties, BQDictionaryRef sessionTable, Setter&& setOne) const {
    if (!properties) return KXSuccess;
    if (!IsValid(properties)) return KXErrorParameter;
    Ref<BQDictionaryRef> supported;
    KX_RETURN_IF_FAILED(CopySupportedProperties(supported));
    const Ref<BQMutableDictionaryRef> forSession = MakeDictionary();
    const Ref<BQMutableDictionaryRef> forCodec = MakeDictionary();
    for (const DictionaryEntry& entry : EntriesOf(properties)) {
      if (Get(sessionTable, entry.key)) {
        Set(forSession, entry.key, entry.value);
      } else if (Get(supported, entry.key)) {
        Set(forCodec, entry.key, entry.value);
      }
    }

    const KXStatus sessionStatus = SetEachProperty(forSession, setOne);
    KXStatus codecStatus = EntriesOf(forCodec).empty() ? KXSuccess : Call(kSetProperties, forCodec.Get());
    if (codecStatus == KXErrorMethodNotImplemented) codecStatus = SetEachProperty(forCodec, setOne);
    return sessionStatus != KXSuccess ? sessionStatus : codecStatus;
  }

 private:
  const KXBaseClassRecord& Base() const { return *ZDBaseObjectGetVTable(codec_)->baseClass; }

  template <class Function, class... Arguments>
  KXStatus CallIfPresent(Function function, Arguments... arguments) const {
    return function ? function(codec_, arguments...) : KXErrorMethodNotImplemented;
  }

  Ref<ZDBaseObjectRef> codec_;
};

using VideoDecoder =
    VideoPlugin<KXVideoDecoderClassRecord, &KXVideoDecoderClassRecord::KXVideoDecoder_CopySupportedPropertyDictionary,
                &KXVideoDecoderClassRecord::KXVideoDecoder_SetProperties,
                &KXVideoDecoderClassRecord::KXVideoDecoder_CopySerializableProperties>;
using VideoEncoder =
    VideoPlugin<KXVideoEncoderClassRecord, &KXVideoEncoderClassRecord::KXVideoEncoder_CopySupportedPropertyDictionary,
                &KXVideoEncoderClassRecord::KXVideoEncoder_SetProperties,
                &KXVideoEncoderClassRecord::KXVideoEncoder_CopySerializableProperties>;

}  // namespace kestrix
