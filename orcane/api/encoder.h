// The encoder handle: pictures go in in display order, coded frames come out in coding order.
//
// A handle takes one call at a time. Fill an OrcEncoderSettings (settings.h, options.h), create the handle, copy the
// parameter sets, call OrcApiEncodeFrame for every picture, and then without one until nothing is pending.

#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "orcane/common/dither_tag.h"
#include "orcane/common/nal.h"
#include "orcane/common/planes.h"
#include "orcane/encoder/frame_request.h"
#include "orcane/encoder/output_record.h"
#include "orcane/encoder/psnr.h"
#include "orcane/encoder/settings.h"
#include "orcane/os/status.h"

namespace orcane {

struct OrcEncoder;

// Ends the frame workers and frees everything. Null is allowed.
void OrcApiEncoderDestroy(OrcEncoder* encoder) noexcept;

struct OrcEncoderDeleter {
  void operator()(OrcEncoder* encoder) const { OrcApiEncoderDestroy(encoder); }
};
using OrcEncoderHandle = std::unique_ptr<OrcEncoder, OrcEncoderDeleter>;

// Makes an encoder from a copy of `settings`; `encoder` is null after a failure. `sourceFrameCount` is the number of
// frames that an encoder of several passes plans for. OrcErrParam: settings from which no valid stream can be made.
[[nodiscard]] OrcStatus OrcApiEncoderCreate(uint32_t sourceFrameCount, const OrcEncoderSettings& settings,
                                            OrcEncoderHandle& encoder) noexcept;

// The threads that code slices and analyse pictures.
int OrcApiEncoderThreadCount(const OrcEncoderSettings& settings);

// Resets a request's rates, lists and size limit. OrcErrParam for null.
OrcStatus OrcApiRateSettingsInit(OrcEncodeFrameRequest* request);

// The outcome of one call. What it points to belongs to the handle and lasts until the next call.
struct OrcEncodeResult {
  // The picture that this call finished, or null. With OrcEncoderSettings::analysisOnly it has no data.
  const OrcEncOutputRecord* record = nullptr;
  std::span<const uint8_t> data;  // Its NAL units.
  OrcPlaneView reconstruction;    // What a decoder makes of them, short of a filter that skipNonRefDeblock leaves out.

  // The input was taken in and will come out, or be lost, under its frame number; so also when the call fails.
  bool accepted = false;
  bool dropped = false;  // The input was left out to keep the bit rate; the next one takes its frame number.
  // The call fails because picture `lostFrameNumber` could not be coded or written. It will not come out.
  bool lost = false;
  uint32_t lostFrameNumber = 0;

  bool morePending = false;  // Accepted pictures have yet to come out.
  bool inputIsIdr = false;   // The input is already known to become an IDR picture.
  bool planStep = false;     // The plan keeps an earlier pass's coding of the picture whose turn it was.
};

// Takes in `input`, which comes with a request, or drains when both are null; and finishes at most one picture.
// More pictures may follow a drain, but it must not come between the two fields of a frame (OrcErrState). Once a
// reference picture is lost, so are the pictures up to the next IDR picture, which the encoder then makes at once.
// With n frame workers a picture comes out n calls after its coding began.
// An `auxiliary` input is an alpha plane, for a monochrome encoder that accompanies another (see encoder_alpha.h).
[[nodiscard]] OrcStatus OrcApiEncodeFrame(OrcEncoder& encoder, OrcEncodeFrameRequest* request,
                                          const OrcInputPicture* input, OrcNalFormat format, OrcEncodeResult& result,
                                          bool auxiliary = false) noexcept;

// The fields of an output record by number.
enum class OrcRecordProperty : int {
  kPictureNumber = 0,
  kIsIdr = 1,
  kIsSync = 2,
  kIsPartialSync = 3,
  kIsDroppable = 4,
  kEarlierDisplayTimes = 5,
  kDuration = 6,
  kPresentationTime = 7,
  kSizeInBits = 8,
  kRateControlQp = 9,
  kQp = 10,
  kMotionMeasure = 11,
  kFrameNumber = 12,
  kEventFlags = 14,
  kSliceType = 15,
};

// OrcErrParam for any other number.
OrcStatus OrcApiGetProperty(const OrcEncOutputRecord& record, OrcRecordProperty property, int32_t& value);

// The OrcPassState as a number. While it is not 0 the frames belong to passes (see encoder_passes.h).
int OrcApiLookaheadCount(const OrcEncoder& encoder);

// With analysisOnly and exportPictures: the pictures that the last call's pre-analysis released, pre-filtered and not
// coded, one after the other as planar 4:2:0.
std::span<const uint8_t> OrcApiExportedPictures(const OrcEncoder& encoder);

// The totals so far, with statisticsMode.
OrcPsnrStatistics OrcApiPsnrStatistics(const OrcEncoder& encoder);

// The number of stacked sub-pictures; and the bytes so far of the first one (index 0) and of all the others (1).
int OrcApiCoreStatCount(const OrcEncoder& encoder);
uint32_t OrcApiCoreStat(const OrcEncoder& encoder, int index);

// Room for one frame's output as a caller that keeps its own buffer reserves it, 3 bytes a pixel; and the size of an
// output record.
size_t OrcApiGetOutputSizeA(const OrcEncoder& encoder);
size_t OrcApiGetOutputSizeB(const OrcEncoder& encoder);

// A zeroed output record, or null when there is no memory for one; and its release, which takes null too.
OrcEncOutputRecord* OrcApiAllocOutputInfo() noexcept;
void OrcApiFreeOutputInfo(OrcEncOutputRecord* record) noexcept;

// Flags of the running core: frames are coded by frame workers (A), and the 8x8 transform is on (B). False for null.
bool OrcApiCoreFlagA(const OrcEncoder* encoder);
bool OrcApiCoreFlagB(const OrcEncoder* encoder);

// Rewrite the PPS `id` of the running core: pic_init_qp_minus26 (the byte) and pic_init_qs_minus26 (the word), each
// -26..25. The slices follow at once, so the caller must copy the parameter sets again. OrcErrParam otherwise.
[[nodiscard]] OrcStatus OrcApiSetPpsByte(OrcEncoder& encoder, int id, int8_t value);
[[nodiscard]] OrcStatus OrcApiSetPpsWord(OrcEncoder& encoder, int id, int16_t value);

// Whether the settings measure each frame's luma PSNR ("-145").
uint8_t OrcApiCoreWord(const OrcEncoder& encoder);

// What the dither-control tag of each frame says.
OrcDitherControlTag OrcApiDitherFlags(const OrcEncoder& encoder);

// The parameter sets of the stream, behind a start code (kAnnexB) or bare and unescaped (kRaw); the picture parameter
// set also takes kLength4 to mean kAnnexB. OrcErrBadData for other formats. `unit` is empty after a failure.
[[nodiscard]] OrcStatus OrcApiCopySps(const OrcEncoder& encoder, OrcNalFormat format,
                                      std::vector<uint8_t>& unit) noexcept;
[[nodiscard]] OrcStatus OrcApiCopyPps(const OrcEncoder& encoder, OrcNalFormat format,
                                      std::vector<uint8_t>& unit) noexcept;

}  // namespace orcane
