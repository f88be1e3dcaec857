/*
 * Completes the attachments of a decoded buffer from its format description. What the buffer
 * already carries wins, then the description's extensions, and a guess fills the remaining colour
 * gaps. The buffer's size decides whether geometry is copied as it stands or recomputed for the
 * new size. ColorSpaceCache works separately: it builds a colour space from the attachments a
 * buffer has at that moment and reuses it until the format changes, so its result depends on what
 * was attached before.
 */
#include "framework/decompression/image_attachments.h"

#include <numeric>

#include "platform/cxx/media.h"

namespace kestrix {
namespace {

// A null value is skipped, so callers can pass the result of a failed lookup or calculation
// without checking it.
void AttachIfAbsent(WXImageBufferRef buffer, BQStringRef key, const Boxed& value) {
  if (value.Get() && !AttachmentOf(buffer, key)) Attach(buffer, key, value);
}

void CopyIfAbsent(BQDictionaryRef extensions, WXImageBufferRef buffer, std::initializer_list<BQStringRef> keys) {
  for (const BQStringRef key : keys) AttachIfAbsent(buffer, key, Get(extensions, key));
}

// Null unless the aperture has all four numbers.
Ref<BQDictionaryRef> DecompressionSession_ScaleCleanAperture(BQTypeRef aperture, ZDVideoDimensions from,
                                                             ZDVideoDimensions to) {
  // A zero source dimension would make the divisions below meaningless.
  if (!aperture || from.width == 0 || from.height == 0) return nullptr;
  const double horizontal = static_cast<double>(to.width) / from.width;
  const double vertical = static_cast<double>(to.height) / from.height;
  const Ref<BQMutableDictionaryRef> scaled = MakeDictionary();
  // Widths and horizontal offsets follow the horizontal scale, the others the vertical one. From
  // 1920x1080 to 960x540 both scales are 0.5, so a width of 1888 becomes 944.
  for (const auto& [key, scale] : {std::pair(kWXImageBufferCleanApertureWidthKey, horizontal),
                                   std::pair(kWXImageBufferCleanApertureHeightKey, vertical),
                                   std::pair(kWXImageBufferCleanApertureHorizontalOffsetKey, horizontal),
                                   std::pair(kWXImageBufferCleanApertureVerticalOffsetKey, vertical)}) {
    const std::optional<double> value = GetNumber<double>(aperture, key);
    if (!value) return nullptr;
    Set(scaled, key, *value * scale);
  }
  return scaled;
}

// The pixel shape that shows the resized picture undistorted; null when the proportions are unchanged.
Ref<BQDictionaryRef> DecompressionSession_GuessPixelAspectRatio(BQTypeRef ratio, ZDVideoDimensions from,
                                                                ZDVideoDimensions to) {
  // Cross products compare the proportions without rounding. From 1440x1080 to 720x540 both are
  // 777600, so the result is null. One 64-bit factor keeps each product from overflowing 32 bits.
  const int64_t widening = int64_t{to.width} * from.height;
  const int64_t heightening = int64_t{to.height} * from.width;
  if (widening == heightening) return nullptr;

  const auto spacing = [&](BQStringRef key, int64_t factor) -> int64_t {
    int64_t product = 0;
    // A missing spacing counts as 1, which means square pixels when both are missing.
    const bool overflows = __builtin_mul_overflow(GetNumber<int64_t>(ratio, key).value_or(1), factor, &product);
    // Zero stands for failure here. INT64_MIN is refused too because std::gcd needs absolute
    // values that its type can hold.
    return overflows || product == INT64_MIN ? 0 : product;
  };
  // Each spacing is multiplied by the opposite stretch. Spacing 4:3 from 1440x1080 to 1920x1080
  // gives 4 * 1555200 and 3 * 2073600, both 6220800, which reduces to 1:1.
  const int64_t horizontal = spacing(kWXImageBufferPixelAspectRatioHorizontalSpacingKey, heightening);
  const int64_t vertical = spacing(kWXImageBufferPixelAspectRatioVerticalSpacingKey, widening);
  // Past this check neither term is zero, so the divisor cannot be zero either.
  if (horizontal == 0 || vertical == 0) return nullptr;
  const int64_t divisor = std::gcd(horizontal, vertical);
  return MakeDictionary({{kWXImageBufferPixelAspectRatioHorizontalSpacingKey, horizontal / divisor},
                         {kWXImageBufferPixelAspectRatioVerticalSpacingKey, vertical / divisor}});
}

void AttachGeometry(BQDictionaryRef extensions, WXImageBufferRef buffer) {
  CopyIfAbsent(extensions, buffer,
               {kWXImageBufferCleanApertureKey, kWXImageBufferPixelAspectRatioKey, kWXImageBufferFieldCountKey,
                kWXImageBufferChromaLocationTopFieldKey, kWXImageBufferChromaLocationBottomFieldKey});
  // The count is read from the buffer and not from the extensions, so one that was there
  // beforehand decides. The field detail describes the order of two fields and is left out for
  // other counts.
  if (ToNumber<int32_t>(AttachmentOf(buffer, kWXImageBufferFieldCountKey)) == 2) {
    CopyIfAbsent(extensions, buffer, {kWXImageBufferFieldDetailKey});
  }
}

void AttachResizedGeometry(BQDictionaryRef extensions, WXImageBufferRef buffer, ZDVideoDimensions from,
                           ZDVideoDimensions to) {
  AttachIfAbsent(buffer, kWXImageBufferCleanApertureKey,
                 DecompressionSession_ScaleCleanAperture(Get(extensions, kWXImageBufferCleanApertureKey), from, to));
  AttachIfAbsent(
      buffer, kWXImageBufferPixelAspectRatioKey,
      DecompressionSession_GuessPixelAspectRatio(Get(extensions, kWXImageBufferPixelAspectRatioKey), from, to));

  // At half the coded height or less the picture is taken for a single field. The division rounds
  // down: from 1080 lines, 540 is one field and 720 is not.
  const bool isOneField = to.height <= from.height / 2;
  if (isOneField) {
    AttachIfAbsent(buffer, kWXImageBufferFieldCountKey, int8_t{1});
  } else if (!AttachmentOf(buffer, kWXImageBufferFieldCountKey) && Get(extensions, kWXImageBufferFieldCountKey) &&
             Get(extensions, kWXImageBufferFieldDetailKey)) {
    // Count and detail are taken from the extensions together, so a count from elsewhere is not
    // paired with the stream's detail.
    CopyIfAbsent(extensions, buffer, {kWXImageBufferFieldCountKey, kWXImageBufferFieldDetailKey});
  }
  CopyIfAbsent(extensions, buffer, {kWXImageBufferChromaLocationTopFieldKey});
  // A single field has no bottom field whose chroma location could be given.
  if (!isOneField) CopyIfAbsent(extensions, buffer, {kWXImageBufferChromaLocationBottomFieldKey});
}

// High definition when what is there says so, standard definition otherwise; no guess beside an unfamiliar value.
void DecompressionSession_GuessColorInfo(WXImageBufferRef buffer) {
  const BQTypeRef primaries = AttachmentOf(buffer, kWXImageBufferColorPrimariesKey);
  const BQTypeRef transfer = AttachmentOf(buffer, kWXImageBufferTransferFunctionKey);
  const BQTypeRef matrix = AttachmentOf(buffer, kWXImageBufferYCbCrMatrixKey);
  // Null is in each list, so a missing value does not prevent the guess, while one unfamiliar
  // value prevents it for all three.
  const bool familiar =
      IsOneOf(primaries, {nullptr, kWXImageBufferColorPrimaries_SMPTE_C, kWXImageBufferColorPrimaries_ITU_R_709_2}) &&
      IsOneOf(transfer,
              {nullptr, kWXImageBufferTransferFunction_ITU_R_709_2, kWXImageBufferTransferFunction_UseGamma}) &&
      IsOneOf(matrix, {nullptr, kWXImageBufferYCbCrMatrix_ITU_R_601_4, kWXImageBufferYCbCrMatrix_ITU_R_709_2});
  if (!familiar || (primaries && transfer && matrix)) return;

  // The transfer function has no say in this choice. A buffer with just a 709 matrix gets 709
  // primaries; one with just a 601 matrix gets SMPTE C primaries.
  const bool is709 = BQEqual(primaries, kWXImageBufferColorPrimaries_ITU_R_709_2) ||
                     BQEqual(matrix, kWXImageBufferYCbCrMatrix_ITU_R_709_2);
  AttachIfAbsent(buffer, kWXImageBufferColorPrimariesKey,
                 is709 ? kWXImageBufferColorPrimaries_ITU_R_709_2 : kWXImageBufferColorPrimaries_SMPTE_C);
  // A gamma level describes the transfer curve by a number, so the function has to point to it.
  AttachIfAbsent(buffer, kWXImageBufferTransferFunctionKey,
                 AttachmentOf(buffer, kWXImageBufferGammaLevelKey) ? kWXImageBufferTransferFunction_UseGamma
                                                                   : kWXImageBufferTransferFunction_ITU_R_709_2);
  AttachIfAbsent(buffer, kWXImageBufferYCbCrMatrixKey,
                 is709 ? kWXImageBufferYCbCrMatrix_ITU_R_709_2 : kWXImageBufferYCbCrMatrix_ITU_R_601_4);
  // Reached when at least one of the three values was missing, so the mark tells a guessed
  // description from a complete one.
  Attach(buffer, "ColorInfoGuessedBy"_bq, "Kestrix"_bq);
}

}  // namespace

void DecompressionSession_AttachImageDescription(WXImageBufferRef buffer, ZDFormatDescriptionRef format) {
  const BQDictionaryRef extensions = ZDFormatDescriptionGetExtensions(format);
  // Without extensions nothing is attached, not even guessed colours.
  if (!extensions) return;
  // Comes before the colour guess, which is skipped for a buffer with a profile.
  AttachIfAbsent(buffer, kWXImageBufferICCProfileKey, Get(extensions, kZDFormatDescriptionExtension_ICCProfile));
  CopyIfAbsent(extensions, buffer,
               {kWXImageBufferYCbCrMatrixKey, kWXImageBufferGammaLevelKey, kWXImageBufferColorPrimariesKey,
                kWXImageBufferTransferFunctionKey});

  const ZDVideoDimensions coded = ZDVideoFormatDescriptionGetDimensions(format);
  const ZDVideoDimensions actual{WXPixelBufferGetWidth(buffer), WXPixelBufferGetHeight(buffer)};
  if (actual.width == coded.width && actual.height == coded.height) {
    AttachGeometry(extensions, buffer);
  } else {
    AttachResizedGeometry(extensions, buffer, coded, actual);
  }

  // Either of these already defines the colours, and guessed values beside it could contradict it.
  if (!AttachmentOf(buffer, kWXImageBufferICCProfileKey) && !AttachmentOf(buffer, kWXImageBufferLNColorSpaceKey)) {
    DecompressionSession_GuessColorInfo(buffer);
  }
}

void ColorSpaceCache::AttachTo(WXImageBufferRef buffer, ZDFormatDescriptionRef format) {
  // Compares addresses and not contents, so an equal description in another object makes a new
  // colour space. A null result is remembered as well and is not tried again for the same format.
  if (source_ != format) {
    colorSpace_ = Adopt(
        WXImageBufferCreateColorSpaceFromAttachments(WXBufferGetAttachments(buffer, kWXAttachmentMode_Propagate)));
    // Holding the description keeps its address from being reused by a different one, which would
    // pass the comparison above with the old colour space.
    source_ = Retain(format);
  }
  if (colorSpace_) Attach(buffer, kWXImageBufferLNColorSpaceKey, colorSpace_);
}

}  // namespace kestrix
