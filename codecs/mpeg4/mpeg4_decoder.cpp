// The plug-in for 'mp4v': configures the core from the "esds" atom, and emits one '2vuy' frame for every sample.

#include <kestrix/codecs.h>

#include "codecs/mpeg4/core.h"
#include "codecs/mpeg4/es_descriptor.h"
#include "codecs/plugin.h"
#include "codecs/status.h"

namespace kestrix::mpeg4 {
namespace {

// The statuses that leave the core are passed on as they are.
KXStatus ToKXStatus(Status status) { return static_cast<KXStatus>(status); }

// Of an array of atoms it is the second that counts.
BQDataRef EsdsAtomOf(ZDFormatDescriptionRef format) {
  const BQTypeRef atom =
      Get(ZDFormatDescriptionGetExtension(format, kZDFormatDescriptionExtension_SampleDescriptionExtensionAtoms),
          "esds"_bq);
  // With fewer than two items, the extension's value is itself taken as the atom.
  return Cast<BQDataRef>(ItemsOf(atom).size() > 1 ? ItemsOf(atom)[1].Get() : atom);
}

// The bytes belong to the format description.
KXStatus MPEG4VideoDecoder_CopyDecoderSpecificInfo(ZDFormatDescriptionRef format, std::span<const uint8_t>& info) {
  const BQDataRef atom = EsdsAtomOf(format);
  if (!atom) return RukSignalErrorAt(kErrorNoConfiguration);
  const std::optional<ESDescriptorRecord> record = MPEG4VideoDecoder_ReadESDescriptor(BytesOf(atom));
  if (!record) return RukSignalErrorAt(KXErrorVideoDecoderUnsupportedDataFormat);
  info = record->decoderSpecificInfo;
  return KXSuccess;
}

// Holds one core for a session. Starting the session creates and configures it, and each decode
// call then dereferences core_ without a check, so no frame may be decoded before a successful
// start.
class MPEG4VideoDecoder {
 public:
  static constexpr char kClassName[] = "MPEG4VideoDecoder";

  KXStatus MPEG4VideoDecoder_StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format) {
    const ZDVideoDimensions size = ZDVideoFormatDescriptionGetDimensions(format);
    // The core is opened first, so a format that it refuses never sets attributes on the session.
    KX_RETURN_IF_FAILED(MPEG4VideoDecoder_OpenCore(format, size));
    KXDecoderSessionSetPixelBufferAttributes(session, MPEG4VideoDecoder_CreatePixelBufferAttributes(size));
    return KXSuccess;
  }

  // '2vuy', padded to whole macroblocks.
  static Ref<BQMutableDictionaryRef> MPEG4VideoDecoder_CreatePixelBufferAttributes(ZDVideoDimensions size) {
    // The picture is written out in whole macroblocks, so the buffer needs room beyond the visible
    // size when a dimension is not a multiple of the macroblock's.
    return MakePixelBufferAttributes({kWXPixelFormat_2vuy}, size, PaddingToMacroblock(size.width),
                                     PaddingToMacroblock(size.height));
  }

  KXStatus MPEG4VideoDecoder_DecodeFrame(DecodeCall& call) {
    KX_RETURN_IF_FAILED(call.CreateImage());
    // A failed decode returns here, before the image is locked or written to.
    KX_RETURN_IF_FAILED(ToKXStatus(MPEG4Core_DecodeFrame(*core_, SampleBytes(call.sample))));
    const LockedPixels pixels(call.image);
    // Checked before the plane's address and row length are used.
    KX_RETURN_IF_FAILED(pixels.Status());
    MPEG4Core_CopyPictureOut(*core_, {pixels.Plane().data, pixels.Plane().bytesPerRow});
    // The buffer itself is 4:2:2, but its chroma rows are repeated from a 4:2:0 picture, and the
    // attachment records that.
    Attach(call.image, kWXImageBufferChromaSubsamplingKey, kWXImageBufferChromaSubsampling_420);
    return KXSuccess;
  }

  static constexpr auto kStartSession = &MPEG4VideoDecoder::MPEG4VideoDecoder_StartSession;
  static constexpr auto kDecodeFrame = &MPEG4VideoDecoder::MPEG4VideoDecoder_DecodeFrame;

 private:
  // The size is checked before a core is made for it, and the core has to exist before the
  // configuration can be parsed into it.
  KXStatus MPEG4VideoDecoder_OpenCore(ZDFormatDescriptionRef format, ZDVideoDimensions size) {
    if (!IsCodableSize(size.width, size.height)) return KXErrorParameter;
    KX_RETURN_IF_FAILED(ToKXStatus(MPEG4Core_Create(core_, size.width, size.height, {.postFilterRequested = true})));
    std::span<const uint8_t> info;
    // Whatever went wrong in finding or reading the descriptor, the caller sees this one error.
    // Failures of the parsing itself keep their own status.
    if (MPEG4VideoDecoder_CopyDecoderSpecificInfo(format, info) != KXSuccess) return KXErrorVideoDecoderBadData;
    return ToKXStatus(MPEG4Core_ParseConfiguration(*core_, info));
  }

  std::unique_ptr<MPEG4DecoderContext> core_;
};

}  // namespace
}  // namespace kestrix::mpeg4

KXStatus MPEG4VideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoDecoderRef* decoderOut) {
  return kestrix::DecoderPlugin<kestrix::mpeg4::MPEG4VideoDecoder>::CreateInstance(codecType, allocator, decoderOut);
}
