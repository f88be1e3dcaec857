/*
 * Runs two encoders in lockstep, one for the pictures and one for their alpha planes, and joins
 * their output. Each call submits to both, copies the primary's coding types to the auxiliary
 * pictures, stores what was released and advances both by one step. The two must release equally
 * many pictures and finish the same frame in the same call, otherwise the call ends in
 * OrcErrState.
 */
#include "orcane/api/encoder_alpha.h"

#include <algorithm>

#include "orcane/api/encoder_state.h"

namespace orcane {
namespace {

// An auxiliary picture has the place of its primary one in the coding order, and the same marking.
OrcStatus FollowTypes(OrcReleasedPictures primary, OrcReleasedPictures auxiliary) {
  if (primary.size() != auxiliary.size()) return OrcErrState;
  for (size_t i = 0; i < primary.size(); ++i) auxiliary[i]->ApplyCodingType(*primary[i]);
  return OrcOk;
}

OrcStatus Append(OrcEncOutputBuffer& output, std::span<const uint8_t> units) {
  OrcBuffer<uint8_t> joined;
  ORC_TRY(joined.Allocate(output.size + units.size()));
  // The inner copy returns the position behind the old bytes, where the new units begin.
  std::copy(units.begin(), units.end(), std::copy_n(output.bytes.data(), output.size, joined.data()));
  output.size = joined.size();
  output.bytes = std::move(joined);
  return OrcOk;
}

OrcStatus EncodeBoth(OrcEncoder& primary, OrcEncoder& auxiliary, OrcEncodeFrameRequest* request,
                     const OrcInputPicture* input, const OrcInputPicture* alpha, OrcNalFormat format,
                     OrcEncodeResult& result) {
  OrcEncodeResult alphaResult;
  OrcReleasedPictures pictures, alphaPictures;
  ORC_TRY(OrcApiSubmitInput(primary, request, input, false, result, pictures));
  const OrcStatus alphaStatus = OrcApiSubmitInput(auxiliary, request, alpha, true, alphaResult, alphaPictures);
  // A failure on the alpha side is held back until the released pictures of both encoders are
  // stored. The types are copied first, so the store receives the auxiliary pictures with their
  // final ones.
  const OrcStatus inStep = alphaStatus == OrcOk ? FollowTypes(pictures, alphaPictures) : alphaStatus;
  ORC_TRY(OrcApiStoreReleased(primary, pictures));
  ORC_TRY(OrcApiStoreReleased(auxiliary, alphaPictures));
  ORC_TRY(inStep);

  const OrcEncFrameOptions options = OrcApiFrameOptions(primary, request, input);
  // Not returned at once: the auxiliary encoder must take its step too, or it would fall behind.
  const OrcStatus status = OrcApiAdvanceCoding(primary, options, format, result);
  ORC_TRY(OrcApiAdvanceCoding(auxiliary, options, format, alphaResult));
  if (status != OrcOk || !result.record) return status;
  if (!alphaResult.record || alphaResult.record->frameNumber != result.record->frameNumber) return OrcErrState;
  ORC_TRY(Append(primary.output, alphaResult.data));
  // Append has put the units into a new buffer, so the span is taken again.
  result.data = primary.output.Data();
  return OrcOk;
}

template <class Change>
OrcStatus ChangePps(OrcEncoder& encoder, Change change) {
  if (!encoder.run || OrcApiHasPending(encoder)) return OrcErrState;
  OrcEncParameterSets& sets = encoder.run->core.stream.sets;
  return change(sets.sps, sets.ppsRecords[sets.ppsIndex]) ? OrcOk : OrcErrParam;
}

}  // namespace

OrcStatus OrcApiEncodeFrameAlt(OrcEncoder& primary, OrcEncoder& auxiliary, OrcEncodeFrameRequest* request,
                               const OrcInputPicture* input, Block<const uint8_t> alpha, OrcNalFormat format,
                               OrcEncodeResult& result) noexcept {
  result = {};
  if (!primary.run || !auxiliary.run || primary.run->core.sizeGuard || auxiliary.run->core.sizeGuard)
    return OrcErrState;
  if (!OrcApiIsFrameFormat(format) || (input && !alpha.data)) return OrcErrBadData;
  // A copy with the same times and field flags, so both encoders see the same sequence. Grey
  // chroma on an auxiliary input also makes SubmitPicture force intra coding.
  OrcInputPicture alphaInput = input ? *input : OrcInputPicture{};
  alphaInput.luma = alpha;
  alphaInput.greyChroma = true;
  const OrcStatus status = CatchNoMemory(
      [&] { return EncodeBoth(primary, auxiliary, request, input, input ? &alphaInput : nullptr, format, result); });
  // The primary picture may be finished when the alpha side fails. It is then reported as lost,
  // not handed out without its alpha.
  if (status != OrcOk && result.record) {
    result = {.accepted = result.accepted, .lost = true, .lostFrameNumber = result.record->frameNumber};
  }
  result.morePending = OrcApiHasPending(primary);
  return status;
}

OrcStatus OrcApiSetPpsId(OrcEncoder& encoder, int id) {
  return ChangePps(encoder, [=](const OrcSps&, OrcPps& pps) {
    const bool valid = id >= 0 && id < kMaxPpsCount;
    if (valid) pps.pic_parameter_set_id = id;
    return valid;
  });
}

OrcStatus OrcApiSetPpsCabac(OrcEncoder& encoder, bool cabac) {
  return ChangePps(encoder, [=](const OrcSps& sps, OrcPps& pps) {
    // The Baseline profile has no CABAC; switching to CAVLC is possible in every profile.
    const bool valid = !cabac || sps.profile_idc != kProfileBaseline;
    if (valid) pps.entropy_coding_mode_flag = cabac;
    return valid;
  });
}

}  // namespace orcane
