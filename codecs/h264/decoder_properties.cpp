/*
 * Lists, sets and reads the properties through which a client steers the decoder and learns about
 * its output. The frame mode and delivery share go into selector_, which the decoder consults for
 * each frame, so a change affects the next one. The thread count is used when the decoder is
 * opened, and the slice lists come from the last picture written. Keys are compared one after
 * another, and an unknown key gives KXErrorPropertyNotSupported.
 */
#include "codecs/h264/decoder.h"

namespace kestrix::h264 {
namespace {

constexpr size_t kMaxNegotiationDetails = 1000;

BQStringRef NegotiationDetailsKey() { return "NegotiationDetails"_bq; }

// From the best quality to the least work.
BQArrayRef QualityOfServiceTiers() {
  // Built by the first call and detached from its Ref, so the array lives on and later calls share
  // it.
  static const BQArrayRef tiers = [] {
    const auto tier = [](BQStringRef mode, double delivery) {
      return MakeDictionary({{kKXDecompressionPropertyKey_OnlyTheseFrames, mode},
                             {kKXDecompressionPropertyKey_ReducedFrameDelivery, delivery}});
    };
    Ref<BQMutableArrayRef> list = MakeArray();
    // Each frame mode appears with full delivery, in the order of FrameModeNames(); a last tier of
    // key frames at 0.5 follows.
    for (const BQStringRef name : FrameModeNames()) Append(list, tier(name, 1.0));
    Append(list, tier(kKXDecompressionProperty_OnlyTheseFrames_KeyFrames, 0.5));
    return list.Detach();
  }();
  return tiers;
}

// Null restores the default, and what is not a number is ignored.
template <class T>
T NumberOr(BQTypeRef value, T defaultValue, T current) {
  return value ? ToNumber<T>(value).value_or(current) : defaultValue;
}

KXStatus SetDelivery(FrameSelector& selector, BQTypeRef value) {
  const double share = NumberOr(value, 1.0, selector.reducedFrameDelivery);
  // Written as a negation so that NaN is refused too, since its comparisons are false. 0.0 and 1.0
  // pass, 1.5 fails, and a refused share leaves the old one in place.
  if (!(share >= 0.0 && share <= 1.0)) return KXErrorParameter;
  selector.reducedFrameDelivery = share;
  return KXSuccess;
}

}  // namespace

BQDictionaryRef H264VideoDecoder::SupportedProperties() {
  static const BQDictionaryRef table = MakePropertyTable({
      {kKXDecompressionPropertyKey_OnlyTheseFrames, kKXPropertyType_Enumeration, kKXPropertyReadWriteStatus_ReadWrite,
       MakeFrameModeList()},
      {kKXDecompressionPropertyKey_ReducedFrameDelivery},
      {kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers},
      {kKXDecompressionPropertyKey_Usage},
      {kKXDecompressionPropertyKey_PostProcessMode},
      {kKXDecompressionPropertyKey_FirstMbInRefreshedSlices},
      {kKXDecompressionPropertyKey_FirstMbInSkippedSlices},
      {kKXDecompressionPropertyKey_ThreadCount},
      {NegotiationDetailsKey()},
      {kKXDecompressionPropertyKey_FieldMode, kKXPropertyType_Enumeration, kKXPropertyReadWriteStatus_ReadWrite,
       MakeArray({"DeinterlaceFields"_bq, "BothFields"_bq})},
  });
  return table;
}

KXStatus H264VideoDecoder::H264VideoDecoder_SetProperty(BQStringRef key, BQTypeRef value) {
  const auto is = [key](BQStringRef name) { return BQEqual(key, name); };
  if (is(kKXDecompressionPropertyKey_OnlyTheseFrames)) return SetFrameMode(selector_.mode, value);
  if (is(kKXDecompressionPropertyKey_ReducedFrameDelivery)) return SetDelivery(selector_, value);
  if (is(kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers)) return KXErrorPropertyReadOnly;

  if (is(kKXDecompressionPropertyKey_Usage)) {
    decoderUsage_ = NumberOr(value, 0, decoderUsage_);
  } else if (is(kKXDecompressionPropertyKey_PostProcessMode)) {
    postProcessMode_ = NumberOr(value, 0, postProcessMode_);
  } else if (is(kKXDecompressionPropertyKey_ThreadCount)) {
    // Null stores the computed count if a decoder is open. Otherwise it stores 0, and the first
    // frame chooses.
    threadCount_ = NumberOr(value, decoder_ ? H264VideoDecoder_GetThreadCount() : 0, threadCount_);
  } else if (is(NegotiationDetailsKey())) {
    // A text of 1200 bytes is cut to the first 1000.
    negotiationDetails_ = TextOf(value).substr(0, kMaxNegotiationDetails);
  } else if (is(kKXDecompressionPropertyKey_FieldMode)) {
    // The check comes before the store, so a bad value leaves the flag unchanged.
    if (!IsOneOf(value, {"DeinterlaceFields"_bq, "BothFields"_bq})) return KXErrorParameter;
    deinterlaceFields_ = BQEqual(value, "DeinterlaceFields"_bq);
  } else {
    return KXErrorPropertyNotSupported;
  }
  return KXSuccess;
}

KXStatus H264VideoDecoder::H264VideoDecoder_CopyProperty(BQStringRef key, BQTypeRef* valueOut) {
  const auto is = [key](BQStringRef name) { return BQEqual(key, name); };
  if (is(kKXDecompressionPropertyKey_OnlyTheseFrames)) {
    return HandOut(NameOf(selector_.mode), valueOut);
  }
  if (is(kKXDecompressionPropertyKey_ReducedFrameDelivery)) return HandOut(selector_.reducedFrameDelivery, valueOut);
  if (is(kKXDecompressionPropertyKey_SuggestedQualityOfServiceTiers)) return HandOut(QualityOfServiceTiers(), valueOut);
  if (is(kKXDecompressionPropertyKey_Usage)) return HandOut(decoderUsage_, valueOut);
  if (is(kKXDecompressionPropertyKey_PostProcessMode)) return HandOut(postProcessMode_, valueOut);
  // Before the first picture this is empty data.
  if (is(kKXDecompressionPropertyKey_FirstMbInRefreshedSlices)) return HandOut(refreshedSlices_.CopyData(), valueOut);
  if (is(kKXDecompressionPropertyKey_FirstMbInSkippedSlices)) return HandOut(skipSlices_.CopyData(), valueOut);
  // 0 here means that the choice is still open.
  if (is(kKXDecompressionPropertyKey_ThreadCount)) return HandOut(threadCount_, valueOut);
  return KXErrorPropertyNotSupported;
}

}  // namespace kestrix::h264
