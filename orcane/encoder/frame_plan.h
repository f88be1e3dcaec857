// What the passes after the first are told about each frame.

#pragma once

#include <cstdint>

#include "orcane/os/memory.h"

namespace orcane {

// The kinds of pass.
enum class OrcPassState : int8_t {
  kNone = 0,
  kMeasuring = 1,    // The first, with cheap tools and the settings' rate control.
  kRecode = 2,       // Every frame, with a new plan.
  kRepair = 10,      // The frames around buffer underflows, with raised QPs.
  kClosing = 11,     // The same frames a last time, each checked against the buffer.
  kRecheck = 12,     // The caller's own pass in which pictures may be coded again.
  kDecodeCost = 20,  // The groups that cost too much to decode.
  kFinished = 127,
};

struct OrcEncPlanEntry {
  int8_t qp = 0;         // As planned; after a pass, as used.
  bool revisit = false;  // The frame is checked against the buffer model and coded again if need be.
  bool hold = false;     // The decode-cost bucket underflowed at the frame.
  bool skip = false;     // An earlier pass's coding of the frame stands.
};

struct OrcEncFramePlan {
  // Null for a frame that has none.
  OrcEncPlanEntry* Entry(uint32_t frameNumber) {
    return frameNumber < entryCount && frameNumber < entries.size() ? &entries[frameNumber] : nullptr;
  }

  bool Skips(uint32_t frameNumber) { return Entry(frameNumber) && Entry(frameNumber)->skip; }

  uint32_t entryCount = 0;
  uint16_t target = 0;  // The motion measure at which a frame takes the default QP.
  int8_t defaultQp = 0;
  bool scheduleChecks = false;
  uint32_t planMode = 0;
  OrcBuffer<OrcEncPlanEntry> entries;  // By frame number; empty during the first pass.
};

}  // namespace orcane
