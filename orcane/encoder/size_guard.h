// The guard of the low-delay mode. It keeps the picture QP under a ceiling and, when pictures keep pushing against
// that, pays for the quality with frames: at decimation level n it drops n of every 8.

#pragma once

#include <cstdint>
#include <vector>

namespace orcane {

class OrcEncSizeGuard {
 public:
  // The level falls when the mean QP of the last `windowLength` pictures is low.
  explicit OrcEncSizeGuard(int windowLength);

  // Counts an input frame and tells whether it is to be dropped.
  bool DropsNextFrame();

  // The rate that is left of `frameRate` after the drops.
  float CodedFrameRate(float frameRate) const;

  // The QP at which to code a picture for which rate control proposes `qp`.
  int GuardQp(int qp, uint32_t frameNumber, float frameRate, bool allSlicesSkipped);

  // The QP at which to code a picture again that came out too large and now asks for `qp`.
  int GuardRetryQp(int qp);

  int Ceiling() const { return ceiling_; }
  int Level() const { return level_; }

 private:
  static constexpr int kCycle = 8;
  static constexpr int kMaxLevel = kCycle - 1;
  static constexpr int kCeiling = 36;
  static constexpr int kLowerCeiling = 30;

  int PushToWindow(int qp);
  bool StaysAtLevel(int distance);
  int CapQp(int qp, float frameRate);
  void SetLevel(int level);

  std::vector<int> window_;  // Newest first.
  int level_ = 0;
  int picturesInState_ = 0;
  uint32_t framesAtLevel_ = 0;
  int ceiling_ = kCeiling;
  int lowerCeiling_ = kLowerCeiling;
};

}  // namespace orcane
