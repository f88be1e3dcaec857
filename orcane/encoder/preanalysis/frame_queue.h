// The analysed pictures around the one being decided. Position 0 is the current picture. Those at negative positions
// are newer, the look-ahead. The reordering window starts at the current picture and reaches back to the oldest one
// whose type may still change; older pictures stay a while longer as history.
#pragma once

#include <span>
#include <vector>

#include "orcane/encoder/preanalysis/analysed_picture.h"
#include "orcane/encoder/preanalysis/pre_plan.h"

namespace orcane {

class OrcPreFrameQueue {
 public:
  // May throw std::bad_alloc.
  OrcPreFrameQueue(int window, int lookahead, int extra);
  OrcPreFrameQueue(const OrcPreFrameQueue&) = delete;
  ~OrcPreFrameQueue() { OrcPreFrameQueueFree(); }

  int Capacity() const { return static_cast<int>(entries_.size()); }
  int NewestPosition() const { return indexOfNewestFrameContainer_ - lookahead_; }
  bool HasPending() const;

  // Null for an empty position, and for one outside the queue.
  OrcAnalysedPicture* At(int position) const;

  // The same, but also null once the picture has been handed out.
  OrcAnalysedPicture* PendingAt(int position) const;

  // The look-ahead fills first, and then each push moves all pictures on. A null picture moves them on in any case.
  // True when they have moved.
  bool OrcPreFrameQueuePush(OrcAnalysedPicture* picture);

  // Turns B pictures into P pictures where the references that they wait for are not going to come.
  void OrcPreSetCodingTypes(const OrcPrePlan& plan);

  // Hands out the pictures whose types are final, oldest first. The span is valid until the next call.
  std::span<OrcAnalysedPicture* const> OrcPreFrameQueuePop();

  // Gives every picture that it holds back to their pool and frees the entries. Leaves the queue without positions.
  void OrcPreFrameQueueFree();

 private:
  struct Entry {
    OrcAnalysedPicture* picture = nullptr;
    bool handedOut = false;
  };

  int MissingReferences(int position) const;
  int OrcPreFrameQueueMark();

  std::vector<Entry> entries_;  // Newest first; the current position has the index lookahead_.
  std::vector<OrcAnalysedPicture*> released_;
  int window_;
  int lookahead_;
  int indexOfNewestFrameContainer_;
};

}  // namespace orcane
