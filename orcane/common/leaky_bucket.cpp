/*
 * Tracks the time a real-time decoder has in hand as a running level, and trims the budgets of
 * pictures that would drive it into debt. An update first replays recorded pictures the pass left
 * out, then commits the new picture or merely computes its level. A budget request uses the
 * uncommitted form, so the picture itself counts only once the caller commits it. Levels recorded
 * in one pass let the next make up what was short at the end of the stream.
 */
#include "orcane/common/leaky_bucket.h"

#include <algorithm>

#include "orcane/common/slice_header.h"

namespace orcane {
namespace {

// An intra picture may overspend only this many pictures after the last one, and more freely after the second figure.
constexpr uint32_t kMinIntraDistance = 5;
constexpr uint32_t kLongIntraDistance = 30;

constexpr int kRatioShift = 23;
constexpr int64_t Ratio(double value) { return static_cast<int64_t>(value * (1 << kRatioShift) + 0.5); }

int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// True for the first length - 1 pictures of a pass. A length of 0 would wrap, so callers test
// IsActive() first.
bool IsFilling(const OrcLeakyBucket& bucket) { return bucket.pictureCount < bucket.length - 1; }

int64_t HalfWindow(const OrcLeakyBucket& bucket, int32_t allowance) {
  return int64_t{allowance >> 1} * (bucket.length - 1);
}

// While filling, a picture brings its allowance twice: with an allowance of 40000, overhead 2000
// and cost 30000 the level rises by 48000, later by 8000. The filling and first-picture paths skip
// the cap because GrowCapacity runs only afterwards.
int32_t LevelAfter(const OrcLeakyBucket& bucket, const OrcBucketPicture& picture) {
  const int64_t gain = int64_t{picture.allowance} - bucket.overhead - picture.cost;
  if (IsFilling(bucket) && !bucket.constantMode) return Saturate(bucket.level + gain + picture.allowance);
  if (bucket.pictureCount == 0) return Saturate(HalfWindow(bucket, picture.allowance) + gain);
  return std::min(Saturate(bucket.level + gain), bucket.capacity);
}

// With equal allowances both modes end at length - 1 of them, 3 * 40000 = 120000 for a length of
// 4. Seeding averageCost spares it a slow climb from zero.
void GrowCapacity(OrcLeakyBucket& bucket, const OrcBucketPicture& picture) {
  if (!bucket.constantMode) {
    bucket.capacity = Saturate(int64_t{bucket.capacity} + picture.allowance);
    if (bucket.averageCost <= 0) bucket.averageCost = Saturate(picture.cost);
  } else if (bucket.pictureCount == 0) {
    bucket.capacity = Saturate(int64_t{picture.allowance} * (bucket.length - 1));
    bucket.averageCost = Saturate(picture.cost);
  }
}

void TrackMinimum(OrcLeakyBucket& bucket, const OrcBucketPicture& picture) {
  if (!bucket.deficitSet && bucket.level >= bucket.capacity) {
    bucket.minStart = bucket.minIndex = picture.index;
    bucket.minLevel = bucket.capacity;
  } else if (!bucket.deficitSet && bucket.level < bucket.minLevel) {
    bucket.minIndex = picture.index;
    bucket.minLevel = bucket.level;
  }
  // nextIndex is not yet raised for this picture, so this matches the last picture of an earlier
  // pass, not one fed for the first time.
  if (picture.index + 1 == bucket.nextIndex && bucket.level < HalfWindow(bucket, picture.allowance)) {
    bucket.underflow = bucket.underflowNow = true;
  }
}

// The order matters: the level, the filling test and lastIntraCount use the count before this
// picture, and TrackMinimum needs the capacity already grown.
void Commit(OrcLeakyBucket& bucket, const OrcBucketPicture& picture) {
  bucket.level = LevelAfter(bucket, picture);
  if (IsIntraSliceType(picture.kind)) bucket.lastIntraCount = bucket.pictureCount;
  if (IsFilling(bucket)) GrowCapacity(bucket, picture);
  if (bucket.trackMinimum) TrackMinimum(bucket, picture);
  ++bucket.pictureCount;
  bucket.averageCost = Saturate((31 * int64_t{bucket.averageCost} + picture.cost) >> 5);
  if (bucket.level < -bucket.threshold) bucket.underflow = bucket.underflowNow = true;

  if (bucket.entries.empty()) return;
  bucket.nextIndex = std::max(bucket.nextIndex, picture.index + 1);
  // During a replay this overwrites the entry with the level of this pass and moves replayIndex
  // on, which ends the loop in ReplayUpTo.
  if (picture.index == bucket.replayIndex && picture.index < bucket.entries.size()) {
    bucket.entries[bucket.replayIndex++] = {picture, bucket.level};
  }
}

void ReplayUpTo(OrcLeakyBucket& bucket, uint32_t index) {
  while (bucket.replayIndex < index) {
    OrcBucketPicture recorded = bucket.entries[bucket.replayIndex].picture;
    recorded.index = bucket.replayIndex;
    Commit(bucket, recorded);
  }
}

// What the budget is steered by.
struct Steering {
  int64_t level;   // after the picture, were it to spend all it wants
  int64_t target;  // the cost that leaves the level as it is
  int64_t scale;   // the debt that can be borne
  int64_t limit;   // the level above which nothing is cut
};

int64_t ScaleIntra(int64_t budget, const Steering& steering, uint32_t sinceIntra) {
  if (steering.level >= 0) return budget;
  const int64_t debt = std::max(steering.level * Ratio(1) / std::max<int64_t>(steering.scale, 1), -Ratio(4));
  // A level of -50000 with a scale of 100000 is a debt of -0.5 and a change of -0.15, leaving 85%
  // of the budget. Debts below about -3.3 give a negative result, which the caller turns into 0.
  int64_t change = Ratio(0.3) * debt >> kRatioShift;
  if (sinceIntra > kLongIntraDistance) {
    // The two lines meet at a debt of -0.8, where both give -0.12; beyond it the cut grows six
    // times as fast.
    change = debt > -Ratio(0.8) ? Ratio(0.15) * debt >> kRatioShift : (Ratio(0.9) * debt >> kRatioShift) + Ratio(0.6);
  }
  return budget * (Ratio(1) + change) >> kRatioShift;
}

int64_t ScaleInter(int64_t budget, const Steering& steering, int32_t averageCost) {
  const bool overTarget = budget > steering.target;
  int64_t result = steering.target;
  if (steering.level >= 1 || steering.level > -(steering.scale >> 1)) {
    // For target 38000, budget 56000, level -20000 and scale 100000, wanted is 49000 and the
    // ceiling 5000 + 38000 = 43000; an average above the target then trims that to 40312.
    const int64_t wanted = steering.level <= 0 && overTarget ? budget * 7 / 8 : budget;
    result = std::min(wanted, ((steering.level + steering.scale) >> 4) + steering.target);
  }
  return overTarget && averageCost > steering.target ? result * 15 >> 4 : result;
}

// What a picture that would like to spend `budget` may spend, given how far the level stands from the limit.
uint32_t OrcLeakyBucketScale(uint32_t budget, const Steering& steering, uint32_t sinceIntra, bool intraLike,
                             int32_t averageCost) {
  if (steering.level >= steering.limit) return budget;
  const int64_t scaled =
      intraLike ? ScaleIntra(budget, steering, sinceIntra) : ScaleInter(budget, steering, averageCost);
  return std::max(Saturate(scaled), 0);
}

// Spreads what the last pass lacked at the end of the stream over the pictures since the bucket was last full.
void SteerTowardsEnd(OrcLeakyBucket& bucket, const OrcBucketPicture& picture, Steering& steering) {
  const int64_t halfWindow = HalfWindow(bucket, picture.allowance);
  const int32_t lastLevel = bucket.entries[bucket.nextIndex - 1].level;
  // No budget is steered while the window fills, so this is the first index to get here in a pass
  // without gaps. The last entry still holds its level from the earlier pass.
  if (picture.index == bucket.length - 1 && lastLevel < halfWindow) {
    bucket.deficitSet = true;
    bucket.deficit = Saturate(halfWindow - lastLevel);
    bucket.deficitAt = bucket.nextIndex - 1;
  }
  if (!bucket.deficitSet || picture.index < bucket.minStart) return;
  // Time already gained on the earlier pass is taken off: 50000 - 60000 + 30000 leaves 20000, or
  // 2000 each over 10 remaining pictures. The caller ensures index < nextIndex, so the divisor is
  // not zero.
  const int64_t lacking = bucket.entries[picture.index].level - steering.level + bucket.deficit;
  const int64_t share = lacking / (bucket.nextIndex - picture.index);
  if (share > 0 && steering.target > share) steering.target -= share;
  steering.limit = halfWindow;
  steering.scale -= bucket.deficit;
}

}  // namespace

void OrcLeakyBucketReset(OrcLeakyBucket& bucket) { bucket = {}; }

void OrcLeakyBucketInit(OrcLeakyBucket& bucket, uint32_t length) {
  OrcLeakyBucketReset(bucket);
  bucket.length = length;
}

OrcStatus OrcLeakyBucketCreate(OrcLeakyBucket& bucket, uint32_t length, size_t entryCapacity) {
  OrcLeakyBucketInit(bucket, length);
  return bucket.entries.AllocateCleared(entryCapacity);
}

int32_t OrcLeakyBucketUpdate(OrcLeakyBucket& bucket, const OrcBucketPicture& picture, bool commit) {
  bucket.underflowNow = false;
  if (!bucket.IsActive()) return bucket.capacity;
  if (picture.index < bucket.entries.size()) {
    // Even a query without commit replays, since the level must stand just before this picture.
    // Replayed pictures may set underflowNow, hence the second clearing.
    ReplayUpTo(bucket, picture.index);
    bucket.underflowNow = false;
    if (bucket.replayIndex > picture.index) return bucket.capacity;
  }
  if (!commit) return LevelAfter(bucket, picture);
  Commit(bucket, picture);
  return bucket.level;
}

uint32_t OrcLeakyBucketBudget(OrcLeakyBucket& bucket, const OrcBucketPicture& picture) {
  if (!bucket.IsActive() || !bucket.enabled || IsFilling(bucket)) return picture.cost;
  const uint32_t sinceIntra = bucket.pictureCount - bucket.lastIntraCount;
  Steering steering{.level = OrcLeakyBucketUpdate(bucket, picture, false),
                    .target = int64_t{picture.allowance} - bucket.overhead,
                    .scale = bucket.threshold,
                    .limit = picture.allowance};
  const bool seenBefore =
      bucket.trackMinimum && picture.index < bucket.nextIndex && bucket.nextIndex <= bucket.entries.size();
  if (seenBefore) SteerTowardsEnd(bucket, picture, steering);

  OrcBucketPicture allowed = picture;
  const bool intraLike = IsIntraSliceType(picture.kind) && sinceIntra > kMinIntraDistance;
  allowed.cost = OrcLeakyBucketScale(picture.cost, steering, sinceIntra, intraLike, bucket.averageCost);
  if (seenBefore && picture.index + 1 == bucket.nextIndex) {
    // The last picture makes up whatever is still missing from half a window.
    const int64_t missing = HalfWindow(bucket, picture.allowance) - OrcLeakyBucketUpdate(bucket, allowed, false);
    // Each microsecond off the cost raises the level by one: with 15000 missing, 38000 becomes
    // 23000.
    if (missing > 0 && allowed.cost > missing) allowed.cost -= static_cast<uint32_t>(missing);
  }
  return allowed.cost;
}

}  // namespace orcane
