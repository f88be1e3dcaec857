/*
 * Weighs a picture's correlation with its predecessor against the activity of its scene so far.
 * Detect gathers the evidence, passes it to the decision function that the derived class gave the
 * constructor, and only then moves the state that sets the correlation threshold for the next
 * picture. Pictures must be judged once each and oldest first, because later calls read the state
 * and the sceneChange and activityLevel written by earlier ones.
 */
#include "orcane/encoder/preanalysis/scene_cut.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace orcane {
namespace {

// Indexed by the value of State, so the order of that enum matters. A correlation of 0.4 counts as
// uncorrelated in the permissive state but not in the other two.
constexpr std::array<float, 3> kCutCorrelationByState = {0.2f, 0.25f, 0.45f};
constexpr float kWeakCorrelation = 0.6f;
constexpr float kStrongCorrelation = 0.8f;

constexpr int kActivityLevelShift = 7;
constexpr int kActiveLevel = 4;
constexpr int kBusyActivity = 250;
constexpr int kLeastDeviation = 64;

int ActivityOf(const OrcAnalysedPicture* picture) { return static_cast<int>(picture->preMbStats.avgMbAbsDev_); }

struct SceneActivity {
  int mean = 0;
  int deviation = 0;
};

// Of the earlier pictures back to, and without, the one that started their scene.
SceneActivity ActivityBefore(std::span<OrcAnalysedPicture* const> earlier) {
  const auto cut =
      std::find_if(earlier.begin(), earlier.end(), [](const auto* picture) { return picture->sceneChange; });
  const auto scene = earlier.first(cut - earlier.begin());
  const int count = static_cast<int>(scene.size());
  // With mean and deviation 0, busyBefore comes out false and activityJumped true, whatever the
  // activity of the judged picture.
  if (count == 0) return {};

  int sum = 0;
  for (const OrcAnalysedPicture* picture : scene) sum += ActivityOf(picture);
  const int mean = (sum + count / 2) / count;
  int deviations = 0;
  for (const OrcAnalysedPicture* picture : scene) deviations += std::abs(ActivityOf(picture) - mean);
  // The floor keeps small changes in an even scene from counting as jumps: activities of 300, 310
  // and 290 deviate by 7 on average, are taken as 64, and so a jump needs a difference of 128.
  return {mean, std::max((deviations + count / 2) / count, kLeastDeviation)};
}

}  // namespace

bool OrcSceneCutDetector::Detect(std::span<OrcAnalysedPicture* const> window) {
  OrcAnalysedPicture& picture = *window[0];
  const int activity = ActivityOf(&picture);
  const float correlation = picture.prevCorrelation_;
  const SceneActivity before = ActivityBefore(window.first(std::min(window.size(), kWindowSize)).subspan(1));
  picture.activityLevel = static_cast<uint8_t>(activity >> kActivityLevelShift);
  const float cutCorrelation = kCutCorrelationByState[static_cast<int>(state_)];
  const Evidence evidence = {.state = state_,
                             .correlation = correlation,
                             .uncorrelated = (correlation < cutCorrelation),
                             .active = std::max(picture.activityLevel, window[1]->activityLevel) >= kActiveLevel,
                             .busy = activity > kBusyActivity,
                             .busyBefore = before.mean > kBusyActivity,
                             .activityJumped = std::abs(activity - before.mean) >= 2 * before.deviation};
  picture.sceneChange = isCut_(picture, evidence);

  if (correlation < kWeakCorrelation) {
    state_ = State::kStrict;
  } else {
    // The strict state is left in two steps: the first picture at 0.6 or more makes it wary, and
    // only a further one at 0.8 or more makes it permissive.
    state_ = correlation < kStrongCorrelation || state_ == State::kStrict ? State::kWary : State::kPermissive;
  }
  return picture.sceneChange;
}

bool OrcSceneCutStats::OrcSceneCutStats_Detect(OrcAnalysedPicture&, const Evidence& evidence) {
  if (evidence.uncorrelated && evidence.active) return true;
  return evidence.state == State::kPermissive && evidence.correlation < 0.25f && evidence.busyBefore &&
         evidence.activityJumped;
}

bool OrcSceneCutStatsMb::OrcSceneCutStatsMb_Detect(OrcAnalysedPicture& picture, const Evidence& evidence) {
  OrcMbAnalysisMap& map = picture.mbAnalysisMap;
  // Counted ahead of the early return, so that a well correlated picture gets a fresh count too.
  map.intraMbCount_ = 0;
  for (int i = 0; i < map.mbCount; ++i)
    map.intraMbCount_ += picture.preMbStats.mbAbsDev_[i] < map.summaries[i].costs[0].sad;
  if (!evidence.uncorrelated) return false;

  // By how much inter prediction is worse than the picture's own block means.
  const int interExcess = map.motionMean - ActivityOf(&picture);
  const bool mostlyIntra = map.intraMbCount_ * 100 > map.mbCount * 85u;
  if (evidence.active) return interExcess > 1500 || (interExcess > 500 && mostlyIntra);

  const bool busy = evidence.state == State::kPermissive ? evidence.busy || evidence.busyBefore
                                                         : evidence.busy && evidence.busyBefore;
  return busy && (evidence.activityJumped || interExcess > 750);
}

}  // namespace orcane
