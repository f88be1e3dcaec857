// The frame types of a whole run, decided with knowledge of all its frames. A frame's scene score is the percentage of
// its macroblocks that were better off as intra ones.
#pragma once

#include "orcane/encoder/lookahead.h"

namespace orcane {

// Lays out all types anew: key frames at the scene cuts and evenly between them, and the runs of B frames.
void OrcEncPlanRedoFrameTypes(OrcEncLookahead& lookahead);

// Measures each frame again within its scene, and lowers the measures, and so the QPs, of those that others lean on.
// This also settles the key frames' types, and may move an I frame onto a complex P frame shortly before it.
void OrcEncPlanRedoMotion(OrcEncLookahead& lookahead, const OrcEncoderSettings& settings);

// Makes I frames of the scene cuts that are still predicted.
void OrcEncPlanSceneCutTypes(OrcRcModel& log);

// Makes P frames of the intra frames inside the underflows.
void OrcEncPlanIntervalsToP(OrcEncLookahead& lookahead);

}  // namespace orcane
