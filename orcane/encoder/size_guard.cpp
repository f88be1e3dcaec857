#include "orcane/encoder/size_guard.h"

#include <algorithm>
#include <numeric>

namespace orcane {
namespace {

constexpr int kSkippedPictureMinQp = 22;
constexpr int kHighestCeiling = 43;
constexpr int kRaisedCeilingGap = 5;
constexpr uint32_t kStartUpFrames = 3;
constexpr float kComfortableFrameRate = 14.0f;
constexpr float kLowestFrameRate = 8.0f;

}  // namespace

OrcEncSizeGuard::OrcEncSizeGuard(int windowLength) : window_(std::max(windowLength, 1)) {}

bool OrcEncSizeGuard::DropsNextFrame() {
  // The level from which on each position of the cycle is dropped: the drops stay evenly spread.
  static constexpr int kDroppedFromLevel[kCycle] = {1, 5, 3, 7, 2, 6, 4, 8};
  return level_ >= kDroppedFromLevel[framesAtLevel_++ % kCycle];
}

float OrcEncSizeGuard::CodedFrameRate(float frameRate) const { return (kCycle - level_) * frameRate / kCycle; }

int OrcEncSizeGuard::GuardQp(int qp, uint32_t frameNumber, float frameRate, bool allSlicesSkipped) {
  if (frameRate > kComfortableFrameRate) {
    ceiling_ = std::max(ceiling_ - 1, kCeiling);
    lowerCeiling_ = std::max(lowerCeiling_ - 1, kLowerCeiling);
  }
  const int meanQp = PushToWindow(qp);
  if (frameNumber < kStartUpFrames) {
    qp = std::min(qp, ceiling_);
  } else if (qp > ceiling_) {
    qp = CapQp(qp, frameRate);
  } else if (!StaysAtLevel(lowerCeiling_ - qp) && meanQp < lowerCeiling_) {
    SetLevel(level_ - 1);
  }
  return allSlicesSkipped ? std::max(qp, kSkippedPictureMinQp) : qp;
}

int OrcEncSizeGuard::GuardRetryQp(int qp) {
  if (qp <= ceiling_) return qp;
  if (framesAtLevel_ != 0) SetLevel(level_ + 2);
  return ceiling_;
}

// Returns the new mean.
int OrcEncSizeGuard::PushToWindow(int qp) {
  std::shift_right(window_.begin(), window_.end(), 1);
  window_.front() = qp;
  return std::accumulate(window_.begin(), window_.end(), 0) / static_cast<int>(window_.size());
}

// A level lasts for a whole cycle while the QP is near its limit, and for two pictures when it is `distance` beyond.
bool OrcEncSizeGuard::StaysAtLevel(int distance) {
  if (picturesInState_ >= kCycle - level_ || (distance > 2 && picturesInState_ >= 2)) return false;
  ++picturesInState_;
  return true;
}

int OrcEncSizeGuard::CapQp(int qp, float frameRate) {
  const int cappedQp = level_ == kMaxLevel && picturesInState_ >= kCycle ? qp : ceiling_;
  if (StaysAtLevel(qp - ceiling_)) return cappedQp;

  const int nextLevel = std::min(level_ + 1, kMaxLevel);
  if ((kCycle - nextLevel) * frameRate / (kCycle - level_) >= kLowestFrameRate) {
    SetLevel(nextLevel);
    return cappedQp;
  }

  // Too few frames would be left, so the quality gives way.
  ceiling_ = std::min(qp, kHighestCeiling);
  lowerCeiling_ = ceiling_ - kRaisedCeilingGap;
  if (qp >= kHighestCeiling) {
    SetLevel(nextLevel);
  } else {
    const float keptFrames = std::min<float>(kLowestFrameRate * (kCycle - level_) / frameRate, kCycle);
    SetLevel(std::max(kCycle - static_cast<int>(keptFrames), level_));
  }
  return ceiling_;
}

void OrcEncSizeGuard::SetLevel(int level) {
  level = std::clamp(level, 0, kMaxLevel);
  if (level == level_) return;
  level_ = level;
  picturesInState_ = 0;
  framesAtLevel_ = 0;
}

}  // namespace orcane
