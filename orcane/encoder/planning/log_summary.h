// The figures that planning draws from the log of a pass.
#pragma once

#include <cstdint>

#include "orcane/encoder/ratecontrol/rate_model.h"

namespace orcane {

// Sets the averages of QP, skipped macroblocks and frame rate; and, the first time, the statistics of the measures.
void OrcRcModelSummarize(OrcRcModel& log);

// The average QPs of the last pass and of the one before, and the bits of the latter. 0 beyond the capacity.
double OrcRcModelAvgQp(const OrcRcModel& log, OrcRcUnitRange range);
double OrcRcModelAvgPrevPassQp(const OrcRcModel& log, OrcRcUnitRange range);
double OrcRcModelSumBudget(const OrcRcModel& log, OrcRcUnitRange range);

// The bit rate times 1024, without `extraBits`. A single frame lasts `durationMs`, but no more than half a second.
double OrcRcModelRateX1024(const OrcRcModel& log, int64_t durationMs, uint64_t extraBits);

// By how many thousandths of a percent the pass exceeds a bit rate, or its reference frames a total. 0 without a goal.
int64_t OrcRcModelRateDeviation(const OrcRcModel& log, uint32_t bitRate, int64_t durationMs, uint64_t extraBits);
int64_t OrcRcModelBitsDeviation(const OrcRcModel& log, int64_t bitsTarget);

// Gives each of the first `frames` frames the level of noise that suits the PSNR of its scene.
void OrcRcModelBuildLevels(OrcRcModel& log, uint32_t frames);

}  // namespace orcane
