// Whether a picture starts a new scene, judged by its correlation with the picture before it and by how its activity
// compares with that of the last few.
#pragma once

#include <span>

#include "orcane/encoder/preanalysis/analysed_picture.h"

namespace orcane {

class OrcSceneCutDetector {
 public:
  // The detectors look no further back than this, the judged picture included.
  static constexpr size_t kWindowSize = 5;

  virtual ~OrcSceneCutDetector() = default;

  // `window` is the picture to judge and then at least one before it, newest first. Sets its sceneChange, which is also
  // the result, and its activityLevel.
  bool Detect(std::span<OrcAnalysedPicture* const> window);

 protected:
  // After weakly correlated pictures it takes a still lower correlation to make a cut.
  enum class State { kStrict, kWary, kPermissive };

  struct Evidence {
    State state;
    float correlation;
    bool uncorrelated;    // By the threshold of the state.
    bool active;          // This picture or the one before has much detail.
    bool busy;            // This picture has some,
    bool busyBefore;      // and the last ones of the scene had.
    bool activityJumped;  // By twice its usual deviation.
  };
  using Decision = bool (*)(OrcAnalysedPicture& picture, const Evidence& evidence);

  explicit OrcSceneCutDetector(Decision isCut) : isCut_(isCut) {}

 private:
  Decision isCut_;
  State state_ = State::kPermissive;
};

// From the spatial statistics alone.
class OrcSceneCutStats final : public OrcSceneCutDetector {
 public:
  OrcSceneCutStats() : OrcSceneCutDetector(&OrcSceneCutStats_Detect) {}

 private:
  static bool OrcSceneCutStats_Detect(OrcAnalysedPicture& picture, const Evidence& evidence);
};

// Also asks that the look-ahead's motion fails to explain the picture. Sets intraMbCount_ of its analysis map.
class OrcSceneCutStatsMb final : public OrcSceneCutDetector {
 public:
  OrcSceneCutStatsMb() : OrcSceneCutDetector(&OrcSceneCutStatsMb_Detect) {}

 private:
  static bool OrcSceneCutStatsMb_Detect(OrcAnalysedPicture& picture, const Evidence& evidence);
};

}  // namespace orcane
