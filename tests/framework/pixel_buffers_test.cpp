// The pool builder, the mediator and the conformer.

#include <gtest/gtest.h>

#include "framework/pools.h"
#include "tests/support/allocation_failure.h"
#include "tests/support/media.h"

namespace kestrix::test {
namespace {

// Attributes with the formats of a text such as "420v BGRA", and one further entry.
Ref<BQMutableDictionaryRef> Wanting(std::string_view formats, KeyAndValue other = {"None"_bq, nullptr}) {
  const auto list = MakeArray();
  // A format takes four characters and one space, so the codes start at 0, 5, 10 and so on. The
  // text must keep exactly this spacing; the last code needs no space after it.
  for (size_t i = 0; i < formats.size(); i += 5)
    Append(list, KX_FOURCC(formats[i], formats[i + 1], formats[i + 2], formats[i + 3]));
  return MakeDictionary({{kWXPixelBufferPixelFormatTypeKey, formats.empty() ? nullptr : list}, other});
}

// Such as "420v BGRA 64x48".
std::string Summary(BQTypeRef attributes) {
  std::string text;
  const Ref<BQTypeRef> formats = PixelFormatsOf(attributes);
  // Each format brings its own trailing space, so attributes without a format and size read "0x0".
  // A size that is missing counts as 0.
  for (const BQTypeRef format : ChoicesOf(formats)) text += FourCCText(*ToNumber<uint32_t>(format)) + " ";
  return text + Format("%dx%d", GetNumber<int>(attributes, kWXPixelBufferWidthKey).value_or(0),
                       GetNumber<int>(attributes, kWXPixelBufferHeightKey).value_or(0));
}

// One pool is enough when the two sides agree on a format and on everything else. Otherwise each
// side gets a pool, with the formats ordered so that the first of each list make the cheapest
// conversion.
TEST(PoolBuilder, SharesOnePoolOrOrdersTwoForACheapConversion) {
  const KeyAndValue narrow{kWXPixelBufferWidthKey, 32};
  const KeyAndValue wide{kWXPixelBufferWidthKey, 128};
  const auto gamma = [](double level) { return KeyAndValue{kWXImageBufferGammaLevelKey, level}; };
  const auto matrix = [](BQStringRef name) { return KeyAndValue{kWXImageBufferYCbCrMatrixKey, name}; };
  // Without a wish the format is 32 and the size the given 64 x 48. Gamma levels of 2.2 and 2.205
  // count as equal, 2.2 and 1.8 do not. Widths of 128 and 32 clash, so there are two pools, and
  // the common 420v moves to the front of both. With no common format, yuvf moves ahead of 2vuy
  // for a client that wants 420f. A side that leaves its width or formats open takes those of the
  // other.
  const struct {
    Ref<BQDictionaryRef> client, codec;
    const char* pools;
  } cases[] = {
      {nullptr, nullptr, "32 64x48"},
      {Wanting("BGRA 420v 2vuy"), Wanting("2vuy 420v", narrow), "420v 32x48"},
      {Wanting("420v", gamma(2.2)), Wanting("420v", gamma(2.205)), "420v 64x48"},
      {Wanting("420v", gamma(2.2)), Wanting("420v", gamma(1.8)), "420v 64x48 / 420v 64x48"},
      {Wanting("", matrix("a"_bq)), Wanting("", matrix("b"_bq)), "32 64x48 / 32 64x48"},
      {Wanting("BGRA 420v", wide), Wanting("2vuy 420v", narrow), "420v BGRA 128x48 / 420v 2vuy 32x48"},
      {Wanting("BGRA", wide), Wanting("2vuy BGRA", narrow), "BGRA 128x48 / BGRA 2vuy 32x48"},
      {Wanting("420f"), Wanting("2vuy yuvf BGRA", narrow), "420f 32x48 / yuvf 2vuy BGRA 32x48"},
      {Wanting("", wide), Wanting("2vuy 420v", narrow), "2vuy 420v 128x48 / 2vuy 420v 32x48"},
  };
  WXPixelBufferPoolRef client = nullptr;
  WXPixelBufferPoolRef codec = nullptr;
  for (const auto& c : cases) {
    ASSERT_EQ(KXBuildPixelBufferPools(nullptr, c.client, c.codec, 64, 48, &client, &codec), KXSuccess);
    std::string pools = Summary(WXPixelBufferPoolGetPixelBufferAttributes(client));
    // A null codec pool means that the client's pool serves both sides.
    if (codec) pools += Format(" / %s", Summary(WXPixelBufferPoolGetPixelBufferAttributes(codec)).c_str());
    EXPECT_EQ(pools, c.pools);
  }

  // Both flags start as true, so that a write of false can be told from no write.
  bool clientFlag = true;
  bool codecFlag = true;
  const auto build = [&](BQDictionaryRef attributes) {
    return KXBuildPixelBufferPools2(nullptr, attributes, nullptr, nullptr, 8, 8, nullptr, &client, &codec, &clientFlag,
                                    &codecFlag);
  };
  // A failed build must leave the outputs alone: the pools of the last case and the flag are still
  // there.
  EXPECT_EQ(build(Wanting("none")), WXErrorUnknownPixelFormat);
  EXPECT_TRUE(client && codec && clientFlag);
  EXPECT_EQ(build(Wanting("420v")), KXSuccess);
  // One shared pool clears the codec's pool and sets the client's flag; the codec's flag is not
  // written, as there is no such pool.
  EXPECT_TRUE(!codec && !clientFlag && codecFlag);
  BQRelease(client);
}

TEST(Mediator, MergesRequestsAndAnnouncesEveryChange) {
  Ref<KXPixelBufferAttributesMediatorRef> mediator;
  ASSERT_EQ(KXPixelBufferAttributesMediatorCreate(nullptr, mediator.Out()), KXSuccess);
  int notifications = 0;
  const ZDNotificationCallback count = [](void* total, BQStringRef, const void*, BQTypeRef) {
    ++*static_cast<int*>(total);
  };
  ZDNotificationCenterAddListener(ZDNotificationCenterGetDefaultLocalCenter(), count, &notifications,
                                  "MediatedPixelBufferAttributesChanged"_bq, mediator);
  const auto request = [&](BQStringRef key, BQDictionaryRef attributes) {
    KXPixelBufferAttributesMediatorSetRequestedPixelBufferAttributesForKey(mediator, attributes, key);
  };
  const auto merged = [&] {
    Ref<BQTypeRef> value;
    KXPixelBufferAttributesMediatorCopyProperty(mediator, "MediatedPixelBufferAttributes"_bq, nullptr, value.Out());
    return Summary(value) + (Get(value, kWXPixelBufferSharletPropertiesKey) ? " for layers" : "");
  };

  EXPECT_EQ(merged(), "0x0 for layers");
  request("a"_bq, Wanting("420v", {kWXPixelBufferWidthKey, 32}));
  request("b"_bq, Wanting("420v BGRA"));
  // The requests share 420v, so BGRA drops out, and the one width that was asked for stays.
  EXPECT_EQ(merged(), "420v 32x0");
  KXPixelBufferAttributesMediatorAddLayer(mediator, "layer"_bq);
  // A layer adds its own entry and lifts the size limit.
  EXPECT_EQ(merged(), "420v 0x0 for layers");
  request("a"_bq, Wanting("2vuy", {kWXPixelBufferWidthKey, 32}));
  // Now the requests have no format in common, so the result lists the formats of both, those of
  // "a" first.
  EXPECT_EQ(merged(), "2vuy 420v BGRA 0x0 for layers");
  EXPECT_EQ(KXPixelBufferAttributesMediatorSetProperty(mediator, "LayersAreSuppressed"_bq, MakeNumber(1)),
            KXErrorParameter);
  // Takes a boolean and not the number 1. Suppressed layers count as absent, so the width of 32 is
  // back.
  EXPECT_EQ(KXPixelBufferAttributesMediatorSetProperty(mediator, "LayersAreSuppressed"_bq, kBQBooleanTrue), KXSuccess);
  EXPECT_EQ(merged(), "2vuy 420v BGRA 32x0");

  // An empty request still counts as a stakeholder, as the description below shows.
  request("b"_bq, EmptyDictionary());
  for (const BQStringRef key : {"a"_bq, "never"_bq}) {
    KXPixelBufferAttributesMediatorRemoveRequestedPixelBufferAttributesForKey(mediator, key);
  }
  EXPECT_TRUE(RukBQCopyCompactDescription(mediator).ends_with(
      ", layers suppressed, 1 layer: [layer], 1 stakeholder: {b: {}}>"));
  KXPixelBufferAttributesMediatorRemoveLayer(mediator, "layer"_bq);
  EXPECT_NE(RukBQCopyCompactDescription(mediator).find(", no layers,"), std::string::npos);
  // Notifications may come late; after the barrier the plain counter can be read.
  EXPECT_EQ(KXPixelBufferAttributesMediatorNotificationBarrier(mediator), KXSuccess);
  // Eight changes: four requests, the layer added and removed, the suppression, and the removal of
  // "a". The refused number and the removal of the unknown key announce nothing.
  EXPECT_EQ(notifications, 8);
  ZDNotificationCenterRemoveListener(ZDNotificationCenterGetDefaultLocalCenter(), count, &notifications);
}

TEST(Mediator, ACompromiseIsMadeWithTheMediatorsAllocator) {
  const BQAllocatorContext context{nullptr, [](void*, size_t size) { return malloc(size); },
                                   [](void*, void* memory) { free(memory); }};
  const auto allocator = Adopt(BQAllocatorCreate(&context));
  Ref<KXPixelBufferAttributesMediatorRef> mediator;
  ASSERT_EQ(KXPixelBufferAttributesMediatorCreate(allocator, mediator.Out()), KXSuccess);
  const KeyAndValue narrow{kWXPixelBufferWidthKey, 32};
  // The two requests share no format, so the result cannot be one of them passed through; it has
  // to be a new dictionary, whose allocator is checked below.
  KXPixelBufferAttributesMediatorSetRequestedPixelBufferAttributesForKey(mediator, Wanting("2vuy", narrow), "a"_bq);
  KXPixelBufferAttributesMediatorSetRequestedPixelBufferAttributesForKey(mediator, Wanting("BGRA", narrow), "b"_bq);

  Ref<BQTypeRef> merged;
  KXPixelBufferAttributesMediatorCopyProperty(mediator, "MediatedPixelBufferAttributes"_bq, nullptr, merged.Out());
  EXPECT_EQ(Summary(merged), "2vuy BGRA 32x0");
  EXPECT_EQ(BQGetAllocator(merged), allocator.Get());
}

TEST(Conformer, ConvertsToTheFirstFormatThatKeepsTheChroma) {
  Ref<KXPixelBufferConformerRef> conformer;
  ASSERT_EQ(KXPixelBufferConformerCreateWithAttributes(nullptr, nullptr, conformer.Out()), KXSuccess);
  // All cases go through one conformer, so a change of target or of source size must not leave
  // anything of the case before. Gives "same" if the source itself came back, and the status as
  // text on failure.
  const auto conform = [&](BQDictionaryRef target, uint32_t format, int32_t width) -> std::string {
    KXPixelBufferConformerSetAttributes(conformer, target);
    const auto source = MakePixelBuffer(format, {width, 8});
    Ref<WXPixelBufferRef> result;
    const KXStatus status = KXPixelBufferConformerCopyConformedPixelBuffer(conformer, source, result.Out());
    if (status != KXSuccess) return std::to_string(status);
    return result.Get() == source.Get() ? "same" : Summary(WXPixelBufferGetAttributes(result));
  };
  EXPECT_EQ(conform(nullptr, kWXPixelFormat_420v, 16), "same");
  EXPECT_EQ(conform(Wanting("BGRA 420v"), kWXPixelFormat_420v, 16), "same");
  EXPECT_EQ(conform(Wanting("2vuy BGRA"), kWXPixelFormat_420v, 16), "2vuy 16x8");
  EXPECT_EQ(conform(Wanting("2vuy BGRA"), kWXPixelFormat_420v, 32), "2vuy 32x8");
  // 420v comes first but would halve the chroma of 2vuy vertically, so BGRA is taken. In the next
  // case both formats lose chroma of a BGRA source, and the first one wins.
  EXPECT_EQ(conform(Wanting("420v BGRA"), kWXPixelFormat_2vuy, 16), "BGRA 16x8");
  EXPECT_EQ(conform(Wanting("420v 2vuy"), kWXPixelFormat_BGRA, 16), "420v 16x8");
  // The source's width of 16 is not among the choices, so the first one is used; the open format
  // stays that of the source.
  EXPECT_EQ(conform(Wanting("", {kWXPixelBufferWidthKey, MakeArray({64, 32})}), kWXPixelFormat_BGRA, 16), "BGRA 64x8");
  EXPECT_EQ(conform(Wanting("v210"), kWXPixelFormat_BGRA, 16), "-12905");

  // What the target leaves open comes first from the attributes that the source was made with.
  Ref<WXPixelBufferRef> made;
  ASSERT_EQ(
      WXPixelBufferCreate(nullptr, 16, 8, kWXPixelFormat_420v, Wanting("", {kWXPixelBufferWidthKey, 24}), made.Out()),
      KXSuccess);
  KXPixelBufferConformerSetAttributes(conformer, Wanting("2vuy"));
  Ref<WXPixelBufferRef> result;
  ASSERT_EQ(KXPixelBufferConformerCopyConformedPixelBuffer(conformer, made, result.Out()), KXSuccess);
  // The width of 24 comes from the source's attributes, the height from the buffer itself, as its
  // attributes name none.
  EXPECT_EQ(Summary(WXPixelBufferGetAttributes(result)), "2vuy 24x8");
}

TEST(PixelBufferHelpers, SurviveAllocationFailures) {
  const auto source = MakePixelBuffer(kWXPixelFormat_420v, {16, 8});
  // These two have no common format, so the builder has to make two pools and the mediator a
  // merged list. All inputs are made outside the scenario, so that their allocations do not fail.
  const auto first = Wanting("BGRA 2vuy");
  const auto second = Wanting("420f");
  ForEachAllocationFailure([&] {
    Ref<WXPixelBufferPoolRef> client, codec;
    Ref<KXPixelBufferConformerRef> conformer;
    Ref<KXPixelBufferAttributesMediatorRef> mediator;
    Ref<WXPixelBufferRef> conformed;
    Ref<BQTypeRef> merged;
    // An exception that escaped from any of these helpers would end the process here, so they have
    // to turn a failed allocation into a status.
    const KXStatus status = [&]() noexcept {
      KX_RETURN_IF_FAILED(KXBuildPixelBufferPools(nullptr, first, second, 16, 8, client.Out(), codec.Out()));
      KX_RETURN_IF_FAILED(KXPixelBufferConformerCreateWithAttributes(nullptr, first, conformer.Out()));
      KX_RETURN_IF_FAILED(KXPixelBufferConformerCopyConformedPixelBuffer(conformer, source, conformed.Out()));
      KX_RETURN_IF_FAILED(KXPixelBufferAttributesMediatorCreate(nullptr, mediator.Out()));
      KX_RETURN_IF_FAILED(
          KXPixelBufferAttributesMediatorSetRequestedPixelBufferAttributesForKey(mediator, first, "a"_bq));
      KX_RETURN_IF_FAILED(
          KXPixelBufferAttributesMediatorSetRequestedPixelBufferAttributesForKey(mediator, second, "b"_bq));
      return KXPixelBufferAttributesMediatorCopyProperty(mediator, "MediatedPixelBufferAttributes"_bq, nullptr,
                                                         merged.Out());
    }();
    // Checked both ways: no step may swallow a failed allocation, and a run without one must
    // succeed.
    EXPECT_EQ(status, AllocationHasFailed() ? KXErrorAllocationFailed : KXSuccess);
  });
}

}  // namespace
}  // namespace kestrix::test
