// Properties and argument checks of both kinds of session.

#include <gtest/gtest.h>

#include "tests/framework/scripted_codec.h"

namespace kestrix::test {
namespace {

// One property to set. A case without a status expects the value to be accepted.
struct SetCase {
  BQStringRef key;
  Boxed value;
  KXStatus status = KXSuccess;
};

// A value that was accepted must read back.
void ExpectResults(KXSessionRef session, std::initializer_list<SetCase> cases) {
  for (const SetCase& c : cases) {
    SCOPED_TRACE(std::string(TextOf(c.key)) + " = " + RukBQCopyCompactDescription(c.value.Get()));
    EXPECT_EQ(SetProperty(session, c.key, c.value), c.status);
    // An accepted null must read back as null. The cases share one session and run in order, so
    // each starts from what the ones before it have set.
    EXPECT_TRUE(c.status != KXSuccess || BQEqual(PropertyOf(session, c.key), c.value.Get()));
  }
}

// Runs a decoding and an encoding session on the same scripted codec. The codec is declared first
// because both sessions are made from its type, and sessions_ last because it holds plain pointers
// to sessions that the other members own.
class Properties : public testing::Test {
 protected:
  // Gives the codec a property of its own, to tell a key that is passed on to it from one that
  // nobody knows.
  Properties() { Set(codec_.properties, "OfCodec"_bq, 0); }

  ScriptedCodec& codec_ = ScriptedCodec::Register();
  DecodeSession decode_{MakeFormat(codec_.type, kSize)};
  EncodeSession encode_{codec_.type, {640, 480}};
  const std::array<KXSessionRef, 2> sessions_{decode_.session.Get(), encode_.session.Get()};
};

TEST_F(Properties, OfTheDecompressionSession) {
  const BQStringRef minimumCount = kKXDecompressionPropertyKey_OutputPoolRequestedMinimumBufferCount;
  // Reads the pool anew on each call, since a new minimum count has to show in the pool that the
  // session then gives out.
  const auto pool = [&] { return PropertyOf(decode_.session, kKXDecompressionPropertyKey_PixelBufferPool); };
  ASSERT_TRUE(pool());
  // A value of the wrong type gives KXErrorInvalidValue for most keys, and one out of range, such
  // as a count of -1, KXErrorParameter. Null clears the minimum count but is refused for the
  // pool's maximum age. The number 1 is no boolean, so it cannot switch throttling on.
  ExpectResults(decode_.session,
                {{kKXDecompressionPropertyKey_NumberOfFramesBeingDecoded, 1, KXErrorPropertyReadOnly},
                 {kKXDecompressionPropertyKey_PixelBufferPool, pool(), KXErrorPropertyReadOnly},
                 {minimumCount, -1, KXErrorParameter},
                 {minimumCount, "4"_bq, KXErrorInvalidValue},
                 {minimumCount, nullptr},
                 {minimumCount, 4},
                 {kKXDecompressionPropertyKey_MaxAgeForOutputPixelBufferPool, nullptr, KXErrorInvalidValue},
                 {kKXDecompressionPropertyKey_PixelTransferProperties, 1, KXErrorParameter},
                 {kKXDecompressionPropertyKey_PixelTransferProperties, MakeDictionary({{"a"_bq, 1}})},
                 {kKXDecompressionPropertyKey_ClientPID, "1"_bq, KXErrorInvalidValue},
                 {kKXDecompressionPropertyKey_ClientPID, 77},
                 {kKXDecompressionPropertyKey_ThrottleForBackground, 1, KXErrorInvalidValue},
                 {kKXDecompressionPropertyKey_ThrottleForBackground, true},
                 {"OfCodec"_bq, 5},
                 {"Unknown"_bq, 5, KXErrorPropertyNotSupported}});
  // Of all the keys above, just the codec's own one reached the codec.
  EXPECT_TRUE(codec_.Log().ends_with("start OfCodec"));
  EXPECT_EQ(RukBQCopyCompactDescription(WXPixelBufferPoolGetAttributes(Cast<WXPixelBufferPoolRef>(pool()))),
            "{MinimumBufferCount: 4}");

  // Once the codec lists this key as well, the session has to pass it on, not just keep it.
  Set(codec_.properties, kKXDecompressionPropertyKey_ThrottleForBackground, true);
  SetProperty(decode_.session, kKXDecompressionPropertyKey_ThrottleForBackground, false);
  EXPECT_TRUE(codec_.Log().ends_with("ThrottleForBackground"));
}

TEST_F(Properties, OfTheCompressionSession) {
  const auto aperture = [](Boxed width, Boxed offset) {
    // A value given as an array is a fraction of numerator and denominator, and it goes under the
    // rational key.
    const auto keyFor = [](const Boxed& value, BQStringRef rational, BQStringRef plain) {
      return Cast<BQArrayRef>(value.Get()) ? rational : plain;
    };
    return MakeDictionary(
        {{keyFor(width, kZDFormatDescriptionKey_CleanApertureWidthRational, kWXImageBufferCleanApertureWidthKey),
          width},
         {keyFor(offset, kZDFormatDescriptionKey_CleanApertureHorizontalOffsetRational,
                 kWXImageBufferCleanApertureHorizontalOffsetKey),
          offset},
         {kWXImageBufferCleanApertureHeightKey, 480},
         {kWXImageBufferCleanApertureVerticalOffsetKey, 0}});
  };
  const BQStringRef clean = kKXCompressionPropertyKey_CleanAperture;
  // The frame is 640 wide, so an aperture of 600 leaves 20 on either side: an offset of -20 fits,
  // 21 does not. The same holds for fractions: 1199/2 is 599.5 and leaves 20.25, so 81/4 just fits
  // and 82/4 does not. The INT32 extremes must be refused and not overflow. A width of 0 or 641
  // and a missing offset are refused too. Color names are checked against their own key, so a name
  // for primaries is no matrix.
  ExpectResults(encode_.session,
                {{kKXCompressionPropertyKey_NumberOfPendingFrames, 1, KXErrorPropertyReadOnly},
                 {clean, aperture(600, -20)},
                 {clean, aperture(600, 21), KXErrorParameter},
                 {clean, aperture(0, 0), KXErrorParameter},
                 {clean, aperture(641, 0), KXErrorParameter},
                 {clean, aperture(600, nullptr), KXErrorParameter},
                 {clean, aperture(MakeArray({1199, 2}), MakeArray({81, 4}))},
                 {clean, aperture(MakeArray({1199, 2}), MakeArray({82, 4})), KXErrorParameter},
                 {clean, aperture(MakeArray({1, INT32_MAX}), MakeArray({INT32_MIN, 1})), KXErrorParameter},
                 {kKXCompressionPropertyKey_PixelAspectRatio, EmptyDictionary(), KXErrorParameter},
                 {kKXCompressionPropertyKey_FieldCount, 3, KXErrorParameter},
                 {kKXCompressionPropertyKey_FieldCount, 2},
                 {kKXCompressionPropertyKey_FieldCount, nullptr},
                 {kKXCompressionPropertyKey_GammaLevel, -1.0, KXErrorParameter},
                 {kKXCompressionPropertyKey_ColorPrimaries, kZDFormatDescriptionColorPrimaries_P22},
                 {kKXCompressionPropertyKey_YCbCrMatrix, kWXImageBufferColorPrimaries_SMPTE_C, KXErrorParameter},
                 {kKXCompressionPropertyKey_ICCProfile, "text"_bq, KXErrorParameter},
                 {kKXCompressionPropertyKey_RukThreadPriority, nullptr, KXErrorInvalidValue},
                 {"OfCodec"_bq, 5},
                 {"Unknown"_bq, 5, KXErrorPropertyNotSupported}});
  EXPECT_TRUE(IsTrue(PropertyOf(encode_.session, kKXCompressionPropertyKey_PixelBufferPoolIsShared)));
}

TEST_F(Properties, SettingManyAppliesAllSkipsUnknownKeysAndReportsTheFirstFailure) {
  for (const KXSessionRef session : sessions_) {
    // The unknown key is skipped without an error, and the codec's property takes any object, here
    // a session.
    const auto properties = MakeDictionary({{"Unknown"_bq, 1}, {"OfCodec"_bq, session}, {"ClientPID"_bq, 1}});
    EXPECT_EQ(KXSessionSetProperties(session, properties), KXSuccess);
    Set(properties, "ClientPID"_bq, true);
    Set(properties, "OfCodec"_bq, 2);
    // The boolean is no process ID and fails, but the codec's property must still have been set to
    // 2.
    EXPECT_EQ(KXSessionSetProperties(session, properties), KXErrorInvalidValue);
    EXPECT_EQ(ToNumber<int>(PropertyOf(session, "OfCodec"_bq)), 2);
  }
  codec_.decoder.KXVideoDecoder_SetProperties =
      codec_.encoder.KXVideoEncoder_SetProperties = [](ZDBaseObjectRef, BQDictionaryRef properties) {
        // Returns the negative number of entries it was given. The result of -1 for a dictionary
        // of two shows that the session keeps ClientPID for itself and hands on just the codec's
        // key.
        return -static_cast<KXStatus>(BQDictionaryGetCount(properties));
      };
  for (const KXSessionRef session : sessions_) {
    EXPECT_EQ(KXSessionSetProperties(session, MakeDictionary({{"OfCodec"_bq, 1}, {"ClientPID"_bq, 1}})), -1);
  }
}

TEST_F(Properties, TheSupportedDictionaryJoinsCodecAndSession) {
  Ref<BQDictionaryRef> result;
  EXPECT_EQ(KXSessionCopySupportedPropertyDictionary(decode_.session, result.Out()), KXSuccess);
  // One property of the codec and eleven of the session.
  EXPECT_EQ(BQDictionaryGetCount(result), 1u + 11);
  // A codec that cannot list its properties is no error; the session's own 15 remain.
  codec_.encoder.KXVideoEncoder_CopySupportedPropertyDictionary = nullptr;
  EXPECT_EQ(KXSessionCopySupportedPropertyDictionary(encode_.session, result.Out()), KXSuccess);
  EXPECT_EQ(BQDictionaryGetCount(result), 15u);
  EXPECT_EQ(KXSessionCopySerializableProperties(encode_.session, nullptr, result.Out()), KXSuccess);
  // With nothing to serialize the call succeeds and the dictionary from the call before is gone.
  EXPECT_FALSE(result);
}

TEST_F(Properties, OnlyTheFirstCompleteCallbackRecordOfATypeCounts) {
  const KXSessionCallbacks* original = KXSessionGetCallbacksWithTypeID(KXCompressionSessionGetTypeID());
  // Static, because the registry hands back the very pointer that was registered, which must
  // therefore outlive the test.
  static KXSessionCallbacks other = *original;
  // A second record for the same type is accepted but ignored: sessions that exist already depend
  // on the first.
  EXPECT_EQ(KXSessionRegisterCallbacksForTypeID(&other, KXCompressionSessionGetTypeID()), KXSuccess);
  EXPECT_EQ(KXSessionGetCallbacksWithTypeID(KXCompressionSessionGetTypeID()), original);
  // Without setProperty the record is incomplete. Registering it for a type that has none reports
  // success too, but the lookup must still find nothing.
  other.setProperty = nullptr;
  EXPECT_EQ(KXSessionRegisterCallbacksForTypeID(&other, BQDataGetTypeID()), KXSuccess);
  EXPECT_EQ(KXSessionGetCallbacksWithTypeID(BQDataGetTypeID()), nullptr);
}

// Stands in for a pointer argument of any type.
struct AnyPointer {
  // Converts to whatever pointer type the parameter has, so a null or an object of the wrong type
  // can be passed without a cast at each call.
  template <class T>
  operator T*() const {
    return static_cast<T*>(const_cast<void*>(pointer));
  }
  const void* pointer;
};

// The statuses of all the calls that take a session and nothing else that could be wrong.
std::vector<KXStatus> CallEverything(AnyPointer decode, AnyPointer encode, ZDSampleBufferRef sample) {
  Ref<BQTypeRef> value;
  Ref<BQDictionaryRef> dictionary;
  Ref<WXPixelBufferRef> black;
  const BQStringRef key = "ClientPID"_bq;
  // These three calls have no status, so their neutral answers are checked here; they are the same
  // for a missing, wrong or invalidated session.
  EXPECT_FALSE(KXDecompressionSessionCanAcceptFormatDescription(decode, ZDSampleBufferGetFormatDescription(sample)));
  EXPECT_EQ(KXDecompressionSessionGetMinOutputPresentationTimeStampOfFramesBeingDecoded(decode).flags, 0u);
  EXPECT_EQ(KXCompressionSessionGetPixelBufferPool(encode), nullptr);
  // Also run on null, on objects of another type and on sessions that are already invalid, where
  // they must do nothing.
  KXDecompressionSessionInvalidate(decode);
  KXCompressionSessionInvalidate(encode);
  return {KXDecompressionSessionDecodeFrame(decode, sample, 0, nullptr, nullptr),
          KXDecompressionSessionFinishDelayedFrames(decode),
          KXDecompressionSessionWaitForAsynchronousFrames(decode),
          KXDecompressionSessionCopyBlackPixelBuffer(decode, black.Out()),
          KXDecompressionSessionGetMinAndMaxOutputPresentationTimeStampOfFramesBeingDecoded(decode, nullptr, nullptr),
          KXDecompressionSessionCopySupportedPropertyDictionary(decode, dictionary.Out()),
          KXDecompressionSessionSetProperty(decode, key, nullptr),
          KXDecompressionSessionCopyProperty(decode, key, nullptr, value.Out()),
          KXDecompressionSessionSetProperties(decode, nullptr),
          KXDecompressionSessionCopySerializableProperties(decode, nullptr, dictionary.Out()),
          KXCompressionSessionPrepareToEncodeFrames(encode),
          KXCompressionSessionEncodeFrame(encode, MakePixelBuffer(32, kSize), {}, {}, nullptr, nullptr, nullptr),
          KXCompressionSessionCompleteFrames(encode, {}),
          KXCompressionSessionCopySupportedPropertyDictionary(encode, dictionary.Out()),
          KXCompressionSessionSetProperty(encode, key, nullptr),
          KXCompressionSessionCopyProperty(encode, key, nullptr, value.Out()),
          KXCompressionSessionSetProperties(encode, nullptr),
          KXCompressionSessionCopySerializableProperties(encode, nullptr, dictionary.Out()),
          KXSessionSetProperty(encode.pointer, key, nullptr)};
}

void ExpectAll(const std::vector<KXStatus>& statuses, KXStatus expected) {
  // Comparing whole vectors makes a failure print all statuses, so the position tells which call
  // was wrong.
  EXPECT_EQ(statuses, std::vector(statuses.size(), expected));
}

TEST_F(Properties, AMissingWrongOrInvalidatedSessionGetsItsStatus) {
  const auto sample = MakeSampleOf(decode_.format, {});
  ExpectAll(CallEverything({nullptr}, {nullptr}, sample), KXErrorParameter);
  // Each argument is a real object of the wrong type. The encoding session also goes through the
  // invalidation for decoding sessions, which must leave it alone: its description still shows
  // size and codec.
  ExpectAll(CallEverything({encode_.session}, {EmptyDictionary()}, sample), KXErrorParameter);
  EXPECT_NE(TextOf(Adopt(BQCopyDescription(encode_.session))).find("{640 x 480 't0"), std::string::npos);
  KXDecompressionSessionInvalidate(decode_.session);
  KXCompressionSessionInvalidate(encode_.session);
  // The sessions are still referenced after the invalidation, so these calls reach live objects
  // that have to remember their state. Describing them must work as well.
  ExpectAll(CallEverything({decode_.session}, {encode_.session}, sample), KXErrorInvalidSession);
  EXPECT_TRUE(TextOf(Adopt(BQCopyDescription(decode_.session))).starts_with("<KXDecompressionSession "));
  EXPECT_EQ(RukBQCopyCompactDescription(encode_.session), "[KXCompressionSession]");
}

TEST_F(Properties, AMissingOrWrongArgumentGetsItsStatus) {
  const KXDecompressionOutputCallbackRecord noFunction{};
  const KXCompressionOutputCallback ignore = [](void*, void*, KXStatus, uint32_t, ZDSampleBufferRef) {};
  Ref<KXDecompressionSessionRef> newDecode;
  Ref<KXCompressionSessionRef> newEncode;
  Ref<ZDSampleBufferRef> noSamples;
  Ref<WXPixelBufferRef> buffer;
  // A sample buffer with a format but without samples, which the decoder's side must refuse.
  ZDSampleBufferCreate(nullptr, nullptr, decode_.format, 0, nullptr, nullptr, noSamples.Out());
  // A boolean object, which is none of the types that the calls below expect.
  const AnyPointer wrong{kBQBooleanTrue};
  // Each call has one argument missing or wrong and the others in order, so that no other check
  // can give the status. The sessions made in passing report the failure of their creation.
  ExpectAll({KXDecompressionSessionCreate(nullptr, decode_.format, nullptr, nullptr, nullptr, newDecode.Out()),
             KXDecompressionSessionCreate(nullptr, decode_.format, nullptr, nullptr, &noFunction, newDecode.Out()),
             DecodeSession(decode_.format, wrong).creationStatus,
             DecodeSession(decode_.format, nullptr, wrong).creationStatus,
             KXCompressionSessionCreate(nullptr, 1, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, newEncode.Out()),
             KXCompressionSessionCreate(nullptr, 1, 1, 0, nullptr, nullptr, nullptr, ignore, nullptr, nullptr),
             EncodeSession(codec_.type, {0, 16}).creationStatus,
             EncodeSession(codec_.type, kSize, wrong).creationStatus, decode_.Decode(noSamples.Get()),
             decode_.Decode(MakeSampleOf(nullptr, {}).Get()), encode_.Encode(MakePixelBuffer(32, kSize), wrong),
             KXSessionCopyProperty(decode_.session, "a"_bq, nullptr, nullptr),
             KXDecompressionSessionSetProperties(decode_.session, wrong), KXRegisterVideoEncoder(0, nullptr),
             KXCopyVideoEncoderList(nullptr, nullptr), KXSessionRegisterCallbacksForTypeID(nullptr, 1)},
            KXErrorParameter);
  // A failed creation must clear its result, so the variable starts with a pointer that is not
  // null. It is a plain copy and owns nothing; encode_ still holds its session.
  KXCompressionSessionRef stale = encode_.session;
  EXPECT_EQ(KXCompressionSessionCreate(nullptr, 1, 1, 0, wrong, nullptr, nullptr, ignore, nullptr, &stale),
            KXErrorParameter);
  EXPECT_EQ(stale, nullptr);

  // Goes through the calls twice, with null and with the wrong object. It also covers the helpers
  // for pools, buffers and dictionaries, which check their argument in the same way.
  for (const AnyPointer bad : {AnyPointer{nullptr}, wrong}) {
    ExpectAll(
        {DecodeSession(bad).creationStatus,
         KXDecompressionSessionDecodeFrame(decode_.session, bad, 0, nullptr, nullptr), encode_.Encode(bad),
         KXDecompressionSessionSetProperty(decode_.session, bad, nullptr),
         KXCompressionSessionSetProperty(encode_.session, bad, nullptr), KXSessionSetProperties(encode_.session, bad),
         KXDecoderSessionEmitDecodedFrame(bad, 1, 0, 0, nullptr), KXDecoderSessionTrace(bad),
         KXEncoderSessionEmitEncodedFrame(bad, 1, 0, 0, nullptr), KXEncoderSessionDequeueDecodeTimeStamp(bad, nullptr),
         KXCreateVideoEncoderInstanceFromEncoderID(bad, nullptr, nullptr), KXFillPixelBufferWithBlack(bad),
         KXPixelBufferAttributesMediatorAddLayer(bad, "layer"_bq),
         KXPixelBufferAttributesMediatorNotificationBarrier(bad),
         KXPixelBufferConformerCopyConformedPixelBuffer(bad, nullptr, buffer.Out()),
         WXPixelBufferPoolCreatePixelBuffer(nullptr, bad, buffer.Out()), WXPixelBufferLockBaseAddress(bad, 0),
         WXBufferPropagateAttachments(bad, bad), BQDictionarySetValue(bad, "a"_bq, "a"_bq)},
        KXErrorParameter);
  }
  // A frame that was refused for its arguments is told by the return value alone; the callbacks
  // must not have run.
  EXPECT_TRUE(decode_.Outputs().empty());
  EXPECT_TRUE(encode_.Outputs().empty());
}

}  // namespace
}  // namespace kestrix::test
