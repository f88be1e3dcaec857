/*
 * Exercises four parts of the platform layer: exact time arithmetic, sample buffers cut from one
 * block of bytes, the notification barrier, and task queues. The tests are independent of each
 * other. Where a callback takes no captures, the state it needs travels through a context pointer
 * or lives in statics. The two concurrent tests are built so that a wait which counted its own
 * caller would hang rather than fail an expectation.
 */
#include <gtest/gtest.h>
#include <kestrix/platform/zendra_notification.h>

#include <atomic>
#include <future>
#include <vector>

#include "platform/cxx/media.h"
#include "platform/tasq/tasq.h"

namespace kestrix {
namespace {

TEST(ZendraTime, OrderIsExactWhereDoublesAndProductsFail) {
  // Each entry's index is its expected rank. The neighbours INT64_MAX - 1 and INT64_MAX over
  // INT32_MAX round to the same double, and cross-multiplying them overflows 64 bits. The entry of
  // -5 ranks above them because its last field is 1.
  const ZDTime ascending[] = {kZDTimeNegativeInfinity,
                              ZDTimeMake(INT64_MIN, 1),
                              ZDTimeMake(-1, 3),
                              ZDTimeMake(1, INT32_MAX),
                              ZDTimeMake(1, INT32_MAX - 1),
                              ZDTimeMake(INT64_MAX - 1, INT32_MAX),
                              ZDTimeMake(INT64_MAX, INT32_MAX),
                              {-5, 1, kZDTimeFlag_Valid, 1},
                              {0, 0, kZDTimeFlag_Valid | kZDTimeFlag_Indefinite, 0},
                              kZDTimePositiveInfinity,
                              kZDTimeInvalid};
  for (size_t a = 0; a < std::size(ascending); ++a) {
    for (size_t b = 0; b < std::size(ascending); ++b) {
      // The difference is -1, 0 or 1, so a = 2 against b = 5 expects -1. Going through both orders
      // of each pair also checks symmetry, and that even the invalid time equals itself.
      EXPECT_EQ(ZDTimeCompare(ascending[a], ascending[b]), (a > b) - (a < b)) << a << " against " << b;
    }
    EXPECT_EQ(
        ZDTimeCompare(ZDTimeMakeFromDictionary(Adopt(ZDTimeCopyAsDictionary(ascending[a], nullptr))), ascending[a]), 0);
  }
  // Equal without sharing a scale: 1001 * 90000 and 3003 * 30000 are both 90090000.
  EXPECT_EQ(ZDTimeCompare(ZDTimeMake(1001, 30000), ZDTimeMake(3003, 90000)), 0);
}

TEST(ZendraTime, ConversionRoundsAndOverflowsToInfinity) {
  // The suffix "~" puts the rounded flag into the text, so one comparison checks both value and
  // flag.
  const auto converted = [](int64_t value, int32_t from, int32_t to, ZDTimeRounding rounding) {
    const ZDTime time = ZDTimeConvertScale(ZDTimeMake(value, from), to, rounding);
    return std::string(TextOf(Adopt(ZDTimeCopyDescription(nullptr, time)))) +
           (time.flags & kZDTimeFlag_Rounded ? "~" : "");
  };
  // 1001 * 100000 / 30000 is 3336.67, which goes up to 3337 here and is cut to 3336 below.
  EXPECT_EQ(converted(1001, 30000, 100000, kZDTimeRounding_HalfAwayFromZero), "3337/100000~");
  EXPECT_EQ(converted(1001, 30000, 100000, kZDTimeRounding_TowardZero), "3336/100000~");
  EXPECT_EQ(converted(-3, 2, 1, kZDTimeRounding_HalfAwayFromZero), "-2/1~");
  EXPECT_EQ(converted(INT64_MAX, 7, 7, kZDTimeRounding_TowardZero), "9223372036854775807/7");
  // INT64_MIN * 8 / 7 lies below the 64-bit range, hence the infinity with the sign of the value.
  EXPECT_EQ(converted(INT64_MIN, 7, 8, kZDTimeRounding_TowardZero), "-infinity");
  EXPECT_EQ(converted(1, 7, 0, kZDTimeRounding_TowardZero), "invalid");
}

TEST(ZendraSamples, EachSampleGetsItsOwnBytesTimeAndAttachments) {
  char text[] = "abcdef";
  Ref<ZDBlockBufferRef> block;
  ASSERT_EQ(ZDBlockBufferCreateWithMemoryBlock(nullptr, text, 6, nullptr, block.Out()), BQSuccess);
  const ZDSampleTiming timings[] = {{{}, ZDTimeMake(7, 1)}, {{}, ZDTimeMake(8, 1)}, {{}, ZDTimeMake(9, 1)}};
  size_t sizes[] = {2, 0, 5};
  Ref<ZDSampleBufferRef> samples;
  // The sizes add up to 7, one more than the block holds.
  EXPECT_EQ(ZDSampleBufferCreate(nullptr, block, nullptr, 3, timings, sizes, samples.Out()), ZDErrorOutOfRange);
  // In size_t, 2 + SIZE_MAX wraps round to 1, so a check that merely adds offset and length would
  // let this through.
  EXPECT_EQ(ZDBlockBufferCopyDataBytes(block, 2, SIZE_MAX, text), ZDErrorOutOfRange);
  sizes[2] = 4;
  ASSERT_EQ(ZDSampleBufferCreate(nullptr, block, nullptr, 3, timings, sizes, samples.Out()), BQSuccess);
  Set(MutableSampleAttachments(samples), kZDSampleAttachmentKey_NotSync, true);

  std::string seen;
  const auto note = [](ZDSampleBufferRef one, void* log) {
    std::string& out = *static_cast<std::string*>(log);
    out.append(SampleBytes(one).begin(), SampleBytes(one).end());
    out += std::to_string(ZDSampleBufferGetOutputPresentationTimeStamp(one).value);
    out += RukBQCopyCompactDescription(SampleAttachments(one));
    return BQSuccess;
  };
  EXPECT_EQ(ZDSampleBufferCallForEachSample(samples, note, &seen), BQSuccess);
  EXPECT_EQ(seen, "ab7{NotSync: true}8{}cdef9{}");
}

TEST(ZendraNotifications, TheBarrierWaitsForAListenerThatRemovesItself) {
  static struct {
    std::promise<void> entered;
    std::atomic<int> finished;
  } state;
  // A promise can be fulfilled only once, so a repeated run of this test in the same process needs
  // a new one.
  state.entered = {};
  state.finished = 0;
  static const ZDNotificationCenterRef center = ZDNotificationCenterGetDefaultLocalCenter();
  static const ZDNotificationCallback listener = [](void*, BQStringRef, const void*, BQTypeRef) {
    state.entered.set_value();
    // Keeps the listener in mid-call long enough for the main thread to reach the barrier.
    RukUSleep(20000);
    ZDNotificationCenterRemoveListener(center, listener, nullptr);
    ++state.finished;
  };
  ZDNotificationCenterRegisterForBarrierSupport(center, &state);
  ZDNotificationCenterAddListener(center, listener, nullptr, "Name"_bq, &state);
  // Neither this post, with another name, nor the next, with another object, may reach the
  // listener.
  ZDNotificationCenterPostNotification(center, "Other"_bq, &state, nullptr);
  ZDNotificationCenterPostNotification(center, "Name"_bq, nullptr, nullptr);
  EXPECT_EQ(state.finished, 0);

  std::future<void> entered = state.entered.get_future();
  std::thread poster([] {
    for (int i = 0; i < 2; ++i) ZDNotificationCenterPostNotification(center, "Name"_bq, &state, nullptr);
  });
  // From here the listener is known to be running, so the barrier has something to wait for.
  entered.wait();
  EXPECT_EQ(ZDNotificationCenterBarrier(center, &state), BQSuccess);
  EXPECT_EQ(state.finished, 1);
  poster.join();
  // The second post found no listener, since the first call had removed it.
  EXPECT_EQ(state.finished, 1);
  ZDNotificationCenterUnregisterForBarrierSupport(center, &state);
}

TEST(Tasq, ItemsRunInOrderAndNobodyWaitsForThemselves) {
  const TasqGroup group;
  TasqQueue queue("test.queue");
  std::vector<int> order;
  for (int i = 0; i < 100; ++i) {
    // Later items of the group may already be queued behind this one, so a real wait here would
    // never end; the same goes for a synchronous call to the item's own queue, which must be
    // refused.
    const auto work = [&, i] {
      order.push_back(i);
      tasq_group_wait(group);
      EXPECT_EQ(tasq_sync_f(queue, [] {}), BQErrorParameter);
    };
    // Items 91 and 98 run synchronously and outside the group, yet must still take their turn
    // behind those queued earlier.
    ASSERT_EQ(i % 7 == 0 && i > 90 ? tasq_sync_f(queue, work) : tasq_group_async_f(group, queue, work), BQSuccess);
  }
  tasq_group_wait(group);
  EXPECT_EQ(order.size(), 100u);
  EXPECT_TRUE(std::ranges::is_sorted(order));
}

}  // namespace
}  // namespace kestrix
