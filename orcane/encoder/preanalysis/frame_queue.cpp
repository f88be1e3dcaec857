#include "orcane/encoder/preanalysis/frame_queue.h"

#include <algorithm>

namespace orcane {
namespace {

void Retype(OrcAnalysedPicture& picture, OrcFrameType type, int layer, const OrcPrePlan& plan) {
  picture.ApplyCodingType(OrcGopSetCodingType(type, layer, picture.temporalLayers.count));
  plan.SetType(picture.displayOdrIdx, type);
}

}  // namespace

OrcPreFrameQueue::OrcPreFrameQueue(int window, int lookahead, int extra)
    : entries_(window + lookahead + extra),
      released_(window),
      window_(window),
      lookahead_(lookahead),
      indexOfNewestFrameContainer_(lookahead) {}

void OrcPreFrameQueue::OrcPreFrameQueueFree() {
  for (const Entry& entry : entries_) {
    if (entry.picture) entry.picture->inUse = false;
  }
  entries_.clear();
  released_.clear();
  indexOfNewestFrameContainer_ = lookahead_;
}

bool OrcPreFrameQueue::HasPending() const {
  return std::any_of(entries_.begin(), entries_.end(), [](Entry entry) { return entry.picture && !entry.handedOut; });
}

OrcAnalysedPicture* OrcPreFrameQueue::At(int position) const {
  const int index = lookahead_ + position;
  return index >= 0 && index < Capacity() ? entries_[index].picture : nullptr;
}

OrcAnalysedPicture* OrcPreFrameQueue::PendingAt(int position) const {
  OrcAnalysedPicture* const picture = At(position);
  return picture && !entries_[lookahead_ + position].handedOut ? picture : nullptr;
}

bool OrcPreFrameQueue::OrcPreFrameQueuePush(OrcAnalysedPicture* picture) {
  int& newest = indexOfNewestFrameContainer_;
  const bool moves = !picture || newest == 0;
  if (moves) {
    if (entries_.back().picture) entries_.back().picture->inUse = false;
    std::shift_right(entries_.begin(), entries_.end(), 1);
    entries_.front() = {};
    ++newest;
  }
  if (picture) entries_[--newest] = {picture};
  newest = std::min(newest, lookahead_);
  return moves;
}

// How many of the reference frames that the picture waits for are not in the window. None beyond an IDR picture counts.
int OrcPreFrameQueue::MissingReferences(int position) const {
  int missing = At(position)->levelCode;
  while (missing > 0 && --position >= 0) {
    const OrcAnalysedPicture* const later = At(position);
    if (!later || later->gopIdr) break;
    if (later->isReference && !later->isSecondField) --missing;
  }
  return missing;
}

void OrcPreFrameQueue::OrcPreSetCodingTypes(const OrcPrePlan& plan) {
  // Only these cut a pattern short: an I picture that is not IDR may still be referenced across.
  const OrcAnalysedPicture* const current = At(0);
  if (current && !current->forceAnchor && !current->gopIdr) return;

  for (int position = 0; position < window_; ++position) {
    OrcAnalysedPicture* const picture = PendingAt(position);
    if (!picture || picture->levelCode == 0) continue;
    if (const OrcAnalysedPicture* second = position > 0 ? At(position - 1) : nullptr; second && second->isSecondField) {
      if (second->baseLevel) Retype(*picture, second->frameType, second->TemporalLayer(), plan);
    } else if (MissingReferences(position) > 0) {
      // The last picture of a run becomes the anchor of the others.
      const bool anchor = position == 1 && window_ > 2;
      Retype(*picture, anchor ? OrcFrameType::kP : OrcFrameType::kPNonRef, anchor ? 0 : picture->TemporalLayer(), plan);
    }
  }
}

// The pending pictures from this position back are final: the newest anchor settles all before it.
int OrcPreFrameQueue::OrcPreFrameQueueMark() {
  const int oldest = window_ - 1;
  for (int position = 0; position <= oldest; ++position) {
    const OrcAnalysedPicture* const picture = PendingAt(position);
    if (picture && picture->TemporalLayer() == 0) return position;
  }
  // The oldest one cannot stay for an anchor that a plan puts beyond the window.
  OrcAnalysedPicture& leaving = *At(oldest);
  if (MissingReferences(oldest) > 0) Retype(leaving, OrcFrameType::kPNonRef, leaving.TemporalLayer(), {});
  return oldest;
}

std::span<OrcAnalysedPicture* const> OrcPreFrameQueue::OrcPreFrameQueuePop() {
  if (!PendingAt(window_ - 1)) return {};
  size_t count = 0;
  for (int position = window_ - 1, last = OrcPreFrameQueueMark(); position >= last; --position) {
    if (!PendingAt(position)) continue;
    released_[count++] = At(position);
    entries_[lookahead_ + position].handedOut = true;
  }
  return std::span(released_).first(count);
}

}  // namespace orcane
