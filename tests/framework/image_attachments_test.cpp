/*
 * Checks which attachments a pixel buffer gets from the format description of its stream.
 * AttachmentsFor makes a buffer, gives it attachments of its own, applies the description and
 * prints the result as one line, so a comparison covers keys, values and their order. One test is
 * about color information that has to be guessed, the other about geometry that has to be scaled
 * from 192 x 108 to the buffer.
 */
#include "framework/decompression/image_attachments.h"

#include <gtest/gtest.h>

#include "tests/support/media.h"

namespace kestrix::test {
namespace {

// The attachments that a buffer of this size gets from a 192 x 108 stream.
std::string AttachmentsFor(ZDVideoDimensions size, BQDictionaryRef extensions,
                           BQDictionaryRef ownAttachments = nullptr) {
  const auto buffer = MakePixelBuffer(kWXPixelFormat_L008, size);
  // These go on first, so that a test can see whether the stream's values replace them.
  for (const DictionaryEntry& own : EntriesOf(ownAttachments)) Attach(buffer, Cast<BQStringRef>(own.key), own.value);
  DecompressionSession_AttachImageDescription(buffer, MakeFormat(0, {192, 108}, extensions));
  return RukBQCopyCompactDescription(WXBufferGetAttachments(buffer, kWXAttachmentMode_Propagate));
}

TEST(ImageAttachments, MissingColorInformationIsGuessedFromWhatIsThere) {
  const auto with = [](std::initializer_list<KeyAndValue> entries) {
    return AttachmentsFor({192, 108}, MakeDictionary(entries));
  };
  EXPECT_EQ(AttachmentsFor({192, 108}, nullptr), "(null)");
  // An empty dictionary is not the same as none: it has all three color values guessed, and the
  // guess is marked.
  EXPECT_EQ(with({}),
            "{ColorPrimaries: SMPTE_C, TransferFunction: ITU_R_709_2, YCbCrMatrix: ITU_R_601_4, ColorInfoGuessedBy: "
            "Kestrix}");
  EXPECT_EQ(with({{kWXImageBufferYCbCrMatrixKey, "ITU_R_709_2"_bq}, {kWXImageBufferGammaLevelKey, 2.2}}),
            "{YCbCrMatrix: ITU_R_709_2, GammaLevel: 2.2, ColorPrimaries: ITU_R_709_2, TransferFunction: UseGamma, "
            "ColorInfoGuessedBy: Kestrix}");
  EXPECT_EQ(with({{kWXImageBufferColorPrimariesKey, "ITU_R_709_2"_bq}}),
            "{ColorPrimaries: ITU_R_709_2, TransferFunction: ITU_R_709_2, YCbCrMatrix: ITU_R_709_2, "
            "ColorInfoGuessedBy: Kestrix}");
  // No guess is made from these primaries, nor beside an ICC profile, even an empty one; the
  // marker is then absent too.
  EXPECT_EQ(with({{kWXImageBufferColorPrimariesKey, "EBU_3213"_bq}}), "{ColorPrimaries: EBU_3213}");
  EXPECT_EQ(with({{kZDFormatDescriptionExtension_ICCProfile, MakeData({})}}), "{ICCProfile: <0 bytes>}");

  const auto own = MakeDictionary({{kWXImageBufferColorPrimariesKey, "SMPTE_C"_bq},
                                   {kWXImageBufferTransferFunctionKey, "UseGamma"_bq},
                                   {kWXImageBufferYCbCrMatrixKey, "ITU_R_601_4"_bq}});
  // The buffer's own matrix stays although the stream names another, and with all three values
  // present nothing is guessed.
  EXPECT_EQ(AttachmentsFor({192, 108}, MakeDictionary({{kWXImageBufferYCbCrMatrixKey, "ITU_R_709_2"_bq}}), own),
            RukBQCopyCompactDescription(own));
}

TEST(ImageAttachments, GeometryFollowsTheBuffersSize) {
  const auto extensions = MakeDictionary({{kWXImageBufferColorPrimariesKey, "Odd"_bq},
                                          {kWXImageBufferFieldCountKey, 2},
                                          {kWXImageBufferFieldDetailKey, "Detail"_bq},
                                          {kWXImageBufferChromaLocationBottomFieldKey, "Left"_bq}});
  EXPECT_EQ(AttachmentsFor({192, 108}, extensions),
            "{ColorPrimaries: Odd, FieldCount: 2, ChromaLocationBottomField: Left, FieldDetail: Detail}");
  // At half the width a buffer pixel covers two stream pixels, 192 / 96 to 108 / 108, hence the
  // ratio 2 to 1.
  EXPECT_EQ(
      AttachmentsFor({96, 108}, extensions),
      "{ColorPrimaries: Odd, PixelAspectRatio: {PixelAspectRatioHorizontalSpacing: 2, "
      "PixelAspectRatioVerticalSpacing: 1}, FieldCount: 2, FieldDetail: Detail, ChromaLocationBottomField: Left}");

  Set(extensions, kWXImageBufferCleanApertureKey,
      MakeDictionary({{kWXImageBufferCleanApertureWidthKey, 180},
                      {kWXImageBufferCleanApertureHeightKey, 100},
                      {kWXImageBufferCleanApertureHorizontalOffsetKey, -3},
                      {kWXImageBufferCleanApertureVerticalOffsetKey, 4}}));
  // Both sides are halved, so the pixels stay square and the aperture shrinks from 180 x 100 to 90
  // x 50, its offsets from -3 and 4 to -1.5 and 2. At half the height the two fields become one,
  // and the details about fields are dropped.
  EXPECT_EQ(AttachmentsFor({96, 54}, extensions),
            "{ColorPrimaries: Odd, CleanAperture: {CleanApertureWidth: 90, CleanApertureHeight: 50, "
            "CleanApertureHorizontalOffset: -1.5, CleanApertureVerticalOffset: 2}, FieldCount: 1}");

  Set(extensions, kWXImageBufferPixelAspectRatioKey,
      MakeDictionary({{kWXImageBufferPixelAspectRatioHorizontalSpacingKey, INT64_MAX}}));
  // This spacing would overflow when doubled for the half width, and it has no vertical part; no
  // ratio may be attached.
  EXPECT_EQ(AttachmentsFor({96, 108}, extensions).find("PixelAspectRatio"), std::string::npos);
}

}  // namespace
}  // namespace kestrix::test
