// What an encoder of several passes keeps from one pass to the next: the log of the frames, the plan that is made from
// it, and the models that the plan must satisfy.

#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "orcane/common/leaky_bucket.h"
#include "orcane/common/levels.h"
#include "orcane/encoder/frame_plan.h"
#include "orcane/encoder/output_record.h"
#include "orcane/encoder/planning/underflow_scan.h"
#include "orcane/encoder/preanalysis/pre_plan.h"
#include "orcane/encoder/ratecontrol/cpb_model.h"
#include "orcane/encoder/ratecontrol/rate_model.h"
#include "orcane/encoder/settings.h"
#include "orcane/encoder/user_data.h"

namespace orcane {

inline constexpr OrcStatus OrcErrPlanFile = -1;  // The settings name a file for the plan, which is kept in memory.

// The B frames that a planned pass has room for when the analysis chooses the runs.
inline constexpr uint8_t kOrcAnalysedRunOfBFrames = 4;

// The settings from which the first pass chose the frame types.
struct OrcEncPlanStructureSettings {
  uint8_t bPyramidDepth = 0;
  uint8_t pInsteadOfB = 0;
  uint8_t bFrames = 0;
  uint32_t keyInterval = 0;
  uint32_t iPeriod = 0;
  OrcPlanStructure planStructure = OrcPlanStructure::kAsAnalysed;
  bool planComplexAnchors = false;
  bool fieldCoding = false;
};

// Where the planning stands, beyond the search for the QP.
struct OrcEncPlanProgress {
  bool outOfQps = false;     // Every whole QP that could do has been tried.
  bool stop = false;         // The search ends with the next pass that has no underflow.
  uint32_t repairCount = 0;  // 1 once the repair of underflows has begun, and one more for each plan of it.
  int64_t bitsTarget = 0;    // For the reference frames; 0: the goal is the bit rate.

  bool Repairing() const { return repairCount != 0; }
};

struct OrcEncLookahead {
  uint32_t frameCapacity = 0;
  OrcPassState passState = OrcPassState::kMeasuring;
  OrcRcModel rateLog;
  OrcEncFramePlan plan;
  OrcEncPlanProgress progress;
  OrcRcCpbRangeList underflows;  // Of the last pass.
  OrcEncUserDataTable userData;

  std::unique_ptr<OrcRcCpbModel> buffer;   // Null when the settings ask for no buffer,
  std::unique_ptr<OrcLeakyBucket> bucket;  // and for no control of the decoding cost.
  bool decodeCostPassPlanned = false;

  bool planTargetSet = false;
  bool bufferCheckOn = false;      // There is both a plan target and a buffer.
  bool intraOverrunCheck = false;  // An intra picture that overruns counts as an underflow.
  bool analysesGops = false;
  bool scheduleState = false;  // A series of quick passes is under way.
  bool refine = false;         // That series has just ended, and the search for the QP widens.
  bool applicationFlag = false;
  int32_t frameCursor = -1;  // The search for the next frame to code begins after it.

  // The passes that are expected to remain: measuring, quick and full ones.
  std::array<uint32_t, 3> passBudgets{};

  OrcEncPlanStructureSettings structure;
};

inline bool OrcEncLookaheadWanted(const OrcEncoderSettings& settings) { return settings.passCount > 0; }

// For `frameCapacity` pictures. OrcErrParam without any, when the settings' four QPs differ, or when
// the settings allow no planned pass.
[[nodiscard]] OrcStatus OrcEncLookaheadCreate(uint32_t frameCapacity, const OrcEncoderSettings& settings,
                                              std::unique_ptr<OrcEncLookahead>& lookahead);

// Empties the logs for a pass of that kind. The plan stays.
void OrcEncLookaheadReset(OrcEncLookahead& lookahead, OrcPassState pass);

// Whether the pre-analysis records its decisions (the measuring pass), follows them, or has no plan (null).
OrcPlanState OrcEncLookaheadIsOff(const OrcEncLookahead* lookahead);

// The same, with the log that it records into or follows.
OrcPrePlan OrcEncLookaheadPrePlan(OrcEncLookahead* lookahead);

// Makes the settings those of a pass that follows the plan.
void OrcEncLookaheadApplySettings(const OrcEncLookahead& lookahead, OrcEncoderSettings& settings);

// The lowest level through whose buffer the logged frames pass, or the highest there is.
const OrcLevelLimits& OrcEncLookaheadFitLevel(const OrcEncLookahead& lookahead, double frameRate);

// The frame that the log has at decode index `position`, as the plan would have it coded.
OrcEncOutputRecord OrcEncLookaheadPlannedFrame(OrcEncLookahead& lookahead, uint32_t position);

void OrcEncLookaheadLogFrame(OrcEncLookahead& lookahead, const OrcEncOutputRecord& record);

}  // namespace orcane
