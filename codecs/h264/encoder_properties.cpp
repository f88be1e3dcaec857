/*
 * Connects the keys of the compression session to the fields of EncoderProperties through one
 * table of Set and Copy pairs. SetEncoderProperty and CopyEncoderProperty look the key up in
 * kProperties and run that row's function on the caller's struct; a key without a row gives
 * KXErrorPropertyNotSupported. False from Set becomes KXErrorParameter, and an empty Answer from
 * Copy becomes success with nothing handed out. SupportedEncoderProperties is built from the same
 * tables, so a new row is announced as well.
 */
#include "codecs/h264/encoder_properties.h"

#include <kestrix/compression_keys.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

#include "orcane/common/parameter_sets.h"
#include "platform/cxx/properties.h"

namespace kestrix::h264 {
namespace {

using P = EncoderProperties;
using Answer = std::optional<Boxed>;  // Empty for "no value", which is not the same as a null value.

// A property's two halves. Set tells whether it accepts the value.

template <auto Member>
struct Plain {
  // Converts into an optional first, so a value that cannot be read as T is refused and the field
  // keeps what it had.
  template <class T>
  static bool Store(T& field, BQTypeRef value) {
    std::optional<T> read;
    if constexpr (std::is_same_v<T, bool>) {
      read = ToBoolean(value);
    } else {
      read = ToNumber<T>(value);
    }
    if (read) field = *read;
    return read.has_value();
  }

  static bool Set(P& p, BQTypeRef value) { return Store(p.*Member, value); }
  static Answer Copy(const P& p) { return Boxed(p.*Member); }
};

// A negative value is kept although it is refused; it then counts as not set.
template <auto Member>
struct Interval : Plain<Member> {
  // Plain has already written the field when the sign is tested. With -5 the field becomes -5 and
  // the client gets KXErrorParameter; a value that does not convert fails in Plain and changes
  // nothing.
  static bool Set(P& p, BQTypeRef value) { return Plain<Member>::Set(p, value) && !(p.*Member < 0); }
};

// A count for which 0 means not set: null stores 0, and Copy gives no value for 0 or less.
template <int32_t P::*Member>
struct OptionalCount {
  static bool Set(P& p, BQTypeRef value) {
    if (!value) p.*Member = 0;
    return !value || Plain<Member>::Set(p, value);
  }
  static Answer Copy(const P& p) { return p.*Member > 0 ? Answer(p.*Member) : std::nullopt; }
};

struct UsageNumber {
  static bool Set(P& p, BQTypeRef value) {
    const auto number = ToNumber<int32_t>(value);
    // Usage has int32_t as its fixed underlying type, so the cast is defined for numbers without
    // an enumerator too, and Copy returns the number that was set.
    if (number) p.usage = static_cast<Usage>(*number);
    return number.has_value();
  }
  static Answer Copy(const P& p) { return Boxed(static_cast<int32_t>(p.usage)); }
};

// Shares bitRate with the AverageBitRate row, so setting either property changes what the other
// returns. The division in Copy drops the remainder: a bit rate of 1001 reads as 125 bytes.
struct DataRate {
  static bool Set(P& p, BQTypeRef value) {
    const auto bytes = ToNumber<int32_t>(value);
    // Multiplied in 64 bits so that overflow can be seen: 268435455 bytes become 2147483640 bits
    // and fit, 268435456 would need 2147483648 and are refused.
    if (!bytes || !std::in_range<int32_t>(int64_t{*bytes} * 8)) return false;
    p.bitRate = *bytes * 8;
    return true;
  }
  static Answer Copy(const P& p) { return Boxed(p.bitRate / 8); }
};

// Null returns the mode to kNotSet, for which Copy has no value. A value that is neither of the
// two names, compared without regard to case, leaves the mode as it was.
struct Entropy {
  static bool Set(P& p, BQTypeRef value) {
    const bool cavlc = EqualIgnoringCase(value, kKXH264EntropyMode_CAVLC);
    if (value && !cavlc && !EqualIgnoringCase(value, kKXH264EntropyMode_CABAC)) return false;
    p.entropyMode = !value ? EntropyMode::kNotSet : cavlc ? EntropyMode::kCavlc : EntropyMode::kCabac;
    return true;
  }
  static Answer Copy(const P& p) {
    if (p.entropyMode == EntropyMode::kNotSet) return std::nullopt;
    return Boxed(p.entropyMode == EntropyMode::kCavlc ? kKXH264EntropyMode_CAVLC : kKXH264EntropyMode_CABAC);
  }
};

struct ProfileLevelName {
  const BQStringRef& name;
  int32_t profile;
  int32_t level;
};

// ProfileLevel reads this in both directions, and the list of supported values comes from it.
// Level 0 marks the AutoLevel names. Each pair of profile and level must stay unique, since Copy
// returns the first match.
constexpr ProfileLevelName kProfileLevels[] = {
    {kKXProfileLevel_H264_Baseline_AutoLevel, orcane::kProfileBaseline, 0},
    {kKXProfileLevel_H264_Baseline_1_3, orcane::kProfileBaseline, 13},
    {kKXProfileLevel_H264_Baseline_3_0, orcane::kProfileBaseline, 30},
    {kKXProfileLevel_H264_Baseline_3_1, orcane::kProfileBaseline, 31},
    {kKXProfileLevel_H264_Baseline_3_2, orcane::kProfileBaseline, 32},
    {kKXProfileLevel_H264_Baseline_4_0, orcane::kProfileBaseline, 40},
    {kKXProfileLevel_H264_Baseline_4_1, orcane::kProfileBaseline, 41},
    {kKXProfileLevel_H264_Baseline_4_2, orcane::kProfileBaseline, 42},
    {kKXProfileLevel_H264_Baseline_5_0, orcane::kProfileBaseline, 50},
    {kKXProfileLevel_H264_Baseline_5_1, orcane::kProfileBaseline, 51},
    {kKXProfileLevel_H264_Baseline_5_2, orcane::kProfileBaseline, 52},
    {kKXProfileLevel_H264_Main_AutoLevel, orcane::kProfileMain, 0},
    {kKXProfileLevel_H264_Main_3_0, orcane::kProfileMain, 30},
    {kKXProfileLevel_H264_Main_3_1, orcane::kProfileMain, 31},
    {kKXProfileLevel_H264_Main_3_2, orcane::kProfileMain, 32},
    {kKXProfileLevel_H264_Main_4_0, orcane::kProfileMain, 40},
    {kKXProfileLevel_H264_Main_4_1, orcane::kProfileMain, 41},
    {kKXProfileLevel_H264_Main_4_2, orcane::kProfileMain, 42},
    {kKXProfileLevel_H264_Main_5_0, orcane::kProfileMain, 50},
    {kKXProfileLevel_H264_Main_5_1, orcane::kProfileMain, 51},
    {kKXProfileLevel_H264_Main_5_2, orcane::kProfileMain, 52},
    {kKXProfileLevel_H264_High_AutoLevel, orcane::kProfileHigh, 0},
    {kKXProfileLevel_H264_High_3_0, orcane::kProfileHigh, 30},
    {kKXProfileLevel_H264_High_3_1, orcane::kProfileHigh, 31},
    {kKXProfileLevel_H264_High_3_2, orcane::kProfileHigh, 32},
    {kKXProfileLevel_H264_High_4_0, orcane::kProfileHigh, 40},
    {kKXProfileLevel_H264_High_4_1, orcane::kProfileHigh, 41},
    {kKXProfileLevel_H264_High_4_2, orcane::kProfileHigh, 42},
    {kKXProfileLevel_H264_High_5_0, orcane::kProfileHigh, 50},
    {kKXProfileLevel_H264_High_5_1, orcane::kProfileHigh, 51},
    {kKXProfileLevel_H264_High_5_2, orcane::kProfileHigh, 52},
};

// Main_4_1 is stored as kProfileMain and 41, and Copy finds the name again from that pair, in the
// table's spelling whatever case the client used. A name outside the table leaves both numbers
// alone; null sets both to 0.
struct ProfileLevel {
  static bool Set(P& p, BQTypeRef value) {
    if (!value) p.profile = p.level = 0;
    for (const ProfileLevelName& entry : kProfileLevels) {
      if (!EqualIgnoringCase(value, entry.name)) continue;
      p.profile = entry.profile;
      p.level = entry.level;
      return true;
    }
    return !value;
  }
  static Answer Copy(const P& p) {
    for (const ProfileLevelName& entry : kProfileLevels) {
      if (entry.profile == p.profile && entry.level == p.level) return Boxed(entry.name);
    }
    return std::nullopt;
  }
};

struct AspectRatio {
  // H.264 Table E-1 from aspect_ratio_idc 1. Its later entries are newer than some decoders, and are written out.
  static constexpr std::pair<int32_t, int32_t> kTable[] = {{1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                                           {24, 11}, {20, 11}, {32, 11}, {80, 33}, {18, 11},
                                                           {15, 11}, {64, 33}, {160, 99}};

  static bool Set(P& p, BQTypeRef value) {
    // Null counts as 1 for both spacings, which gives square pixels. A spacing that cannot be read
    // counts as 0 and is refused below.
    const auto spacing = [value](BQStringRef key) {
      return value ? GetNumber<int32_t>(Cast<BQDictionaryRef>(value), key).value_or(0) : 1;
    };
    const int32_t horizontal = spacing(kWXImageBufferPixelAspectRatioHorizontalSpacingKey);
    const int32_t vertical = spacing(kWXImageBufferPixelAspectRatioVerticalSpacingKey);
    if (horizontal <= 0 || vertical <= 0) return false;

    const int32_t divisor = std::gcd(horizontal, vertical);
    const std::pair ratio(horizontal / divisor, vertical / divisor);
    // sar_width and sar_height have 16 bits in the H.264 stream. The test comes after the
    // reduction, so 131072:65536 passes as 2:1, and before the first assignment, so a refused
    // ratio changes nothing.
    if (std::max(ratio.first, ratio.second) > UINT16_MAX) return false;
    const auto* entry = std::ranges::find(kTable, ratio);
    // The table starts at index 1, hence the added 1: 24:22 was reduced to 12:11, is found at
    // position 1 and gives 2. A ratio that is not listed, such as 2:1, gets kExtendedSar, and its
    // two terms carry the meaning.
    p.aspectRatioIdc = entry == std::end(kTable) ? orcane::kExtendedSar : static_cast<int32_t>(entry - kTable) + 1;
    p.sarWidth = ratio.first;
    p.sarHeight = ratio.second;
    return true;
  }
  static Answer Copy(const P& p) {
    return Boxed(MakeDictionary({{kWXImageBufferPixelAspectRatioHorizontalSpacingKey, p.sarWidth},
                                 {kWXImageBufferPixelAspectRatioVerticalSpacingKey, p.sarHeight}}));
  }
};

struct ColourName {
  const BQStringRef& name;
  int32_t code;
};

constexpr ColourName kPrimaries[] = {{kWXImageBufferColorPrimaries_ITU_R_709_2, 1},
                                     {kWXImageBufferColorPrimaries_EBU_3213, 5},
                                     {kWXImageBufferColorPrimaries_SMPTE_C, 6}};
// UseGamma is accepted but stored as unspecified, so Copy returns null for it, just as when
// nothing was set.
constexpr ColourName kTransferFunctions[] = {{kWXImageBufferTransferFunction_ITU_R_709_2, 1},
                                             {kWXImageBufferTransferFunction_SMPTE_240M_1995, 7},
                                             {kWXImageBufferTransferFunction_UseGamma, kUnspecifiedColour}};
constexpr ColourName kMatrices[] = {{kWXImageBufferYCbCrMatrix_ITU_R_709_2, 1},
                                    {kWXImageBufferYCbCrMatrix_ITU_R_601_4, 6},
                                    {kWXImageBufferYCbCrMatrix_SMPTE_240M_1995, 7}};

// The array size is part of the parameter's type, so each table used here needs exactly three
// entries; a longer one does not compile against this 3.
template <int32_t P::*Member, const ColourName (&Names)[3]>
struct Colour {
  static bool Set(P& p, BQTypeRef value) {
    if (!value) p.*Member = kUnspecifiedColour;
    for (const ColourName& entry : Names) {
      if (!BQEqual(value, entry.name)) continue;
      p.*Member = entry.code;
      return true;
    }
    return !value;
  }
  static Answer Copy(const P& p) {
    for (const ColourName& entry : Names) {
      if (entry.code == p.*Member && entry.code != kUnspecifiedColour) return Boxed(entry.name);
    }
    // A null value, not a missing one: CopyEncoderProperty passes it to HandOut, whereas an empty
    // Answer would leave the client's variable alone.
    return Boxed(nullptr);
  }
};

// Anything but a string that fits clears it.
struct Negotiation {
  static bool Set(P& p, BQTypeRef value) {
    const std::string_view text = TextOf(value);
    p.negotiationDetails = {};
    // The strict comparison keeps one zero byte for Copy, which reads the array as a C string:
    // 1000 characters fit in the 1001 bytes, 1001 do not. Clearing first removes the tail of a
    // longer earlier text.
    if (text.size() < p.negotiationDetails.size()) std::ranges::copy(text, p.negotiationDetails.begin());
    return true;
  }
  static Answer Copy(const P& p) {
    return p.negotiationDetails[0] != '\0' ? Boxed(MakeString(p.negotiationDetails.data())) : Boxed(nullptr);
  }
};

struct Property {
  const BQStringRef& key;
  bool (*set)(P&, BQTypeRef);
  Answer (*copy)(const P&);
};

template <class Kind>
constexpr Property Row(const BQStringRef& key) {
  return {key, Kind::Set, Kind::Copy};
}

constexpr Property kProperties[] = {
    Row<UsageNumber>(kKXCompressionPropertyKey_Usage),
    Row<Plain<&P::allowTemporalCompression>>(kKXCompressionPropertyKey_AllowTemporalCompression),
    Row<Plain<&P::allowFrameReordering>>(kKXCompressionPropertyKey_AllowFrameReordering),
    Row<Interval<&P::maxKeyFrameInterval>>(kKXCompressionPropertyKey_MaxKeyFrameInterval),
    Row<Interval<&P::maxKeyFrameIntervalDuration>>(kKXCompressionPropertyKey_MaxKeyFrameIntervalDuration),
    Row<DataRate>(kKXCompressionPropertyKey_AverageDataRate),
    Row<Plain<&P::bitRate>>(kKXCompressionPropertyKey_AverageBitRate),
    Row<Plain<&P::expectedFrameRate>>(kKXCompressionPropertyKey_ExpectedFrameRate),
    Row<Plain<&P::sourceFrameCount>>(kKXCompressionPropertyKey_SourceFrameCount),
    Row<AspectRatio>(kKXCompressionPropertyKey_PixelAspectRatio),
    Row<Colour<&P::colourPrimaries, kPrimaries>>(kKXCompressionPropertyKey_ColorPrimaries),
    Row<Colour<&P::transferFunction, kTransferFunctions>>(kKXCompressionPropertyKey_TransferFunction),
    Row<Colour<&P::ycbcrMatrix, kMatrices>>(kKXCompressionPropertyKey_YCbCrMatrix),
    Row<Negotiation>(kKXCompressionPropertyKey_NegotiationDetails),
    Row<Entropy>(kKXCompressionPropertyKey_H264EntropyMode),
    Row<OptionalCount<&P::slices>>(kKXCompressionPropertyKey_NumberOfSlices),
    Row<OptionalCount<&P::cores>>(kKXCompressionPropertyKey_NumberOfParallelCores),
    Row<ProfileLevel>(kKXCompressionPropertyKey_ProfileLevel),
};

const Property* Find(BQStringRef key) {
  for (const Property& property : kProperties) {
    if (BQEqual(key, property.key)) return &property;
  }
  return nullptr;
}

Ref<BQDictionaryRef> H264VideoEncoder_BuildSupportedPropertyDictionary() {
  const Ref<BQMutableArrayRef> names = MakeArray();
  for (const ProfileLevelName& entry : kProfileLevels) Append(names, entry.name);
  Ref<BQMutableDictionaryRef> table = MakeDictionary();
  for (const Property& property : kProperties) Set(table, property.key, EmptyDictionary());
  // Has to follow the loop, which gives this key an empty dictionary like the others.
  Set(table, kKXCompressionPropertyKey_ProfileLevel, MakeDictionary({{kKXPropertySupportedValueListKey, names}}));
  return table;
}

}  // namespace

BQDictionaryRef SupportedEncoderProperties() {
  // Built on the first call, once even with several threads; if that throws, the next call tries
  // again. Detach gives up the reference without releasing it, so the dictionary lasts until the
  // process ends.
  static const BQDictionaryRef table = H264VideoEncoder_BuildSupportedPropertyDictionary().Detach();
  return table;
}

KXStatus SetEncoderProperty(EncoderProperties& properties, BQStringRef key, BQTypeRef value) {
  const Property* property = Find(key);
  if (!property) return KXErrorPropertyNotSupported;
  return property->set(properties, value) ? KXSuccess : KXErrorParameter;
}

KXStatus CopyEncoderProperty(const EncoderProperties& properties, BQStringRef key, BQTypeRef* valueOut) {
  const Property* property = Find(key);
  if (!property) return KXErrorPropertyNotSupported;
  const Answer answer = property->copy(properties);
  return answer ? HandOut(*answer, valueOut) : KXSuccess;
}

}  // namespace kestrix::h264
