// The inside of the encoder handle, for the files that implement it.

#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "orcane/api/encode_worker.h"
#include "orcane/api/encoder.h"
#include "orcane/common/dither_tag.h"
#include "orcane/encoder/core.h"
#include "orcane/encoder/lookahead.h"
#include "orcane/encoder/preanalysis/pre_analyzer.h"

namespace orcane {

// What one pass over a stream needs, and a reconfiguration makes anew.
struct OrcEncoderRun {
  explicit OrcEncoderRun(const OrcEncoderSettings& settings) : core(settings) {}
  ~OrcEncoderRun() { OrcApiEncoderStopWorkers(); }
  OrcEncoderRun(const OrcEncoderRun&) = delete;
  OrcEncoderRun& operator=(const OrcEncoderRun&) = delete;

  // The workers' threads end first, then the pre-analyser; the core, with the pictures, outlives all that points to it.
  void OrcApiEncoderStopWorkers() {
    workers.clear();
    preAnalyzer.reset();
  }

  const OrcEncoderSettings& Settings() const { return core.stream.settings; }

  OrcEncCore core;
  OrcPreAnalyzerPtr preAnalyzer;
  std::vector<std::unique_ptr<OrcEncodeWorker>> workers;
  size_t nextWorker = 0;  // The one that was given a picture longest ago.

  OrcStructure awaitedField = kNoField;  // The second field of the frame that is being submitted.
  bool droppingFrame = false;
  bool keyFrameOwed = false;        // It was asked of a picture that could not be one.
  OrcStatus referenceLoss = OrcOk;  // Why the pictures up to the next IDR picture cannot be decoded.

  // With stacked sub-pictures: the bytes of the first one's slices so far, and those of the others.
  std::array<uint32_t, 4> subPictureBytes{};
};

struct OrcEncoder {
  OrcEncoderSettings settings;                 // For the next run; the present one has a copy.
  OrcEncoderSettings savedSettings;            // As they were before a measuring pass chose its cheap tools.
  std::unique_ptr<OrcEncLookahead> lookahead;  // Null for an encoder of one pass.
  std::unique_ptr<OrcEncoderRun> run;          // Null after a failed reconfiguration.
  OrcDitherControlTag ditherFlags;             // No setting raises them.

  // What the last result points to.
  OrcEncOutputBuffer output;
  OrcEncOutputRecord record;

  OrcBuffer<uint8_t> exported;
  size_t exportedBytes = 0;
};

using OrcReleasedPictures = std::span<OrcAnalysedPicture* const>;

// Finds the profile and level to signal, and keeps the tools within them. True when that changes any tool.
bool OrcApiSettleLevel(OrcEncoderSettings& settings);

// Makes a run from the handle's settings, in place of the one that it had.
[[nodiscard]] OrcStatus OrcApiEncoderCreateCore(OrcEncoder& encoder);

// The three steps of OrcApiEncodeFrame. The first converts the input, if any, and moves the pre-analysis on; the
// second hands what that releases to the frame store; the third begins one picture and gives out one.
[[nodiscard]] OrcStatus OrcApiSubmitInput(OrcEncoder& encoder, OrcEncodeFrameRequest* request,
                                          const OrcInputPicture* input, bool auxiliary, OrcEncodeResult& result,
                                          OrcReleasedPictures& released);
[[nodiscard]] OrcStatus OrcApiStoreReleased(OrcEncoder& encoder, OrcReleasedPictures released);
[[nodiscard]] OrcStatus OrcApiAdvanceCoding(OrcEncoder& encoder, const OrcEncFrameOptions& options, OrcNalFormat format,
                                            OrcEncodeResult& result);

// After the second step.
OrcEncFrameOptions OrcApiFrameOptions(const OrcEncoder& encoder, const OrcEncodeFrameRequest* request,
                                      const OrcInputPicture* input);

bool OrcApiIsFrameFormat(OrcNalFormat format);
bool OrcApiHasPending(const OrcEncoder& encoder);

// Lets the frame at a decode index of the plan pass through rate control, buffer and log as if it had been coded.
void OrcApiAccountPlannedFrame(OrcEncoder& encoder, uint32_t position, uint32_t duration);

// Writes a coded picture's SEI messages and slices into the worker's output.
[[nodiscard]] OrcStatus OrcApiPackNals(const OrcEncoder& encoder, OrcEncodeWorker& worker);

}  // namespace orcane
