#include "tests/framework/scripted_codec.h"

#include <map>
#include <vector>

#include "platform/cxx/never_destroyed.h"

namespace kestrix::test {
namespace {

// By codec type, in the order of registration.
auto& Scripts() { return NeverDestroyed<std::map<uint32_t, std::vector<ScriptedCodec*>>>(); }

std::string Numbered(const char* call, KXFrameToken token) {
  const ReliableAllocations reliable;
  return call + std::to_string(token);
}

}  // namespace

ScriptedCodec& ScriptedCodec::Register(BQDictionaryRef info, const ScriptedCodec* rival) {
  constexpr KXCreateInstanceFunction kDecoders[] = {Create<0, true>, Create<1, true>, Create<2, true>, Create<3, true>};
  constexpr KXCreateInstanceFunction kEncoders[] = {Create<0, false>, Create<1, false>, Create<2, false>,
                                                    Create<3, false>};
  ScriptedCodec* codec = new ScriptedCodec;
  codec->type = rival ? rival->type : FourCC("t000") + static_cast<uint32_t>(Scripts().size());
  std::vector<ScriptedCodec*>& rivals = Scripts()[codec->type];
  KXRegisterVideoDecoderWithInfo(codec->type, info, kDecoders[rivals.size()]);
  KXRegisterVideoEncoderWithInfo(codec->type, info, kEncoders[rivals.size()]);
  rivals.push_back(codec);
  return *codec;
}

template <int Rank, bool IsDecoder>
KXStatus ScriptedCodec::Create(uint32_t codecType, BQAllocatorRef allocator, ZDBaseObjectRef* objectOut) {
  ScriptedCodec* codec = Scripts().at(codecType).at(Rank);
  KX_RETURN_IF_FAILED(codec->createStatus);
  KX_RETURN_IF_FAILED(ZDDerivedObjectCreate(allocator, IsDecoder ? &codec->decoderMethods_ : &codec->encoderMethods_,
                                            IsDecoder ? KXVideoDecoderGetClassID() : KXVideoEncoderGetClassID(),
                                            objectOut));
  *static_cast<ScriptedCodec**>(ZDBaseObjectGetDerivedStorage(*objectOut)) = codec;
  Of(*objectOut, "create").object = *objectOut;
  return KXSuccess;
}

ScriptedCodec& ScriptedCodec::Of(ZDBaseObjectRef object, std::string_view call) {
  ScriptedCodec& codec = **static_cast<ScriptedCodec**>(ZDBaseObjectGetDerivedStorage(object));
  const ReliableAllocations reliable;
  const std::lock_guard lock(codec.mutex_);
  if (!call.empty()) codec.log_.append(codec.log_.empty() ? "" : " ").append(call);
  return codec;
}

ScriptedCodec::ScriptedCodec() : base{1, sizeof(ScriptedCodec*)}, decoder{2}, encoder{2} {
  base.invalidate = [](ZDBaseObjectRef self) {
    std::thread& thread = Of(self, "invalidate").lastThread_;
    if (thread.get_id() == std::this_thread::get_id()) thread.detach();
    if (thread.joinable()) thread.join();
    return KXSuccess;
  };
  base.finalize = [](ZDBaseObjectRef self) { Of(self, "finalize"); };
  base.copyProperty = [](ZDBaseObjectRef self, BQStringRef key, BQAllocatorRef, BQTypeRef* valueOut) {
    ScriptedCodec& codec = Of(self);
    const std::lock_guard lock(codec.mutex_);
    return HandOut(Get(codec.properties, key), valueOut);
  };
  base.setProperty = [](ZDBaseObjectRef self, BQStringRef key, BQTypeRef value) {
    ScriptedCodec& codec = Of(self, TextOf(key));
    const std::lock_guard lock(codec.mutex_);
    return BQDictionarySetValue(codec.properties, key, value);
  };
  decoder.KXVideoDecoder_CopySupportedPropertyDictionary = [](ZDBaseObjectRef self, BQDictionaryRef* dictionaryOut) {
    ScriptedCodec& codec = Of(self);
    const std::lock_guard lock(codec.mutex_);
    *dictionaryOut = BQDictionaryCreateMutableCopy(nullptr, codec.properties);
    return *dictionaryOut ? KXSuccess : KXErrorAllocationFailed;
  };
  encoder.KXVideoEncoder_CopySupportedPropertyDictionary = decoder.KXVideoDecoder_CopySupportedPropertyDictionary;
  FillDecoderRecord();
  FillEncoderRecord();
}

void ScriptedCodec::FillDecoderRecord() {
  decoder.KXVideoDecoder_StartSession = [](ZDBaseObjectRef self, KXDecoderSessionRef session, ZDFormatDescriptionRef) {
    ScriptedCodec& codec = Of(self, "start");
    codec.decoderSession = session;
    KXDecoderSessionSetPixelBufferAttributes(session, codec.attributes);
    return codec.startStatus;
  };
  decoder.KXVideoDecoder_DecodeFrame = [](ZDBaseObjectRef self, KXFrameToken token, ZDSampleBufferRef, KXDecodeFlags,
                                          uint32_t*) { return Of(self, Numbered("decode", token)).onDecode(token); };
  decoder.KXVideoDecoder_CanAcceptFormatDescription = [](ZDBaseObjectRef self, ZDFormatDescriptionRef) {
    Of(self, "accept");
    return true;
  };
  decoder.KXVideoDecoder_FinishDelayedFrames = [](ZDBaseObjectRef self) {
    Of(self, "finish");
    return KXSuccess;
  };
}

void ScriptedCodec::FillEncoderRecord() {
  encoder.KXVideoEncoder_StartSession = [](ZDBaseObjectRef self, KXEncoderSessionRef session, int32_t, int32_t,
                                           BQAllocatorRef) {
    ScriptedCodec& codec = Of(self, "start");
    codec.encoderSession = session;
    if (codec.attributes) KXEncoderSessionSetPixelBufferAttributes(session, codec.attributes);
    return codec.startStatus;
  };
  encoder.KXVideoEncoder_EncodeFrame = [](ZDBaseObjectRef self, KXFrameToken token, WXImageBufferRef image, ZDTime,
                                          ZDTime, BQDictionaryRef, uint32_t*) {
    return Guarded([&] { return Of(self, Numbered("encode", token)).onEncode(token, image); });
  };
  encoder.KXVideoEncoder_CompleteFrames = [](ZDBaseObjectRef self, ZDTime) {
    Of(self, "complete");
    return KXSuccess;
  };
  encoder.KXVideoEncoder_PrepareToEncodeFrames = [](ZDBaseObjectRef self) { return Of(self, "prepare").prepareStatus; };
}

KXStatus ScriptedCodec::EmitPicture(KXFrameToken token, KXStatus status) {
  Ref<WXPixelBufferRef> image;
  const WXPixelBufferPoolRef pool = KXDecoderSessionGetPixelBufferPool(decoderSession);
  if (WXPixelBufferPoolCreatePixelBuffer(nullptr, pool, image.Out()) != KXSuccess) status = KXErrorAllocationFailed;
  const uint8_t value = static_cast<uint8_t>(100 + token);
  SetVisibleBytes(image, {&value, 1});
  KXDecoderSessionEmitDecodedFrame(decoderSession, token, status, 0, image);
  return status;
}

KXStatus ScriptedCodec::EmitSample(KXFrameToken token, WXImageBufferRef image) {
  Ref<ZDFormatDescriptionRef> format;
  KX_RETURN_IF_FAILED(KXEncoderSessionCreateVideoFormatDescription(encoderSession, type, kSize.width, kSize.height,
                                                                   nullptr, format.Out()));
  return KXEncoderSessionEmitEncodedFrame(encoderSession, token, KXSuccess, 0,
                                          MakeSampleOf(format, VisibleBytes(image)));
}

void ScriptedCodec::Later(std::function<void()> work) {
  lastThread_ = std::thread([earlier = std::move(lastThread_), work = std::move(work)]() mutable {
    if (earlier.joinable()) earlier.join();
    work();
  });
}

std::string ScriptedCodec::Log() const {
  const std::lock_guard lock(mutex_);
  return log_;
}

void ScriptedCodec::WaitFor(std::string_view call) const {
  while (Log().find(call) == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace kestrix::test
