#include "framework/compression/image_description.h"

#include <algorithm>
#include <cstdlib>

namespace kestrix {
namespace {

struct Fraction {
  int64_t numerator = 0;
  int64_t denominator = 0;  // 0 for a missing value.
};

Fraction ReadFraction(BQTypeRef aperture, BQStringRef rationalKey, BQStringRef plainKey) {
  if (const auto pair = ItemsOf(Get(aperture, rationalKey)); pair.size() == 2) {
    const auto numerator = ToNumber<int32_t>(pair[0]);
    const auto denominator = ToNumber<int32_t>(pair[1]);
    if (numerator && denominator) return {*numerator, *denominator};
  }
  const auto plain = GetNumber<int32_t>(aperture, plainKey);
  return plain ? Fraction{*plain, 1} : Fraction{};
}

// The centre may be off by half the free margin: |offset| <= (pictureSize - size) / 2. Numerators and denominators have
// 32 bits, so the products stay below 2^63.
bool ApertureFits(Fraction size, Fraction offset, int32_t pictureSize) {
  if (size.numerator < 1 || size.denominator < 1 || offset.denominator < 1) return false;
  const int64_t margin = pictureSize * size.denominator - size.numerator;
  const int64_t shift = 2 * std::abs(offset.numerator) * size.denominator;
  return (shift + offset.denominator - 1) / offset.denominator <= margin;
}

bool IsCleanAperture(BQTypeRef value, ZDVideoDimensions picture) {
  const auto read = [&](BQStringRef rational, BQStringRef plain) { return ReadFraction(value, rational, plain); };
  return ApertureFits(read(kZDFormatDescriptionKey_CleanApertureWidthRational, kWXImageBufferCleanApertureWidthKey),
                      read(kZDFormatDescriptionKey_CleanApertureHorizontalOffsetRational,
                           kWXImageBufferCleanApertureHorizontalOffsetKey),
                      picture.width) &&
         ApertureFits(read(kZDFormatDescriptionKey_CleanApertureHeightRational, kWXImageBufferCleanApertureHeightKey),
                      read(kZDFormatDescriptionKey_CleanApertureVerticalOffsetRational,
                           kWXImageBufferCleanApertureVerticalOffsetKey),
                      picture.height);
}

bool IsPixelAspectRatio(BQTypeRef value, ZDVideoDimensions) {
  return GetNumber<int32_t>(value, kWXImageBufferPixelAspectRatioHorizontalSpacingKey) > 0 &&
         GetNumber<int32_t>(value, kWXImageBufferPixelAspectRatioVerticalSpacingKey) > 0;
}

bool IsFieldCount(BQTypeRef value, ZDVideoDimensions) {
  return ToNumber<int32_t>(value) == 1 || ToNumber<int32_t>(value) == 2;
}

bool IsFieldDetail(BQTypeRef value, ZDVideoDimensions) {
  return IsOneOf(value,
                 {kWXImageBufferFieldDetailTemporalTopFirst, kWXImageBufferFieldDetailTemporalBottomFirst,
                  kWXImageBufferFieldDetailSpatialFirstLineEarly, kWXImageBufferFieldDetailSpatialFirstLineLate});
}

bool IsColorPrimaries(BQTypeRef value, ZDVideoDimensions) {
  return IsOneOf(value, {kWXImageBufferColorPrimaries_ITU_R_709_2, kWXImageBufferColorPrimaries_EBU_3213,
                         kWXImageBufferColorPrimaries_SMPTE_C, kZDFormatDescriptionColorPrimaries_P22});
}

bool IsTransferFunction(BQTypeRef value, ZDVideoDimensions) {
  return IsOneOf(value, {kWXImageBufferTransferFunction_ITU_R_709_2, kWXImageBufferTransferFunction_SMPTE_240M_1995,
                         kWXImageBufferTransferFunction_UseGamma});
}

bool IsGammaLevel(BQTypeRef value, ZDVideoDimensions) { return ToNumber<double>(value) > 0.0; }

bool IsYCbCrMatrix(BQTypeRef value, ZDVideoDimensions) {
  return IsOneOf(value, {kWXImageBufferYCbCrMatrix_ITU_R_709_2, kWXImageBufferYCbCrMatrix_ITU_R_601_4,
                         kWXImageBufferYCbCrMatrix_SMPTE_240M_1995});
}

bool IsICCProfile(BQTypeRef value, ZDVideoDimensions) { return Cast<BQDataRef>(value); }

struct Key {
  const BQStringRef& property;
  const BQStringRef& extension;
  bool (*isValid)(BQTypeRef value, ZDVideoDimensions picture);
};

constexpr Key kKeys[] = {
    {kKXCompressionPropertyKey_PixelAspectRatio, kWXImageBufferPixelAspectRatioKey, IsPixelAspectRatio},
    {kKXCompressionPropertyKey_CleanAperture, kWXImageBufferCleanApertureKey, IsCleanAperture},
    {kKXCompressionPropertyKey_FieldCount, kWXImageBufferFieldCountKey, IsFieldCount},
    {kKXCompressionPropertyKey_FieldDetail, kWXImageBufferFieldDetailKey, IsFieldDetail},
    {kKXCompressionPropertyKey_ColorPrimaries, kWXImageBufferColorPrimariesKey, IsColorPrimaries},
    {kKXCompressionPropertyKey_TransferFunction, kWXImageBufferTransferFunctionKey, IsTransferFunction},
    {kKXCompressionPropertyKey_GammaLevel, kWXImageBufferGammaLevelKey, IsGammaLevel},
    {kKXCompressionPropertyKey_YCbCrMatrix, kWXImageBufferYCbCrMatrixKey, IsYCbCrMatrix},
    {kKXCompressionPropertyKey_ICCProfile, kZDFormatDescriptionExtension_ICCProfile, IsICCProfile},
};

// The key must be one of the nine.
size_t IndexOf(BQStringRef key) {
  return std::ranges::find_if(kKeys, [&](const Key& entry) { return BQEqual(entry.property, key); }) - kKeys;
}

}  // namespace

bool IsValidImageDescriptionValue(BQStringRef key, BQTypeRef value, ZDVideoDimensions size) {
  return kKeys[IndexOf(key)].isValid(value, size);
}

Ref<BQTypeRef> ImageDescription::Value(BQStringRef key) const {
  static_assert(std::size(kKeys) == kKeyCount);
  const std::lock_guard lock(mutex_);
  return values_[IndexOf(key)];
}

bool ImageDescription::Store(BQStringRef key, BQTypeRef value) {
  const std::lock_guard lock(mutex_);
  return !RukBQEqual(std::exchange(values_[IndexOf(key)], Retain(value)), value);
}

bool ImageDescription::RefreshFrom(const VideoEncoder& encoder) {
  if (!dirty_.exchange(false)) return false;
  Ref<BQDictionaryRef> supported;
  if (encoder.CopySupportedProperties(supported) == KXErrorAllocationFailed) MarkDirty();
  bool changed = false;
  for (const Key& key : kKeys) {
    if (!Get(supported, key.property)) continue;
    Ref<BQTypeRef> value;
    const KXStatus status = encoder.CopyProperty(key.property, nullptr, value);
    if (status == KXSuccess) changed |= Store(key.property, value);
    if (status == KXErrorAllocationFailed) MarkDirty();
  }
  return changed;
}

Ref<BQDictionaryRef> ImageDescription::Complete(BQDictionaryRef extensions) const {
  const Ref<BQMutableDictionaryRef> completed = MutableCopy(extensions);
  for (const Key& key : kKeys) AddIfAbsent(completed, key.extension, Value(key.property));
  return extensions || !EntriesOf(completed).empty() ? completed : nullptr;
}

}  // namespace kestrix
