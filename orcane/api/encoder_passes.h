// Coding the same frames several times, so that the rate can be planned over all of them (passCount above 0).
//
// Each pass: OrcApiReconfigure for its kind, then all the frames and a drain, then OrcApiPlanRateControl for the kind
// of the next; the first is kMeasuring. A pass may leave frames out (OrcEncodeResult::planStep), whose coding from an
// earlier pass the caller keeps, for example as user data. The parameter sets are final once the passes are.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "orcane/api/encoder.h"
#include "orcane/encoder/frame_plan.h"
#include "orcane/encoder/lookahead.h"
#include "orcane/encoder/user_data.h"

namespace orcane {

// The handle's own settings. Changes take effect at the next reconfiguration.
OrcEncoderSettings& OrcApiEncoderSettings(OrcEncoder& encoder);

// Derives profile and level anew and, unless `pass` is kNone, starts the stream again with the settings that such a
// pass takes. Pictures that are still pending are lost, and the parameter sets may change. After a failure the handle
// codes nothing until it is reconfigured. OrcErrState: a decode-cost pass without a bucket.
[[nodiscard]] OrcStatus OrcApiReconfigure(OrcEncoder& encoder, OrcPassState pass) noexcept;

// Judges the pass that has been coded, and plans the `next`; kFinished when the frames stand as they are, which is at
// once for an encoder of one pass. Pictures that are still pending are lost.
[[nodiscard]] OrcStatus OrcApiPlanRateControl(OrcEncoder& encoder, OrcPassState& next) noexcept;

// Ends the planning: the state becomes kFinished. OrcErrBadData for an encoder of one pass.
OrcStatus OrcApiLookaheadReset(OrcEncoder& encoder);

// A flag that is the caller's to use. An encoder of one pass has none.
std::optional<bool> OrcApiLookaheadFlag(const OrcEncoder& encoder);
void OrcApiSetLookaheadFlag(OrcEncoder& encoder, bool flag);

// The first frame that this pass codes rather than skips.
uint32_t OrcApiNextDecodableFrame(OrcEncoder& encoder);

// The plan's entry of a frame: whether an earlier pass's coding stands (A, false beyond the plan), and its QP (B, the
// plan's default beyond it).
bool OrcApiFrameRecordA(OrcEncFramePlan& plan, uint32_t frameNumber);
int8_t OrcApiFrameRecordB(OrcEncFramePlan& plan, uint32_t frameNumber);

// Ticks of the 90 kHz clock that a frame lasts at `frameRate`, or the buffer's own duration when that is not above 0.
uint32_t OrcApiFrameRecordC(const OrcRcCpbModel& buffer, double frameRate);

// Gives the buffer a rate and a size in bits; its size in ticks is -1 at a rate of 0.
void OrcApiFrameRecordD(OrcRcCpbModel& buffer, uint32_t bitRate, uint32_t sizeBits);

// Log a frame's luma PSNR (the value) and whether it is an IDR picture (the byte). OrcErrRange beyond the log.
OrcStatus OrcApiSetFrameValue(OrcRcModel& log, uint32_t frameNumber, double value);
OrcStatus OrcApiSetFrameByte(OrcRcModel& log, uint32_t frameNumber, uint8_t value);

// The frame among first..last (both within the log) whose time is `time`, or -1.
int64_t OrcApiHrdCopyA(const OrcRcModel& log, uint32_t first, uint32_t last, int64_t time);

// The time of the first frame from `frameNumber` on whose earlier coding does not stand, or -1.
int64_t OrcApiHrdCopyB(OrcEncLookahead& lookahead, uint32_t frameNumber);

// The time of the first frame that this pass codes, from the frame at `time` on; -1 when there is none.
// OrcErrBadData for an encoder of one pass.
OrcStatus OrcApiCopyHrdParams(OrcEncoder& encoder, int64_t time, int64_t& codedTime);

// Accounts for the frames at decode indices first..end - 1 as planned, without their being submitted.
OrcStatus OrcEncLookaheadReplay(OrcEncoder& encoder, uint32_t first, uint32_t end);

// For a display of progress.
struct OrcPassStatistics {
  std::array<float, 5> weights = {0.1f, 0.3f, 0.3f, 0.6f, 0.2f};  // How long the kinds of pass take.
  std::array<uint32_t, 3> passesLeft{};                           // Measuring, quick and full ones.
};
OrcPassStatistics OrcApiGetStats(const OrcEncoder& encoder);

// Keeps a blob and a record with a frame. OrcErrState when the encoder keeps no user data.
[[nodiscard]] OrcStatus OrcApiRunCoreStepA(OrcEncoder& encoder, uint32_t index, std::span<const uint8_t> blob,
                                           const OrcEncOutputRecord* descriptor);
std::optional<OrcEncFrameUserData> OrcApiRunCoreStepB(const OrcEncoder& encoder, uint32_t index);

// Finds each frame's noise level from the PSNR of its scene (lumaPsnr). OrcErrFormat for an encoder of one pass.
OrcStatus OrcApiRateQueryA(OrcEncoder& encoder);

// Writes the level that the planning has found for a frame into the noise tag of its coded `sample`, if it has one.
// OrcErrFormat for an encoder of one pass, OrcErrBadData for an empty sample, OrcErrRange for a frame beyond the plan.
OrcStatus OrcApiRateQueryB(const OrcEncoder& encoder, uint32_t frameNumber, std::span<uint8_t> sample);

}  // namespace orcane
