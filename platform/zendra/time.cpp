// Media time. The arithmetic is exact and needs nothing wider than 64 bits: a time is split into whole seconds and a
// remainder below its timescale, whose product with another timescale stays below 2^62.

#include <kestrix/platform/zendra_time.h>

#include <compare>
#include <cstdlib>

#include "platform/cxx/values.h"

using namespace kestrix;

// Constant initialisation makes these usable from other files' static initialisers.
constinit const ZDTime kZDTimeInvalid{};
constinit const ZDTime kZDTimePositiveInfinity{0, 0, kZDTimeFlag_Valid | kZDTimeFlag_PositiveInfinity, 0};
constinit const ZDTime kZDTimeNegativeInfinity{0, 0, kZDTimeFlag_Valid | kZDTimeFlag_NegativeInfinity, 0};

namespace {

// In ascending order.
enum class Kind { kNegativeInfinity, kNumeric, kIndefinite, kPositiveInfinity, kInvalid };

Kind KindOf(const ZDTime& time) {
  // Validity is tested first, so other flags mean nothing without it. A numeric time needs a
  // positive timescale, which keeps the divisions below from dividing by zero.
  if (!(time.flags & kZDTimeFlag_Valid)) return Kind::kInvalid;
  if (time.flags & kZDTimeFlag_PositiveInfinity) return Kind::kPositiveInfinity;
  if (time.flags & kZDTimeFlag_NegativeInfinity) return Kind::kNegativeInfinity;
  if (time.flags & kZDTimeFlag_Indefinite) return Kind::kIndefinite;
  return time.timescale > 0 ? Kind::kNumeric : Kind::kInvalid;
}

std::strong_ordering Order(const ZDTime& a, const ZDTime& b) {
  // Unless both are numeric, only the order of the kinds counts, and two times of the same kind
  // are equal.
  if (KindOf(a) != Kind::kNumeric || KindOf(b) != Kind::kNumeric) return KindOf(a) <=> KindOf(b);
  if (a.epoch != b.epoch) return a.epoch <=> b.epoch;
  const int64_t secondsOfA = a.value / a.timescale;
  const int64_t secondsOfB = b.value / b.timescale;
  if (secondsOfA != secondsOfB) return secondsOfA <=> secondsOfB;
  // With equal whole seconds, the remainders are compared crosswise. 3/2 and 4/3 both have 1
  // second; 1 * 3 against 1 * 2 makes 3/2 the later.
  return a.value % a.timescale * b.timescale <=> b.value % b.timescale * a.timescale;
}

}  // namespace

ZDTime ZDTimeMake(int64_t value, int32_t timescale) {
  return timescale > 0 ? ZDTime{value, timescale, kZDTimeFlag_Valid, 0} : kZDTimeInvalid;
}

bool ZDTimeIsNumeric(ZDTime time) {
  constexpr uint32_t kKindFlags =
      kZDTimeFlag_Valid | kZDTimeFlag_PositiveInfinity | kZDTimeFlag_NegativeInfinity | kZDTimeFlag_Indefinite;
  // The rounded flag is not in the mask, so a rounded time still counts as numeric.
  return (time.flags & kKindFlags) == kZDTimeFlag_Valid;
}

int32_t ZDTimeCompare(ZDTime a, ZDTime b) {
  const std::strong_ordering order = Order(a, b);
  // Gives 1, 0 or -1.
  return std::is_gt(order) - std::is_lt(order);
}

// A tie returns a. Invalid sorts last, so the minimum prefers any other kind, while the maximum of
// an invalid time and a valid one is invalid.
ZDTime ZDTimeMinimum(ZDTime a, ZDTime b) { return std::is_lt(Order(b, a)) ? b : a; }

ZDTime ZDTimeMaximum(ZDTime a, ZDTime b) { return std::is_gt(Order(b, a)) ? b : a; }

ZDTime ZDTimeConvertScale(ZDTime time, int32_t timescale, ZDTimeRounding rounding) {
  if (timescale < 1 || KindOf(time) == Kind::kInvalid) return kZDTimeInvalid;
  if (KindOf(time) != Kind::kNumeric) return time;

  // Converting 1/2 to timescale 25 gives 25 here, of which 12 is the fraction and 1 is lost. Twice
  // 1 reaches 2, so rounding half away from zero makes it 13, and -1/2 becomes -13. Without that
  // mode the result is cut towards zero.
  const int64_t scaledRemainder = time.value % time.timescale * timescale;
  const int64_t lost = std::abs(scaledRemainder % time.timescale);
  int64_t fraction = scaledRemainder / time.timescale;
  if (rounding == kZDTimeRounding_HalfAwayFromZero && 2 * lost >= time.timescale) fraction += time.value < 0 ? -1 : 1;

  int64_t value = 0;
  if (__builtin_mul_overflow(time.value / time.timescale, timescale, &value) ||
      __builtin_add_overflow(value, fraction, &value)) {
    // A value too large for 64 bits becomes the infinity of its sign.
    return time.value < 0 ? kZDTimeNegativeInfinity : kZDTimePositiveInfinity;
  }
  // A rounded flag from an earlier conversion survives an exact one.
  return {value, timescale, time.flags | (lost != 0 ? kZDTimeFlag_Rounded : 0), time.epoch};
}

BQDictionaryRef ZDTimeCopyAsDictionary(ZDTime time, BQAllocatorRef allocator) {
  return GuardedCreate([&] {
    return MakeDictionary({{"Value"_bq, time.value},
                           {"Timescale"_bq, time.timescale},
                           {"Flags"_bq, time.flags},
                           {"Epoch"_bq, time.epoch}},
                          allocator);
  });
}

ZDTime ZDTimeMakeFromDictionary(BQDictionaryRef dictionary) {
  const auto value = GetNumber<int64_t>(dictionary, "Value"_bq);
  const auto timescale = GetNumber<int32_t>(dictionary, "Timescale"_bq);
  const auto flags = GetNumber<uint32_t>(dictionary, "Flags"_bq);
  const auto epoch = GetNumber<int64_t>(dictionary, "Epoch"_bq);
  // All four entries must be present, under the keys ZDTimeCopyAsDictionary writes. The test is
  // for presence, so an epoch of 0 passes.
  return value && timescale && flags && epoch ? ZDTime{*value, *timescale, *flags, *epoch} : kZDTimeInvalid;
}

BQStringRef ZDTimeCopyDescription(BQAllocatorRef allocator, ZDTime time) {
  return GuardedCreate([&] {
    // Indexed by Kind, so the names must keep the order of the enum. The empty one stands at
    // kNumeric, which is written out as a fraction instead.
    constexpr const char* kNames[] = {"-infinity", "", "indefinite", "+infinity", "invalid"};
    if (KindOf(time) != Kind::kNumeric) return MakeString(kNames[static_cast<int>(KindOf(time))], allocator);
    std::string text = std::to_string(time.value) + "/" + std::to_string(time.timescale);
    if (time.epoch != 0) text += " in epoch " + std::to_string(time.epoch);
    return MakeString(text, allocator);
  });
}
