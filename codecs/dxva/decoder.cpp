/*
 * Runs hardware decoding for a decoder session. StartSession takes the Direct3D device from the
 * session and the H.264 parameter sets from the format, opens a core in handle_, and then makes
 * the buffer pool and texture cache. DecodeFrame first asks whether the frame is wanted, then gets
 * a texture by way of those two and has the core fill it. The property methods and the frame
 * filter share mode_, so a new setting takes effect with the next frame. Until StartSession has
 * opened the core, DecodeFrame fails.
 */
#include "codecs/dxva/decoder.h"

#include <cstring>

#include "codecs/dxva/handle.h"
#include "codecs/dxva/timer_resolution.h"
#include "codecs/h264/frame_mode.h"
#include "codecs/plugin.h"
#include "platform/wexa/direct3d.h"

namespace kestrix::dxva {
namespace {

// Lent; null when the client gave none.
IDirect3DDevice9* GetDirect3DDevice(KXDecoderSessionRef session) {
  const std::span<const uint8_t> bytes =
      BytesOf(Get(KXDecoderSessionGetDestinationPixelBufferAttributes(session), kWXPixelBufferDirect3DDevice));
  IDirect3DDevice9* device = nullptr;
  // The attribute holds the bytes of the pointer itself, which need not be aligned, hence the
  // copy. With any other length the device stays null and StartSession refuses the session.
  if (bytes.size() == sizeof(void*)) std::memcpy(&device, bytes.data(), bytes.size());
  return device;
}

// Takes a list that must have exactly one set off the front of `rest`.
bool TakeOnlySet(std::span<const uint8_t>& rest, uint8_t countMask, std::vector<uint8_t>& set) {
  constexpr size_t kCountAndLengthSize = 3;
  if (rest.size() < kCountAndLengthSize || (rest[0] & countMask) != 1) return false;
  // The length is big-endian. With mask 0x1f, the bytes e1 00 19 mean one set of 25 bytes, and
  // rest moves on by 28.
  const size_t length = rest[1] << 8 | rest[2];
  rest = rest.subspan(kCountAndLengthSize);
  if (length == 0 || length > INT16_MAX || length > rest.size()) return false;
  set.assign(rest.begin(), rest.begin() + length);
  rest = rest.subspan(length);
  return true;
}

// From the "avcC" record (ISO/IEC 14496-15), which must have one SPS, one PPS and NAL unit lengths of four bytes.
std::optional<ParameterSets> GetAVCParameterSets(ZDFormatDescriptionRef format) {
  constexpr size_t kLengthSizeOffset = 4;
  const std::span<const uint8_t> record = BytesOf(ExtensionAtomOf(format, "avcC"_bq));
  // The low two bits hold the length size minus one: ff gives 3 + 1 = 4.
  if (record.size() <= kLengthSizeOffset || (record[kLengthSizeOffset] & 3u) + 1 != kNalLengthSize) return std::nullopt;
  std::span<const uint8_t> rest = record.subspan(kLengthSizeOffset + 1);
  ParameterSets sets;
  // The SPS count shares its byte with three other bits, while the PPS count has a whole one. The
  // SPS must be taken first, as each call moves rest past its list. Bytes after the PPS are not
  // looked at.
  if (!TakeOnlySet(rest, 0x1f, sets.sps) || !TakeOnlySet(rest, 0xff, sets.pps)) return std::nullopt;
  return sets;
}

YCbCrMatrix GetYCbCrMatrix(ZDFormatDescriptionRef format) {
  const BQTypeRef name = ZDFormatDescriptionGetExtension(format, kWXImageBufferYCbCrMatrixKey);
  if (!name) return YCbCrMatrix::kUnspecified;
  // Any name other than that of BT.709 counts as BT.601.
  return BQEqual(name, kWXImageBufferYCbCrMatrix_ITU_R_709_2) ? YCbCrMatrix::kBt709 : YCbCrMatrix::kBt601;
}

Ref<BQDictionaryRef> CreatePixelBufferAttributesForFormat(ZDFormatDescriptionRef format) {
  const ZDVideoDimensions size = ZDVideoFormatDescriptionGetDimensions(format);
  Ref<BQMutableDictionaryRef> attributes = MakePixelBufferAttributes(
      {kWXPixelFormat_BGRA}, size, PaddingToMacroblock(size.width), PaddingToMacroblock(size.height));
  // The texture cache in StartSession is made with this same format; change both together.
  Set(attributes, "Direct3DInternalFormat"_bq, int32_t{D3DFMT_X8R8G8B8});
  Set(attributes, "NoD3DSurface"_bq, true);
  return attributes;
}

BQArrayRef QualityOfServiceTiers() {
  // Built on the first call and detached, so the list lives on and callers only borrow it.
  static const BQArrayRef tiers = h264::MakeFrameModeList().Detach();
  return tiers;
}

class DXVideoDecoder {
 public:
  static constexpr char kClassName[] = "DXVideoDecoder";
  static constexpr KXStatus kStatusWithoutDictionaryOut = KXSuccess;

  KXStatus DXVideoDecoder_StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format);
  KXStatus DXVideoDecoder_DecodeFrame(DecodeCall& call);
  bool DXVideoDecoder_CanAcceptFormatDescription(ZDFormatDescriptionRef format);

  static BQDictionaryRef SupportedProperties();
  KXStatus DXVideoDecoder_SetProperty(BQStringRef key, BQTypeRef value);
  KXStatus DXVideoDecoder_CopyProperty(BQStringRef key, BQTypeRef* valueOut);

  static constexpr auto kStartSession = &DXVideoDecoder::DXVideoDecoder_StartSession;
  static constexpr auto kDecodeFrame = &DXVideoDecoder::DXVideoDecoder_DecodeFrame;
  static constexpr auto kCanAcceptFormatDescription = &DXVideoDecoder::DXVideoDecoder_CanAcceptFormatDescription;
  static constexpr auto kSupportedProperties = &DXVideoDecoder::SupportedProperties;
  static constexpr auto kSetProperty = &DXVideoDecoder::DXVideoDecoder_SetProperty;
  static constexpr auto kCopyProperty = &DXVideoDecoder::DXVideoDecoder_CopyProperty;

 private:
  bool ShouldDecodeFrame(ZDSampleBufferRef sample);
  KXStatus CreateTexture(Ref<WXDirect3DTextureRef>& texture);

  TimerResolution timerResolution_;
  Ref<WXDirect3DTextureCacheRef> textureCache_;
  Ref<WXDirect3DBufferPoolRef> bufferPool_;
  // Empty until StartSession has opened a core. Members are destroyed in reverse order, so the
  // core goes before the pool and the cache.
  std::optional<AVC_DXVAHandle> handle_;
  YCbCrMatrix matrix_ = YCbCrMatrix::kUnspecified;

  h264::FrameMode mode_ = h264::FrameMode::kAllFrames;
  bool awaitingSync_ = false;  // a frame that others depend on has been skipped
};

KXStatus DXVideoDecoder::DXVideoDecoder_StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format) {
  if (!session || !format) return KXErrorParameter;
  IDirect3DDevice9* device = GetDirect3DDevice(session);
  const std::optional<ParameterSets> sets = GetAVCParameterSets(format);
  if (!device || !sets) return KXErrorParameter;
  // Whatever made the core fail, the client sees only that the hardware decoder is unavailable.
  if (DXVideoDecoder_OpenCore(*device, *sets, handle_) != KXSuccess) return KXErrorHardwareDecoderUnavailable;

  matrix_ = GetYCbCrMatrix(format);
  const Ref<BQDictionaryRef> attributes = CreatePixelBufferAttributesForFormat(format);
  KX_RETURN_IF_FAILED(KXDecoderSessionSetPixelBufferAttributes(session, attributes));
  KX_RETURN_IF_FAILED(WXDirect3DBufferPoolCreate(nullptr, nullptr, attributes, device, bufferPool_.Out()));
  return WXDirect3DTextureCacheCreate(nullptr, nullptr, device, D3DFMT_X8R8G8B8, 0, textureCache_.Out());
}

KXStatus DXVideoDecoder::DXVideoDecoder_DecodeFrame(DecodeCall& call) {
  call.infoFlags = KXDecodeInfoFrameDropped;  // until there is an image
  if (!handle_) return KXErrorHardwareDecoderUnavailable;
  // Skipping by choice is a success without an image; the dropped flag set above stays.
  if (!ShouldDecodeFrame(call.sample)) return KXSuccess;

  Ref<WXDirect3DTextureRef> texture;
  KX_RETURN_IF_FAILED(CreateTexture(texture));
  IDirect3DSurface9* surface = WXDirect3DTextureGetSurface(texture);
  if (!surface) return KXErrorVideoDecoderMalfunction;
  const OutputRequest output{*surface, matrix_, (call.decodeFlags & KXDecodeFlagAsynchronous) != 0};
  KX_RETURN_IF_FAILED(DXVideoDecoder_DecodeWithCore(*handle_, SampleBytes(call.sample), output));

  // Reached only when the core has succeeded, so every earlier return leaves the frame marked as
  // dropped.
  call.infoFlags = 0;
  call.image = texture;
  return KXSuccess;
}

// Decoding goes on with the running core, so the parameter sets must be the very same.
bool DXVideoDecoder::DXVideoDecoder_CanAcceptFormatDescription(ZDFormatDescriptionRef format) {
  std::optional<AVC_DXVAHandle> trial;
  // An unreadable record gives no sets and so compares unequal. The trial comes last, since it
  // creates a whole decoder; it shows that the device can open another core, and is dropped on
  // return while handle_ stays as it is.
  return handle_ && GetAVCParameterSets(format) == handle_->sets &&
         DXVideoDecoder_OpenCore(*handle_->device, handle_->sets, trial) == KXSuccess;
}

// A sample without attachments is a sync sample, and so ends the wait as any other does.
bool DXVideoDecoder::ShouldDecodeFrame(ZDSampleBufferRef sample) {
  const h264::FrameRole role = h264::FrameRole::Of(SampleAttachments(sample));
  // Cleared before the decision, so that the independent frame itself can be decoded.
  if (role.independent) awaitingSync_ = false;
  const bool decoded = !awaitingSync_ && role.IsWanted(mode_);
  if (!decoded && !role.independent && role.dependedOn) awaitingSync_ = true;
  return decoded;
}

KXStatus DXVideoDecoder::CreateTexture(Ref<WXDirect3DTextureRef>& texture) {
  Ref<WXDirect3DBufferRef> buffer;
  KX_RETURN_IF_FAILED(WXDirect3DBufferPoolCreateDirect3DBuffer(nullptr, bufferPool_, buffer.Out()));
  KX_RETURN_IF_FAILED(
      WXDirect3DTextureCacheCreateTextureFromImage(nullptr, textureCache_, buffer, nullptr, texture.Out()));
  WXDirect3DTextureCacheFlush(textureCache_, 0);
  return KXSuccess;
}

// A property has to be entered in three places: this table, SetProperty and CopyProperty. The
// table is built once and shared by all decoders.
BQDictionaryRef DXVideoDecoder::SupportedProperties() {
  static const BQDictionaryRef table = MakePropertyTable({
      {kKXDecompressionPropertyKey_OnlyTheseFrames, kKXPropertyType_Enumeration, kKXPropertyReadWriteStatus_ReadWrite,
       QualityOfServiceTiers()},
      {kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers},
      {kKXDecompressionPropertyKey_UsingHardwareAcceleratedVideoDecoder},
  });
  return table;
}

KXStatus DXVideoDecoder::DXVideoDecoder_SetProperty(BQStringRef key, BQTypeRef value) {
  if (BQEqual(key, kKXDecompressionPropertyKey_OnlyTheseFrames)) return h264::SetFrameMode(mode_, value);
  // Known but fixed properties get a different error from unknown ones.
  const bool isReadOnly = IsOneOf(key, {kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers,
                                        kKXDecompressionPropertyKey_UsingHardwareAcceleratedVideoDecoder});
  return isReadOnly ? KXErrorPropertyReadOnly : KXErrorPropertyNotSupported;
}

KXStatus DXVideoDecoder::DXVideoDecoder_CopyProperty(BQStringRef key, BQTypeRef* valueOut) {
  const auto is = [key](BQStringRef name) { return BQEqual(key, name); };
  if (is(kKXDecompressionPropertyKey_OnlyTheseFrames)) return HandOut(h264::NameOf(mode_), valueOut);
  if (is(kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers)) return HandOut(QualityOfServiceTiers(), valueOut);
  // True without asking, since StartSession fails when no hardware core can be opened.
  if (is(kKXDecompressionPropertyKey_UsingHardwareAcceleratedVideoDecoder)) return HandOut(true, valueOut);
  return KXErrorPropertyNotSupported;
}

}  // namespace
}  // namespace kestrix::dxva

KXStatus kestrix::DXVideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator,
                                                KXVideoDecoderRef* decoderOut) {
  return DecoderPlugin<dxva::DXVideoDecoder>::CreateInstance(codecType, allocator, decoderOut);
}
