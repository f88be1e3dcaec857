#include <gtest/gtest.h>

#include "framework/encoder_list.h"
#include "tests/framework/scripted_codec.h"
#include "tests/support/preference.h"

namespace kestrix::test {
namespace {

ScriptedCodec& Rated(int32_t rating, const ScriptedCodec* rival = nullptr) {
  return ScriptedCodec::Register(MakeDictionary({{"KXRating"_bq, rating}}), rival);
}

KXStatus CreateSession(bool decoder, uint32_t type, BQDictionaryRef specification = nullptr) {
  return decoder ? DecodeSession(MakeFormat(type, kSize), nullptr, specification).creationStatus
                 : EncodeSession(type, kSize, specification).creationStatus;
}

class EitherKind : public testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(DecoderOrEncoder, EitherKind, testing::Bool());

TEST_P(EitherKind, CandidatesFallBackByRating) {
  ScriptedCodec& unused = Rated(-1);
  ScriptedCodec& chosen = ScriptedCodec::Register(nullptr, &unused);
  ScriptedCodec& refusing = Rated(5, &unused);
  Rated(9, &unused).createStatus = -70;
  refusing.startStatus = -50;

  const std::string usage = GetParam() ? "DecoderUsage" : "EncoderUsage";
  EXPECT_EQ(CreateSession(GetParam(), chosen.type, MakeDictionary({{MakeString(usage), 3}})), KXSuccess);
  EXPECT_EQ(refusing.Log(), "create " + usage + " start invalidate finalize");
  EXPECT_EQ(chosen.Log(), refusing.Log());
  EXPECT_EQ(unused.Log(), "");
}

TEST_P(EitherKind, TheFirstRefusalIsReported) {
  EXPECT_EQ(CreateSession(GetParam(), FourCC("none")),
            GetParam() ? KXErrorCouldNotFindVideoDecoder : KXErrorCouldNotFindVideoEncoder);
  ScriptedCodec& first = Rated(2);
  ScriptedCodec& second = Rated(1, &first);
  first.decoder.KXVideoDecoder_StartSession = nullptr;
  first.encoder.KXVideoEncoder_StartSession = nullptr;
  second.startStatus = -60;
  EXPECT_EQ(CreateSession(GetParam(), first.type), KXErrorMethodNotImplemented);
  first.createStatus = -70;
  EXPECT_EQ(CreateSession(GetParam(), first.type), -60);
  second.createStatus = -80;
  EXPECT_EQ(CreateSession(GetParam(), first.type), -80);
}

TEST_P(EitherKind, SpecificationAndPreferenceDecideOnHardware) {
  const BQStringRef enable = GetParam() ? kKXVideoDecoderSpecification_EnableHardwareAcceleratedVideoDecoder
                                        : kKXVideoEncoderSpecification_EnableHardwareAcceleratedVideoEncoder;
  const BQStringRef require = GetParam() ? kKXVideoDecoderSpecification_RequireHardwareAcceleratedVideoDecoder
                                         : kKXVideoEncoderSpecification_RequireHardwareAcceleratedVideoEncoder;
  constexpr KXStatus kHardware = -1;
  constexpr KXStatus kSoftware = -2;
  ScriptedCodec& software = Rated(200);
  software.startStatus = kSoftware;
  ScriptedCodec::Register(MakeDictionary({{"KXRating"_bq, 300},
                                          {"KXIsHardwareAccelerated"_bq, true},
                                          {"KXRequiredSpecificationEntries"_bq, MakeDictionary({{enable, true}})}}),
                          &software)
      .startStatus = kHardware;

  const struct {
    const char* preference;
    BQStringRef trueKey;
    KXStatus firstTried;
  } cases[] = {{"", nullptr, kSoftware},      {"", enable, kHardware},        {"", require, kHardware},
               {"force", nullptr, kHardware}, {"disable", enable, kSoftware}, {"disable", require, kHardware}};
  for (const auto& c : cases) {
    const ScopedPreference preference(GetParam() ? "KESTRIX_HARDWAREVIDEODECODER" : "KESTRIX_HARDWAREVIDEOENCODER",
                                      c.preference);
    EXPECT_EQ(CreateSession(GetParam(), software.type, c.trueKey ? MakeDictionary({{c.trueKey, true}}) : nullptr),
              c.firstTried)
        << c.preference << " " << TextOf(c.trueKey);
  }
  software.startStatus = KXSuccess;
  EXPECT_EQ(CreateSession(GetParam(), software.type, MakeDictionary({{require, true}})), kHardware);
}

TEST(Registry, OnlyDecodersServeAnArrayOfTypes) {
  const ScriptedCodec& codec =
      ScriptedCodec::Register(MakeDictionary({{kCodecTypeKey, MakeArray({"arr1"_bq, "arr2"_bq})}}));
  EXPECT_EQ(KXSelectAndCreateVideoDecoderInstance(FourCC("arr2"), nullptr, nullptr, nullptr), KXSuccess);
  EXPECT_EQ(KXSelectAndCreateVideoEncoderInstance(FourCC("arr2"), nullptr, nullptr, nullptr),
            KXErrorCouldNotFindVideoEncoder);
  EXPECT_EQ(codec.Log(), "");
}

TEST(Registry, ACodecOfTheWrongKindIsNeverCalled) {
  ASSERT_EQ(KXRegisterVideoDecoder(FourCC("kind"), RawVideoEncoder_CreateInstance), KXSuccess);
  EXPECT_EQ(CreateSession(true, FourCC("kind")), KXErrorCouldNotCreateInstance);
}

TEST(Registry, TheEncoderListIsSortedAndNamesRivalsByEncoder) {
  const auto item = [](BQStringRef type, BQStringRef id, BQStringRef codecName, BQStringRef name, bool hidden = false) {
    return RukRegistryItem{
        MakeDictionary({{kZDMatchingInfo, MakeDictionary({{kCodecTypeKey, type}, {kHideKey, hidden}})},
                        {kZDClassImplementationID, id},
                        {kCodecNameKey, codecName},
                        {kEncoderNameKey, name}})};
  };
  const RukRegistryItem items[] = {
      item("cccc"_bq, "c"_bq, "C"_bq, "C one"_bq), item("cccc"_bq, nullptr, "cccc"_bq, "Dynamic"_bq),
      item("aaaa"_bq, "a2"_bq, "A"_bq, "A two"_bq), item("aaaa"_bq, "a1"_bq, "A"_bq, "A one"_bq, true)};
  const auto displayNames = [&](bool revealHidden) {
    std::string names;
    const Ref<BQArrayRef> list = MakeEncoderList(items, revealHidden);
    for (const BQTypeRef entry : ItemsOf(list)) {
      names += FourCCText(*GetNumber<uint32_t>(entry, "CodecType"_bq))
                   .append(":")
                   .append(TextOf(Get(entry, "DisplayName"_bq))) +
               ";";
    }
    return names;
  };
  EXPECT_EQ(displayNames(false), "aaaa:A;cccc:C one;");
  EXPECT_EQ(displayNames(true), "aaaa:A one;aaaa:A two;cccc:C one;");
}

TEST(Registry, TheBuiltInEncoderIsReachedByItsID) {
  Ref<BQArrayRef> list;
  ASSERT_EQ(KXCopyVideoEncoderList(nullptr, list.Out()), KXSuccess);
  const auto id = GetAs<BQStringRef>(BQArrayGetValueAtIndex(list, 0), kEncoderIDKey);
  ASSERT_EQ(TextOf(id), "com.tarvisk.kestrix.videoencoder.h264");

  Ref<KXVideoEncoderRef> encoder;
  EXPECT_EQ(KXCreateVideoEncoderInstanceFromEncoderID(id, nullptr, encoder.Out()), KXSuccess);
  EXPECT_EQ(BQGetTypeID(encoder), KXVideoEncoderGetTypeID());
  EXPECT_TRUE(TextOf(Adopt(BQCopyDescription(encoder))).starts_with("<H264VideoEncoder "));
  EXPECT_EQ(RukBQCopyCompactDescription(encoder), "[KXVideoEncoder]");
  Ref<BQDictionaryRef> supported;
  EXPECT_EQ(KXCopySupportedPropertyForVideoEncoderID(id, supported.Out()), KXSuccess);
  EXPECT_TRUE(Get(supported, kKXCompressionPropertyKey_AverageBitRate));

  EXPECT_EQ(KXCreateVideoEncoderInstanceFromEncoderID("unknown"_bq, nullptr, nullptr), KXErrorCouldNotFindVideoEncoder);
  EXPECT_EQ(KXCopySupportedPropertyForVideoEncoderID("unknown"_bq, supported.Out()), KXErrorCouldNotFindVideoEncoder);
}

}  // namespace
}  // namespace kestrix::test
