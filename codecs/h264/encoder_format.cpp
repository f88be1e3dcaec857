/*
 * Writes down what a decoder must know before the first picture. DescribeVideo runs before the
 * library's encoder exists and fills in the settings from which it is made.
 * H264VideoEncoder_CreateFormatDescription runs afterwards, since it asks that encoder for its
 * parameter sets, and packs them into the "avcC" atom among the extensions.
 */
#include "codecs/h264/encoder_format.h"

#include <vector>

#include "orcane/api/settings.h"
#include "platform/cxx/media.h"

namespace kestrix::h264 {
namespace {

constexpr size_t kStartCodeSize = 4;

// Marks a Baseline stream of up to VGA size as fit for handheld players: a UUID and the number 1.
constexpr uint8_t kHandheldAtom[] = {0x6b, 0x68, 0x40, 0xf2, 0x5f, 0x24, 0x4f, 0xc5, 0xba, 0x39,
                                     0xa5, 0x1b, 0xcf, 0x03, 0x23, 0xf3, 0x00, 0x00, 0x00, 0x01};

// The length takes two bytes, high byte first: a unit of 300 bytes is preceded by 0x01 and 0x2c. A
// unit must therefore stay below 65536 bytes.
void AppendWithLength(std::vector<uint8_t>& record, std::span<const uint8_t> unit) {
  record.push_back(static_cast<uint8_t>(unit.size() >> 8));
  record.push_back(static_cast<uint8_t>(unit.size()));
  record.insert(record.end(), unit.begin(), unit.end());
}

// AVCDecoderConfigurationRecord (ISO/IEC 14496-15 5.2.4.1) with one set of each kind.
std::vector<uint8_t> H264VideoEncoder_BuildAVCDecoderConfiguration(std::span<const uint8_t> sps,
                                                                   std::span<const uint8_t> pps) {
  constexpr uint8_t kVersion = 1;
  // The low two bits hold the size of a length field less one and the upper six are ones, so
  // four-byte lengths give 0xfc | 3 = 0xff.
  constexpr uint8_t kLengthSize = 0xfc | (orcane::NalLengthSize(kEncodedNalFormat) - 1);
  constexpr uint8_t kOneSps = 0xe1;
  constexpr uint8_t kOnePps = 1;
  // Bytes 1 to 3 of the SPS, after its NAL header, are the profile, the constraint flags and the
  // level. The set must come without a start code, or these would be the wrong bytes.
  std::vector<uint8_t> record = {kVersion, sps[1], sps[2], sps[3], kLengthSize, kOneSps};
  AppendWithLength(record, sps);
  record.push_back(kOnePps);
  AppendWithLength(record, pps);
  return record;
}

}  // namespace

KXStatus DescribeVideo(const EncoderProperties& properties, WXImageBufferRef firstPicture,
                       orcane::OrcEncoderSettings& settings) {
  // By chroma_sample_loc_type.
  const BQStringRef locations[] = {kWXImageBufferChromaLocation_Left,       kWXImageBufferChromaLocation_Center,
                                   kWXImageBufferChromaLocation_TopLeft,    kWXImageBufferChromaLocation_Top,
                                   kWXImageBufferChromaLocation_BottomLeft, kWXImageBufferChromaLocation_Bottom};
  const BQTypeRef location = AttachmentOf(firstPicture, kWXImageBufferChromaLocationTopFieldKey);
  // Tested before any setting is written, so a refusal leaves the settings as they were.
  if (EqualIgnoringCase(location, kWXImageBufferChromaLocation_DV420)) return KXErrorParameter;
  for (uint8_t type = 0; type < std::size(locations); ++type) {
    // The position in the table is the value written, so its order must not change: Center gives 1
    // and Top gives 3. A location that matches none leaves the chroma fields alone.
    if (!EqualIgnoringCase(location, locations[type])) continue;
    settings.chromaLocPresent = true;
    settings.chromaLocTop = settings.chromaLocBottom = type;
  }

  settings.vuiPresent = true;
  // The encoder keeps this range as fullRange_ and turns away later pictures of the other one.
  settings.videoFullRange = WXPixelBufferGetPixelFormatType(firstPicture) == kWXPixelFormat_420f;
  settings.colourPrimaries = static_cast<uint32_t>(properties.colourPrimaries);
  settings.transferCharacteristics = static_cast<uint32_t>(properties.transferFunction);
  settings.matrixCoefficients = static_cast<uint32_t>(properties.ycbcrMatrix);
  settings.aspectRatioIdc = static_cast<uint32_t>(properties.aspectRatioIdc);
  settings.sarWidth = static_cast<uint32_t>(properties.sarWidth);
  settings.sarHeight = static_cast<uint32_t>(properties.sarHeight);
  return KXSuccess;
}

KXStatus H264VideoEncoder_CreateFormatDescription(const orcane::OrcEncoder& encoder,
                                                  const orcane::OrcEncoderSettings& settings, Usage usage,
                                                  Ref<BQDictionaryRef>& extensions) {
  std::vector<uint8_t> sps, pps;
  // The sets are requested with start codes, although the stream itself uses lengths, because the
  // record wants the bare units. Each must hold at least the four bytes that are cut off below.
  KX_RETURN_IF_FAILED(OrcApiCopySps(encoder, orcane::OrcNalFormat::kAnnexB, sps));
  KX_RETURN_IF_FAILED(OrcApiCopyPps(encoder, orcane::OrcNalFormat::kAnnexB, pps));
  const std::vector<uint8_t> record = H264VideoEncoder_BuildAVCDecoderConfiguration(
      std::span(sps).subspan(kStartCodeSize), std::span(pps).subspan(kStartCodeSize));

  const Ref<BQMutableDictionaryRef> atoms = MakeDictionary({{"avcC"_bq, MakeData(record)}});
  // Both conditions count: the same usage with a larger picture gets "avcC" alone.
  if ((usage == Usage::kHandheld || usage == Usage::kBaseline) && OrcApiArea(settings) <= orcane::kOrcAreaVga) {
    Set(atoms, "uuid"_bq, MakeData(kHandheldAtom));
  }
  extensions = MakeDictionary(
      {{kZDFormatDescriptionExtension_SampleDescriptionExtensionAtoms, atoms},
       {kZDFormatDescriptionExtension_FormatName, "H.264"_bq},
       {kZDFormatDescriptionExtension_FullRangeVideo, settings.videoFullRange ? kBQBooleanTrue : nullptr}});
  return KXSuccess;
}

}  // namespace kestrix::h264
