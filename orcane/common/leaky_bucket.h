// A model of a decoder that must keep up in real time: each picture brings an allowance of time, its frame period,
// and spends its decoding cost. The level is the time in hand. All times are in microseconds.

#pragma once

#include <cstdint>

#include "orcane/os/memory.h"

namespace orcane {

// One picture as the model sees it.
struct OrcBucketPicture {
  uint32_t cost = 0;
  int32_t allowance = 0;
  // The encoder gives the slice_type, of which I and SI count as intra. The decoder gives 1 for an IDR picture and
  // 0 otherwise, since only the encoder's budgets ask when the last intra picture was.
  int kind = 0;
  uint32_t index = 0;  // in the stream
};

struct OrcBucketEntry {
  OrcBucketPicture picture;
  int32_t level = 0;  // after the picture
};

// What a new pass over the stream starts afresh.
struct OrcBucketRun {
  uint32_t pictureCount = 0;
  int32_t level = 0;
  int32_t capacity = 0;
  int32_t averageCost = 0;
  uint32_t lastIntraCount = 0;  // pictureCount at the last intra picture
  uint32_t replayIndex = 0;     // the next entry to record or replay
  bool underflow = false;       // at some picture of this pass
  bool underflowNow = false;    // at the picture last asked about
};

// A value-initialised bucket is a reset one.
struct OrcLeakyBucket : OrcBucketRun {
  uint32_t length = 4;         // of the window, in pictures; the model is off below 2
  int32_t threshold = 100000;  // the debt that counts as underflow
  int32_t overhead = 2000;     // added to the cost of every picture
  bool enabled = false;        // OrcLeakyBucketBudget may lower budgets
  bool constantMode = false;   // start half full, instead of filling up over the first window

  // The pictures of earlier passes, so that a later pass may leave some out.
  OrcBuffer<OrcBucketEntry> entries;
  uint32_t nextIndex = 0;  // one past the highest index fed

  // Where the level was lowest since it was last full, and how far the stream ends below half a window.
  bool trackMinimum = false;
  uint32_t minStart = 0;
  uint32_t minIndex = 0;
  int32_t minLevel = 0;
  bool deficitSet = false;
  uint32_t deficitAt = 0;
  int32_t deficit = 0;

  bool IsActive() const { return length >= 2; }
};

// Forgets every picture and returns to the defaults above: a window of 4 pictures, and no record of them.
void OrcLeakyBucketReset(OrcLeakyBucket& bucket);

// A reset bucket with a window of `length` pictures.
void OrcLeakyBucketInit(OrcLeakyBucket& bucket, uint32_t length);

// As Init, with room to record `entryCapacity` pictures.
[[nodiscard]] OrcStatus OrcLeakyBucketCreate(OrcLeakyBucket& bucket, uint32_t length, size_t entryCapacity);

inline void OrcLeakyBucketRestart(OrcLeakyBucket& bucket) { static_cast<OrcBucketRun&>(bucket) = {}; }

// The level after the picture, which enters the model only with `commit`. The capacity when the model is off or has
// already passed that index.
int32_t OrcLeakyBucketUpdate(OrcLeakyBucket& bucket, const OrcBucketPicture& picture, bool commit);

inline int32_t OrcLeakyBucketAdd(OrcLeakyBucket& bucket, const OrcBucketPicture& picture) {
  return OrcLeakyBucketUpdate(bucket, picture, true);
}

// What the picture, which would like to spend its `cost`, may spend.
uint32_t OrcLeakyBucketBudget(OrcLeakyBucket& bucket, const OrcBucketPicture& picture);

}  // namespace orcane
