// The transfer session's properties and its use of registered capabilities.

#include <utility>

#include "tests/pixeltransfer/picture.h"
#include "tests/support/allocation_failure.h"

namespace kestrix::test {
namespace {

constexpr BQStringRef kHardware = "EnableHardwareAcceleratedTransfer"_bq;

// A supported property without a value reads as success with a null reference, so the status check
// here does not fail for it.
Ref<BQTypeRef> PropertyOf(const TransferSession& session, BQStringRef key) {
  Ref<BQTypeRef> value;
  EXPECT_EQ(KXSessionCopyProperty(session.get(), key, nullptr, value.Out()), 0);
  return value;
}

TEST(TransferProperties, AreCheckedStoredAndReadBack) {
  const TransferSession session;
  EXPECT_EQ(PropertyOf(session, kHardware).Get(), kBQBooleanTrue);
  EXPECT_FALSE(PropertyOf(session, kCrop));

  // The rectangle is stored normalized and widened: columns 6.5 to 10.5 become 6 to 11, and rows 2
  // to 5.2 become 2 to 6, which reads back as {6, 2, 5, 4}.
  ASSERT_EQ(session.Set(kCrop, RectValue({10.5f, 2, -4, 3.2f})), 0);
  // A value of the wrong type is refused and the stored crop survives.
  EXPECT_EQ(session.Set(kCrop, 1), KXErrorParameter);
  EXPECT_TRUE(BQEqual(PropertyOf(session, kCrop), RectValue({6, 2, 5, 4})));
  // A dictionary that describes no rectangle is refused as well, but it does clear the stored
  // crop.
  EXPECT_EQ(session.Set(kCrop, MakeDictionary()), KXErrorParameter);
  EXPECT_FALSE(PropertyOf(session, kCrop));

  const auto mixed =
      MakeDictionary({{kHardware, 0}, {"Unknown"_bq, true}, {kKXPixelTransferPropertyKey_ScalingMode, "Odd"_bq}});
  // One bad entry does not stop the rest. The number for the boolean property gives the status,
  // yet the scaling mode is still stored, and any string will do there even though the supported
  // list names four.
  EXPECT_EQ(KXSessionSetProperties(session.get(), mixed), KXErrorParameter);
  EXPECT_EQ(TextOf(PropertyOf(session, kKXPixelTransferPropertyKey_ScalingMode)), "Odd");
  EXPECT_EQ(session.Set("Unknown"_bq, true), KXErrorPropertyNotSupported);

  Ref<BQDictionaryRef> table;
  ASSERT_EQ(KXSessionCopySupportedPropertyDictionary(session.get(), table.Out()), 0);
  EXPECT_EQ(ItemsOf(Get(Get(table, kKXPixelTransferPropertyKey_ScalingMode), kKXPropertySupportedValueListKey)).size(),
            4u);
}

TEST(TransferSession, AnswersBadArgumentsAndInvalidation) {
  const TransferSession session;
  const Picture picture(32, 2, 2);
  // A live object of another type, which the transfer has to recognise by checking the type at run
  // time.
  const auto notABuffer = reinterpret_cast<WXPixelBufferRef>(session.get());
  EXPECT_EQ(session(nullptr, picture), KXErrorParameter);
  EXPECT_EQ(session(picture, notABuffer), KXErrorParameter);
  EXPECT_EQ(KXPixelTransferSessionTransferImage(nullptr, picture, picture), KXErrorParameter);
  EXPECT_EQ(KXPixelTransferSessionCreate(nullptr, nullptr), KXErrorParameter);
  // A picture may be transferred onto itself.
  EXPECT_EQ(session(picture, picture), 0);

  KXPixelTransferSessionInvalidate(session.get());
  // Invalidating twice is allowed. Afterwards transfers and property changes both report the
  // invalid session.
  KXPixelTransferSessionInvalidate(session.get());
  EXPECT_EQ(session(picture, picture), KXErrorInvalidSession);
  EXPECT_EQ(session.Set(kHardware, false), KXErrorInvalidSession);
}

TEST(TransferSession, AllocatesOnlyWhileItPlans) {
  const Picture source(FourCC("2vuy"), 33, 16), destination(FourCC("420v"), 20, 21);
  // With these attachments the plan has an aperture and an aspect ratio to deal with, next to a
  // conversion and a change of size.
  Attach(source, kWXImageBufferCleanApertureKey, Aperture(30, 14));
  Attach(source, kWXImageBufferPixelAspectRatioKey, Aspect(4, 3));
  const TransferSession session;
  // One session is kept across these runs and the count must be 0, while below, where a new
  // session is created and planned in each run, it must exceed 10.
  EXPECT_EQ(ForEachAllocationFailure([&] { EXPECT_EQ(session(source, destination), 0); }), 0);

  const std::vector<uint8_t> expected = destination.Pixels();
  const auto planAndRetry = [&] {
    Ref<KXPixelTransferSessionRef> fresh;
    // The failure struck while the session was being created, so there is nothing to retry.
    if (KXPixelTransferSessionCreate(nullptr, fresh.Out()) != 0) return;
    const KXStatus status = KXPixelTransferSessionTransferImage(fresh, source, destination);
    EXPECT_EQ(status, AllocationHasFailed() ? KXErrorAllocationFailed : 0);
    // From here to the end of the scope allocations succeed. A session whose plan failed halfway
    // must not hold on to the pieces: the same call now has to work and give the expected bytes.
    const ReliableAllocations reliable;
    EXPECT_EQ(KXPixelTransferSessionTransferImage(fresh, source, destination), 0);
    EXPECT_EQ(destination.Pixels(), expected);
  };
  EXPECT_GT(ForEachAllocationFailure(planAndRetry), 10);
}

// Registrations last for the whole process, so these capabilities accept nothing outside the test that uses them.
class Capability : public ::testing::Test {
 protected:
  // Logs "+a" for a create, "a" for a transfer and "-a" for a release. A transfer paints its destination's luma 235.
  template <char kName, KXStatus kCreateStatus = KXSuccess>
  static void Register(uint32_t from, uint32_t to, uint32_t flags) {
    // The letter is a template argument, so the lambdas below know it without capturing anything.
    // Removing it from accepting later switches the capability off, since the registration itself
    // stays.
    accepting += kName;
    const auto canTransfer = [](WXPixelBufferRef, WXPixelBufferRef) {
      return accepting.find(kName) != std::string::npos;
    };
    const auto create = [](BQAllocatorRef, BQDictionaryRef, WXPixelBufferRef, const KXTransferGeometry*,
                           WXPixelBufferRef, const KXTransferGeometry*, void** instance) {
      // Logged before the status is returned, so a create that fails shows up as well.
      log += {'+', kName};
      *instance = &log;
      return kCreateStatus;
    };
    const auto transfer = [](void* instance, BQDictionaryRef options, WXPixelBufferRef, const KXTransferGeometry*,
                             WXPixelBufferRef destination, const KXTransferGeometry*) {
      *static_cast<std::string*>(instance) += IsTrue(Get(options, "ServiceEnableHighSpeedTransfer"_bq)) ? '!' : kName;
      const PixelPlane plane = LockedPixels(destination).Plane();
      for (int y = 0; y < plane.height; ++y) std::fill_n(plane.Row(y), plane.width, 235);
      return KXSuccess;
    };
    ASSERT_EQ(KXRegisterPixelTransferCapability(from, to, flags, canTransfer, create, transfer,
                                                [](void*) {
                                                  log += {'-', kName};
                                                }),
              0);
  }

  // Reading the log empties it, so a comparison sees just the calls made since the previous one.
  static std::string Calls() { return std::exchange(log, {}); }

  // Runs after the test body, when its sessions are gone and their releases are already in the
  // log.
  void TearDown() override {
    accepting.clear();
    log.clear();
  }

  static inline std::string accepting, log;
};

TEST_F(Capability, TheNewestThatFitsIsKeptWhileItFits) {
  const uint32_t from = FourCC("L008"), to = 40;
  // Later registrations are tried first, so the order is c, b, a. Of these a can scale, b needs
  // hardware acceleration to be enabled, and the create of c fails.
  Register<'a'>(from, to, KXPixelTransferCapabilityCanScale | KXPixelTransferCapabilityNoInstanceReuse);
  Register<'b'>(from, to, KXPixelTransferCapabilityHardwareAccelerated);
  Register<'c', -1>(from, to, 0);
  EXPECT_EQ(KXRegisterPixelTransferCapability(from, to, 0, nullptr, nullptr, nullptr, nullptr), KXErrorParameter);
  const Picture source(from, 8, 8), same(to, 8, 8), smaller(to, 4, 4), larger(to, 9, 9);
  const TransferSession session;
  const auto calls = [&](WXPixelBufferRef in, WXPixelBufferRef out, KXStatus status = KXSuccess) {
    EXPECT_EQ(session(in, out), status);
    return Calls();
  };

  // The failed create of c leads on to b, and c gets no release because it never came to life.
  EXPECT_EQ(calls(source, same), "+c+bb");
  EXPECT_EQ(calls(source, same), "b");
  // The size changed but still needs no scaling, so b keeps its instance.
  EXPECT_EQ(calls(Picture(from, 4, 4), smaller), "b");
  // 8x8 to 4x4 needs scaling. That rules out c and b, so b is released and a takes over.
  EXPECT_EQ(calls(source, smaller), "-b+aa");
  // Declared without instance reuse, a is released and created anew when the sizes change.
  EXPECT_EQ(calls(source, larger), "-a+aa");
  session.Set(kHardware, false);
  // With hardware off b is passed over. No scaling is needed, so c is tried and fails again before
  // a is created.
  EXPECT_EQ(calls(source, same), "-a+c+aa");
  session.Set("EnableHighSpeedTransfer"_bq, true);
  // The new option reaches the existing instance, with no release or create in between.
  EXPECT_EQ(calls(source, same), "!");
  accepting = "";
  // Once a stops accepting the buffers its instance is released, and nothing else handles this
  // pair.
  EXPECT_EQ(calls(source, same, KXErrorPixelTransferNotSupported), "-a");
  accepting = "a";
  // The 4x4 crop matches the 4x4 destination and a accepts again, yet the crop rules it out before
  // anything is created.
  session.Set(kCrop, RectValue({0, 0, 4, 4}));
  EXPECT_EQ(calls(source, smaller, KXErrorPixelTransferNotSupported), "");
}

TEST_F(Capability, OneThatOnlyScalesWorksBeforeOrAfterAKernel) {
  const uint32_t ycbcr = FourCC("420v"), gray = FourCC("L008");
  Register<'s'>(ycbcr, ycbcr, KXPixelTransferCapabilityCanScale);
  const Picture white(gray, 4, 4), scaled(ycbcr, 4, 4);
  {
    // The inner block destroys the session, so the release is in the log before it is read.
    const TransferSession session;
    // Here the capability scales first and a kernel then turns its luma of 235 into gray 255. In
    // the next transfer the kernel converts first and the capability scales last.
    ASSERT_EQ(session(Picture(ycbcr, 8, 8), white), 0);
    ASSERT_EQ(session(Picture(gray, 8, 8), scaled), 0);
  }
  EXPECT_EQ(white.At('L', 3, 3), 255);
  EXPECT_EQ(scaled.At('Y', 3, 3), 235);
  // One create and one release around two transfers: both routes share a single instance.
  EXPECT_EQ(Calls(), "+sss-s");
}

}  // namespace
}  // namespace kestrix::test
