// The way of a picture from the caller into the frame store.

#include <algorithm>

#include "orcane/api/encoder_passes.h"
#include "orcane/api/encoder_state.h"
#include "orcane/encoder/input_conversion.h"
#include "orcane/encoder/ratecontrol/rate_math.h"

namespace orcane {
namespace {

OrcStructure StructureOf(const OrcInputPicture& input) {
  return input.isField ? FieldOfParity(input.bottomField) : kFrame;
}

bool IsSecondField(const OrcInputPicture& input) { return input.isField && input.secondField; }

// A list counts only if its setting is on, so an overlong list that would be ignored does no harm.
// A list of exactly kCapacity entries still fits.
bool ListsFit(const OrcEncoderSettings& settings, const OrcSliceOptions& options) {
  const auto fits = [](bool honoured, const OrcFirstMbList& list) {
    return !honoured || list.count <= OrcFirstMbList::kCapacity;
  };
  return fits(settings.recvSliceList, options.received) && fits(settings.skipSliceList, options.skipped) &&
         fits(settings.dupeSliceList, options.duplicated);
}

bool IsExpectedStructure(const OrcEncoderRun& run, const OrcInputPicture& input) {
  if (input.isField != run.Settings().fieldCoding) return false;
  // After a first top field only a second field of bottom parity matches. At other times
  // awaitedField is kNoField, so a frame or a first field matches and a stray second field is
  // refused.
  return run.awaitedField == (IsSecondField(input) ? StructureOf(input) : kNoField);
}

// Gives the request the frame rate that the picture's times imply.
void OrcApiInputSetup(const OrcInputPicture& input, OrcEncoderSettings& settings, OrcEncodeFrameRequest& request) {
  if (input.duration > 0) {
    // A time scale of 30000 and a duration of 1001 give about 29.97 frames a second.
    request.frameRate = static_cast<float>(static_cast<double>(input.timeScale) / input.duration);
  } else if (input.frameNumber != 0 && input.presentationTime != 0) {
    // Without a duration, the average since time 0 is used: frame 60 at time 60060 with a scale of
    // 30000 also gives about 29.97. For frame 0 or time 0 the request keeps its own rate.
    request.frameRate =
        static_cast<float>(static_cast<double>(input.frameNumber) * input.timeScale / input.presentationTime);
  }
  // Runs before lastFrameRate is replaced, so the maximum covers the rates of earlier pictures and
  // not yet this one.
  if (input.frameNumber > 0) settings.explicitFrameRate = std::max(settings.explicitFrameRate, settings.lastFrameRate);
  settings.lastFrameRate = request.frameRate;
}

// The request's rates, where it gives them, else the settings'.
void OrcApiSetInputParams(const OrcEncoderSettings& settings, const OrcEncodeFrameRequest& request,
                          OrcEncoderPicture& picture) {
  picture.bitRate = request.bitRate != 0 ? request.bitRate : settings.bitRate;
  picture.frameRate = static_cast<float>(OrcRcUsableFrameRate(request.frameRate, settings.frameRate));
}

void Describe(const OrcEncoderSettings& settings, const OrcEncodeFrameRequest& request, const OrcInputPicture& input,
              OrcEncoderPicture& picture) {
  picture.displayOdrIdx = input.frameNumber;
  picture.duration = input.duration;
  picture.timeValue = input.presentationTime;
  picture.timeScale = input.timeScale;
  OrcApiSetInputParams(settings, request, picture);
  picture.forceAnchor = input.forceAnchor;
  picture.interlaced = picture.codedAsFields = input.isField;
  picture.contents = StructureOf(input);
  picture.isSecondField = IsSecondField(input);
  picture.preMbStats.frameSetting_ = settings.planMode;
}

// The two fields of a frame share their fate.
bool Drops(OrcEncoderRun& run, const OrcInputPicture& input) {
  // The guard is asked once per frame, at its first field or whole picture; the answer is kept in
  // the run for the second field.
  if (run.core.sizeGuard && !IsSecondField(input)) run.droppingFrame = run.core.sizeGuard->DropsNextFrame();
  return run.droppingFrame;
}

void MakeForcedIntraReferences(OrcReleasedPictures released) {
  for (OrcAnalysedPicture* picture : released) {
    // An IDR picture is intra already and keeps its type. For alpha streams FollowTypes later
    // applies the primary picture's type on top.
    if (!static_cast<OrcEncoderPicture*>(picture)->forceIntra || picture->isIdr) continue;
    picture->ApplyCodingType(OrcGopSetCodingType(OrcFrameType::kI, 0, picture->temporalLayers.count));
  }
}

// A null picture drains the analyzer. One call may release several pictures or none, and the
// forced types must be set before they reach the frame store.
OrcStatus Preanalyse(OrcEncoder& encoder, OrcEncoderPicture* picture, OrcReleasedPictures& released) {
  const OrcPrePlan plan = OrcEncLookaheadPrePlan(encoder.lookahead.get());
  ORC_TRY(OrcPreAnalyzerSubmit(*encoder.run->preAnalyzer, plan, picture, released));
  MakeForcedIntraReferences(released);
  return OrcOk;
}

OrcStatus SubmitPicture(OrcEncoder& encoder, OrcEncodeFrameRequest& request, const OrcInputPicture& input,
                        bool auxiliary, OrcEncodeResult& result, OrcReleasedPictures& released) {
  OrcEncoderRun& run = *encoder.run;
  OrcEncoderPicture* picture = run.core.pool.OrcPicPoolGet();
  if (!picture) return OrcErrNoMemory;
  // Must come before Describe, which copies the frame rate that this writes into the request.
  OrcApiInputSetup(input, encoder.settings, request);
  Describe(run.Settings(), request, input, *picture);
  picture->fSkipEncoding = encoder.lookahead && run.Settings().honourSkipTable &&
                           OrcApiFrameRecordA(encoder.lookahead->plan, input.frameNumber);
  // A picture that will not be coded needs no samples, so the conversion is left out.
  if (!picture->fSkipEncoding) ORC_TRY(OrcApiInputToPlanes(input, auxiliary, picture->planes, run.Settings().simd));
  // A second field never starts a key frame; a request that comes with it is owed to the next
  // picture that can.
  picture->forceKeyFrame = !picture->isSecondField && (request.forceKeyFrame || run.keyFrameOwed);
  picture->auxiliary = auxiliary;
  picture->forceIntra = auxiliary && input.greyChroma;

  ORC_TRY(Preanalyse(encoder, picture, released));
  // Cleared only once the analyzer has taken the picture, so a failure before this leaves the key
  // frame owed.
  if (picture->forceKeyFrame) run.keyFrameOwed = false;
  result.accepted = true;
  result.inputIsIdr = !auxiliary && picture->isIdr;
  return OrcOk;
}

OrcStatus Export(OrcEncoder& encoder, OrcReleasedPictures released) {
  // The first picture sets the size for all; the caller has made sure that there is one.
  const size_t pictureBytes = OrcPicPlanarSize(released.front()->planes);
  ORC_TRY(encoder.exported.EnsureSize(released.size() * pictureBytes));
  for (const OrcAnalysedPicture* picture : released) {
    // exportedBytes starts at 0 in OrcApiStoreReleased and serves as the write position, so the
    // pictures lie end to end.
    OrcPicCopyRowsOut(picture->planes, encoder.exported.data() + encoder.exportedBytes);
    encoder.exportedBytes += pictureBytes;
  }
  return OrcOk;
}

}  // namespace

OrcStatus OrcApiSubmitInput(OrcEncoder& encoder, OrcEncodeFrameRequest* request, const OrcInputPicture* input,
                            bool auxiliary, OrcEncodeResult& result, OrcReleasedPictures& released) {
  OrcEncoderRun& run = *encoder.run;
  // Checked before anything changes, so a refused request leaves the field order and the drop
  // decision alone.
  if (request && !ListsFit(run.Settings(), request->slices)) return OrcErrBadData;
  if (!input) {
    if (run.awaitedField != kNoField) return OrcErrState;
    // Nothing is left to analyse, which is no error: released stays empty and the caller can go on
    // coding stored pictures.
    if (!OrcPreAnalyzerHasPending(*run.preAnalyzer)) return OrcOk;
    return Preanalyse(encoder, nullptr, released);
  }

  if (!request || (auxiliary && !run.Settings().monochrome)) return OrcErrState;
  if (!IsExpectedStructure(run, *input)) return OrcErrBadData;
  result.dropped = Drops(run, *input);
  if (!result.dropped) ORC_TRY(SubmitPicture(encoder, *request, *input, auxiliary, result, released));
  // A key frame asked for with a dropped picture or a second field is remembered. SubmitPicture
  // applies it to the next first field or frame that is not dropped.
  run.keyFrameOwed |= request->forceKeyFrame && (result.dropped || IsSecondField(*input));
  // The complement turns a parity into its opposite, so a first top field awaits a bottom one.
  // This holds for a dropped first field too, since its partner must still arrive and be dropped
  // with it.
  run.awaitedField = input->isField && !input->secondField ? ~StructureOf(*input) : kNoField;
  return OrcOk;
}

OrcStatus OrcApiStoreReleased(OrcEncoder& encoder, OrcReleasedPictures released) {
  OrcEncCore& core = encoder.run->core;
  const OrcEncoderSettings& settings = core.stream.settings;
  // Reset before the early return, so a call that releases nothing also shows no exported pictures
  // from the call before.
  encoder.exportedBytes = 0;
  if (released.empty()) return OrcOk;
  // Exported pictures never enter the frame store, so there is nothing to code from them.
  if (settings.analysisOnly && settings.exportPictures) return Export(encoder, released);

  if (core.sizeGuard) {
    OrcAnalysedPicture& first = *released.front();
    first.frameRate = core.sizeGuard->CodedFrameRate(first.frameRate);
    // The assignment inside the call is meant: the bit rate of the first released picture becomes
    // the encoder's cpbBitRate and goes to the rate control as well.
    if (settings.rcRateTracking) core.rateControl.TrackBitRate(encoder.settings.cpbBitRate = first.bitRate);
  }
  for (OrcAnalysedPicture* picture : released)
    core.frameStore.OrcFrameStoreAddPicture(static_cast<OrcEncoderPicture&>(*picture));
  return OrcOk;
}

}  // namespace orcane
