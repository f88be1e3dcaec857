// Whole sessions while memory and threads are refused, and while other sessions run.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/system/workloads.h"

#ifdef __linux__
#include <dlfcn.h>

namespace {
std::atomic<int> threadsUntilFailure = 0;  // the creation that brings this from 1 to 0 fails
}

// The program's own definition takes the place of the C library's for whatever binds to it at load
// time, which needs the symbol to be exported. RTLD_NEXT then finds the definition behind this
// one; a plain call would come back here without end.
extern "C" [[gnu::visibility("default")]] int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                             void* (*body)(void*), void* argument) {
  static const auto create = reinterpret_cast<decltype(&pthread_create)>(dlsym(RTLD_NEXT, "pthread_create"));
  // Zero means idle, and creations pass through. Set to 2, the first creation lowers it to 1 and
  // succeeds, the second brings it to 0 and gets EAGAIN, and later ones succeed again.
  if (threadsUntilFailure > 0 && --threadsUntilFailure == 0) return EAGAIN;
  return create(thread, attributes, body, argument);
}
#endif

namespace kestrix::test {
namespace {

// A disturbed run may fail, but it may not claim success and give other bytes.
void ExpectFailureOrSameBytes(const Workload& workload, const Outcome& undisturbed) {
  const Outcome outcome = workload.run();
  // Begins only after the run, which must stay exposed to the refusals; comparing and reporting
  // must not.
  const ReliableAllocations reliable;
  EXPECT_TRUE(outcome.status != KXSuccess || outcome.bytes == undisturbed.bytes) << workload.name;
}

class EachWorkload : public ::testing::TestWithParam<int> {};

TEST_P(EachWorkload, SurvivesTheFailureOfAnyAllocation) {
  const Workload workload = Workloads().at(GetParam());
  const Outcome undisturbed = workload.run();
  ASSERT_EQ(undisturbed.status, 0) << workload.name;
  // The lower bound keeps the test from passing without having disturbed anything.
  EXPECT_GT(ForEachAllocationFailure([&] { ExpectFailureOrSameBytes(workload, undisturbed); }), 5) << workload.name;
}

// The indices 0 to 7 are the places in the list of Workloads(), so a job added there needs a
// higher end here.
INSTANTIATE_TEST_SUITE_P(System, EachWorkload, ::testing::Range(0, 8));

#ifdef __linux__
TEST(System, SurvivesTheFailureOfAnyThreadCreation) {
  int failures = 0;
  for (const Workload& workload : Workloads()) {
    const Outcome undisturbed = workload.run();
    // A job that creates three threads is disturbed with `doomed` at 1, 2 and 3. At 4 the counter
    // stops at 1, the loop breaks before the increment, and `failures` has grown by 3.
    for (int doomed = 1;; ++doomed, ++failures) {
      const int64_t before = LiveAllocations();
      threadsUntilFailure = doomed;
      ExpectFailureOrSameBytes(workload, undisturbed);
      // One step both reads the counter and disarms it, so that a leftover count cannot fail a
      // thread of the next undisturbed run.
      const bool wasDisturbed = threadsUntilFailure.exchange(0) == 0;
      EXPECT_TRUE(LiveAllocationsReturnTo(before)) << workload.name << " leaks when thread " << doomed << " fails";
      if (!wasDisturbed) break;
    }
  }
  EXPECT_GE(failures, 8);
}
#endif

TEST(System, SessionsThatRunAtOnceGiveTheBytesThatEachGivesAlone) {
  const std::vector<Workload> workloads = Workloads();
  std::vector<Outcome> alone;
  for (const Workload& workload : workloads) alone.push_back(workload.run());

  // Declared after `workloads` and `alone`, so it is destroyed first: the destructors join the
  // threads while what they refer to still exists.
  std::vector<std::jthread> threads;
  for (size_t i = 0; i < workloads.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 10; ++round) {
        const Outcome together = workloads[i].run();
        EXPECT_TRUE(together.status == KXSuccess && together.bytes == alone[i].bytes) << workloads[i].name;
      }
    });
  }
}

#ifdef __linux__
class EachUsage : public ::testing::TestWithParam<int> {};

TEST_P(EachUsage, EncodesAndDecodesForALongTimeInTheSameMemory) {
  constexpr ZDVideoDimensions kSize{32, 32};
  constexpr int kWarmUp = 1'000, kFrames = 20'000;
  std::vector<Ref<WXPixelBufferRef>> frames;
  for (int i = 0; i < 7; ++i) frames.push_back(SceneFrame(kSize, i));
  EncodeSession encoder(kKXCodecType_H264, kSize);
  const auto properties =
      MakeDictionary({{"EncoderUsage"_bq, GetParam()}, {"AverageBitRate"_bq, 50'000}, {"NumberOfParallelCores"_bq, 1}});
  ASSERT_EQ(KXSessionSetProperties(encoder.session, properties), 0);

  // Made at the first output, because only an encoded sample brings the format description that a
  // decoder starts from.
  std::optional<DecodeSession> decoder;
  int64_t warmBytes = 0;
  for (int frame = 0; frame < kWarmUp + kFrames; ++frame) {
    // The baseline is taken after 1,000 frames, so that memory which is set up once and then
    // reused does not count as growth.
    if (frame == kWarmUp) warmBytes = LiveBytes();
    ASSERT_EQ(encoder.Encode(frames[frame % frames.size()]), 0);
    for (const EncodedOutput& output : encoder.TakeOutputs()) {
      ASSERT_EQ(output.status, 0);
      if (!decoder)
        SetProperty(decoder.emplace(ZDSampleBufferGetFormatDescription(output.sample)).session,
                    kKXDecompressionPropertyKey_ThreadCount, 1);
      ASSERT_TRUE(decoder->DecodesWithOneCallback(SampleBytes(output.sample)));
    }
  }
  // Less than a byte for each frame.
  EXPECT_LT(LiveBytes() - warmBytes, kFrames);
}

// One for each rate controller that a usage reaches.
INSTANTIATE_TEST_SUITE_P(System, EachUsage, ::testing::Values(0, 8));
#endif

}  // namespace
}  // namespace kestrix::test
