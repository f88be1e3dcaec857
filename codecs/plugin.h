// Makes a codec plug-in, method table and creation function, from a C++ class. The class's members carry the codec's
// own names, and its k constants tell the plug-in which member fills which slot:
//
//   class ThingDecoder {
//    public:
//     static constexpr char kClassName[] = "ThingDecoder";
//     KXStatus ThingDecoder_StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format);
//     KXStatus ThingDecoder_DecodeFrame(DecodeCall& call);
//     bool ThingDecoder_CanAcceptFormatDescription(ZDFormatDescriptionRef format);
//
//     static constexpr auto kStartSession = &ThingDecoder::ThingDecoder_StartSession;
//     static constexpr auto kDecodeFrame = &ThingDecoder::ThingDecoder_DecodeFrame;
//     static constexpr auto kCanAcceptFormatDescription = &ThingDecoder::ThingDecoder_CanAcceptFormatDescription;
//   };
//
//   class ThingEncoder {
//    public:
//     static constexpr char kClassName[] = "ThingEncoder";
//     KXStatus ThingEncoder_StartSession(KXEncoderSessionRef session, ZDVideoDimensions size, BQAllocatorRef data);
//     KXStatus ThingEncoder_EncodeFrame(const EncodeCall& call);
//     KXStatus ThingEncoder_CompleteFrames(ZDTime until);
//
//     static constexpr auto kStartSession = &ThingEncoder::ThingEncoder_StartSession;
//     static constexpr auto kEncodeFrame = &ThingEncoder::ThingEncoder_EncodeFrame;
//     static constexpr auto kCompleteFrames = &ThingEncoder::ThingEncoder_CompleteFrames;
//   };
//
//   KXStatus ThingDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoDecoderRef* out) {
//     return DecoderPlugin<ThingDecoder>::CreateInstance(codecType, allocator, out);
//   }
//
// kCanAcceptFormatDescription is optional. Either kind may have a constructor from the codec type, and may fill these
// slots too, through kInvalidate, kSupportedProperties, kSetProperty and kCopyProperty; the other slots stay empty.
//
//     void ThingDecoder_Invalidate();
//     static BQDictionaryRef SupportedProperties();  // Lent; see MakePropertyTable.
//     KXStatus ThingDecoder_SetProperty(BQStringRef key, BQTypeRef value);
//     KXStatus ThingDecoder_CopyProperty(BQStringRef key, BQTypeRef* valueOut);  // See HandOut.
//     static constexpr KXStatus kStatusWithoutDictionaryOut;  // When they are asked for with a null pointer.
//
// Every member may throw std::bad_alloc, which becomes KXErrorAllocationFailed. Failures pass through
// RukSignalErrorAt here. plugin.h of the public headers says which thread calls what.

#pragma once

#include <kestrix/plugin.h>

#include <functional>
#include <type_traits>

#include "platform/cxx/media.h"
#include "platform/cxx/properties.h"

namespace kestrix {

// One sample on its way through a decoder. When DecodeFrame returns, the frame is emitted with the returned status,
// infoFlags and image, unless the decoder has called Emit itself.
struct DecodeCall {
  KXDecoderSessionRef session;
  KXFrameToken token;
  ZDSampleBufferRef sample;
  KXDecodeFlags decodeFlags;
  KXDecodeInfoFlags infoFlags;
  Ref<WXImageBufferRef> image;
  bool emitted = false;

  // Sets image to a buffer from the session's pool.
  KXStatus CreateImage();
  void Emit(KXStatus status);
};

// One picture on its way into an encoder, which emits the token now or later. When EncodeFrame fails without having
// done so, the session emits the failure.
struct EncodeCall {
  KXFrameToken token;
  WXImageBufferRef image;
  ZDTime presentationTimeStamp;
  ZDTime duration;
  BQDictionaryRef frameProperties;  // May be null.
  KXEncodeInfoFlags infoFlags;
};

// The slots that decoders and encoders have in common.
template <class Codec>
class PluginBase {
 protected:
  struct Storage {
    Codec* codec;
    KXDecoderSessionRef decoderSession;
  };

  static Storage& StorageOf(ZDBaseObjectRef object) {
    return *static_cast<Storage*>(ZDBaseObjectGetDerivedStorage(object));
  }
  static Codec& CodecOf(ZDBaseObjectRef object) { return *StorageOf(object).codec; }

  template <class Body>
  static KXStatus Run(Body&& body) {
    const KXStatus status = Guarded(body);
    return status == KXSuccess ? status : RukSignalErrorAt(status);
  }

  static KXStatus Create(const KXPluginMethodTable& methods, ZDClassID classID, uint32_t codecType,
                         BQAllocatorRef allocator, ZDBaseObjectRef* objectOut) {
    return Run([&] {
      if (!objectOut) return KXErrorParameter;
      *objectOut = nullptr;
      Ref<ZDBaseObjectRef> object;
      KX_RETURN_IF_FAILED(ZDDerivedObjectCreate(allocator, &methods, classID, object.Out()));
      if constexpr (std::is_aggregate_v<Codec> || !std::is_constructible_v<Codec, uint32_t>) {
        StorageOf(object).codec = new Codec();
      } else {
        StorageOf(object).codec = new Codec(codecType);
      }
      *objectOut = object.Detach();
      return KXSuccess;
    });
  }

  static constexpr KXBaseClassRecord BaseRecord() {
    KXBaseClassRecord record{.version = 1, .derivedStorageSize = sizeof(Storage)};
    record.finalize = [](ZDBaseObjectRef object) { delete StorageOf(object).codec; };
    record.copyDebugDescription = [](ZDBaseObjectRef object) {
      return GuardedCreate(
          [&] { return MakeString(Format("<%s %p>", Codec::kClassName, static_cast<void*>(object))); });
    };
    if constexpr (requires { Codec::kInvalidate; }) record.invalidate = Invalidate;
    if constexpr (requires { Codec::kCopyProperty; }) record.copyProperty = CopyProperty;
    if constexpr (requires { Codec::kSetProperty; }) record.setProperty = SetProperty;
    return record;
  }

  static KXStatus CopySupportedPropertyDictionary(ZDBaseObjectRef, BQDictionaryRef* dictionaryOut) {
    return Run([&] {
      if constexpr (requires { Codec::kStatusWithoutDictionaryOut; }) {
        if (!dictionaryOut) return Codec::kStatusWithoutDictionaryOut;
      }
      if (!dictionaryOut) return KXErrorAllocationFailed;
      *dictionaryOut = Retain(Codec::kSupportedProperties()).Detach();
      return KXSuccess;
    });
  }

 private:
  static KXStatus Invalidate(ZDBaseObjectRef object) {
    return Run([&] {
      std::invoke(Codec::kInvalidate, CodecOf(object));
      return KXSuccess;
    });
  }

  static KXStatus CopyProperty(ZDBaseObjectRef object, BQStringRef key, BQAllocatorRef, BQTypeRef* valueOut) {
    return Run([&] {
      return valueOut ? std::invoke(Codec::kCopyProperty, CodecOf(object), key, valueOut) : KXErrorParameter;
    });
  }

  static KXStatus SetProperty(ZDBaseObjectRef object, BQStringRef key, BQTypeRef value) {
    return Run([&] { return std::invoke(Codec::kSetProperty, CodecOf(object), key, value); });
  }
};

template <class Decoder>
class DecoderPlugin : PluginBase<Decoder> {
  using Base = PluginBase<Decoder>;

 public:
  static KXStatus CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoDecoderRef* decoderOut) {
    static constexpr KXBaseClassRecord kBaseRecord = Base::BaseRecord();
    static constexpr KXVideoDecoderClassRecord kDecoderRecord = DecoderRecord();
    static constexpr KXPluginMethodTable kMethods{nullptr, &kBaseRecord, &kDecoderRecord};
    return Base::Create(kMethods, KXVideoDecoderGetClassID(), codecType, allocator, decoderOut);
  }

 private:
  static constexpr KXVideoDecoderClassRecord DecoderRecord() {
    KXVideoDecoderClassRecord record{
        .version = 1, .KXVideoDecoder_StartSession = StartSession, .KXVideoDecoder_DecodeFrame = DecodeFrame};
    if constexpr (requires { Decoder::kSupportedProperties; }) {
      record.KXVideoDecoder_CopySupportedPropertyDictionary = Base::CopySupportedPropertyDictionary;
    }
    if constexpr (requires { Decoder::kCanAcceptFormatDescription; }) {
      record.version = 2;
      record.KXVideoDecoder_CanAcceptFormatDescription = CanAcceptFormatDescription;
    }
    if constexpr (requires { Decoder::kDecoderRecordVersion; }) record.version = Decoder::kDecoderRecordVersion;
    return record;
  }

  static KXStatus StartSession(KXVideoDecoderRef decoder, KXDecoderSessionRef session, ZDFormatDescriptionRef format) {
    Base::StorageOf(decoder).decoderSession = session;
    return Base::Run([&] { return std::invoke(Decoder::kStartSession, Base::CodecOf(decoder), session, format); });
  }

  static KXStatus DecodeFrame(KXVideoDecoderRef decoder, KXFrameToken token, ZDSampleBufferRef sample,
                              KXDecodeFlags decodeFlags, KXDecodeInfoFlags* infoFlagsOut) {
    DecodeCall call{Base::StorageOf(decoder).decoderSession, token, sample, decodeFlags,
                    infoFlagsOut ? *infoFlagsOut : 0};
    const KXStatus status = Base::Run([&] { return std::invoke(Decoder::kDecodeFrame, Base::CodecOf(decoder), call); });
    if (infoFlagsOut) *infoFlagsOut = call.infoFlags;
    if (!call.emitted) call.Emit(status);
    return status;
  }

  static bool CanAcceptFormatDescription(KXVideoDecoderRef decoder, ZDFormatDescriptionRef format) {
    return GuardedOr(false,
                     [&] { return std::invoke(Decoder::kCanAcceptFormatDescription, Base::CodecOf(decoder), format); });
  }
};

template <class Encoder>
class EncoderPlugin : PluginBase<Encoder> {
  using Base = PluginBase<Encoder>;

 public:
  static KXStatus CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoEncoderRef* encoderOut) {
    static constexpr KXBaseClassRecord kBaseRecord = Base::BaseRecord();
    static constexpr KXVideoEncoderClassRecord kEncoderRecord = EncoderRecord();
    static constexpr KXPluginMethodTable kMethods{nullptr, &kBaseRecord, &kEncoderRecord};
    return Base::Create(kMethods, KXVideoEncoderGetClassID(), codecType, allocator, encoderOut);
  }

 private:
  static constexpr KXVideoEncoderClassRecord EncoderRecord() {
    KXVideoEncoderClassRecord record{.version = 1,
                                     .KXVideoEncoder_StartSession = StartSession,
                                     .KXVideoEncoder_EncodeFrame = EncodeFrame,
                                     .KXVideoEncoder_CompleteFrames = CompleteFrames};
    if constexpr (requires { Encoder::kSupportedProperties; }) {
      record.KXVideoEncoder_CopySupportedPropertyDictionary = Base::CopySupportedPropertyDictionary;
    }
    return record;
  }

  static KXStatus StartSession(KXVideoEncoderRef encoder, KXEncoderSessionRef session, int32_t width, int32_t height,
                               BQAllocatorRef dataAllocator) {
    return Base::Run([&] {
      return std::invoke(Encoder::kStartSession, Base::CodecOf(encoder), session, ZDVideoDimensions{width, height},
                         dataAllocator);
    });
  }

  static KXStatus EncodeFrame(KXVideoEncoderRef encoder, KXFrameToken token, WXImageBufferRef image,
                              ZDTime presentationTimeStamp, ZDTime duration, BQDictionaryRef frameProperties,
                              KXEncodeInfoFlags* infoFlagsOut) {
    const EncodeCall call{token,    image,           presentationTimeStamp,
                          duration, frameProperties, infoFlagsOut ? *infoFlagsOut : 0};
    return Base::Run([&] { return std::invoke(Encoder::kEncodeFrame, Base::CodecOf(encoder), call); });
  }

  static KXStatus CompleteFrames(KXVideoEncoderRef encoder, ZDTime until) {
    return Base::Run([&] { return std::invoke(Encoder::kCompleteFrames, Base::CodecOf(encoder), until); });
  }
};

}  // namespace kestrix
