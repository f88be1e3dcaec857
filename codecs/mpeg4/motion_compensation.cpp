/*
 * Builds the prediction of a macroblock in the current frame from the reference frame, either from
 * coded vectors or by a global warp. In the first case the vectors are read from the stream, luma
 * is predicted with one or four of them, and a single vector derived from all four entries serves
 * both chroma planes. Either way the motion field gets an entry for the macroblock, even where no
 * vector was coded, because later macroblocks of the packet predict their own vectors from it.
 */
#include "codecs/mpeg4/motion_compensation.h"

#include "codecs/mpeg4/kernels/quarter_sample.h"
#include "codecs/mpeg4/macroblock_syntax.h"

namespace kestrix::mpeg4 {
namespace {

// The two members must agree: fractionBits is 1 for a half-sample function and 2 for a
// quarter-sample one.
struct Interpolation {
  PredictFunction predict;
  int fractionBits;
};

// Predicts the square at (x, y); the texture adds the residual. One that would leave the border lies wholly outside the
// picture, where nothing varies along that axis, so moving it back to the border's end changes no sample.
inline void PredictSquare(MPEG4DecoderContext& context, PlaneIndex index, int x, int y, MotionVector vector,
                          Interpolation interpolation) {
  const MPEG4Plane& reference = context.referenceFrame->planes[index];
  // The shift rounds down and the mask keeps a fraction that is never negative, so the two add up
  // for negative vectors as well. In half samples, -3 splits into -2 whole samples and a fraction
  // of 1, which is -1.5.
  const int bits = interpolation.fractionBits, mask = (1 << bits) - 1;
  const int left = std::clamp(x + (vector.x >> bits), -reference.border, reference.width - 1);
  const int top = std::clamp(y + (vector.y >> bits), -reference.border, reference.height - 1);
  const Fraction fraction{static_cast<uint8_t>(vector.x & mask), static_cast<uint8_t>(vector.y & mask),
                          context.vopHeader.vop_rounding_type};
  interpolation.predict(context.currentFrame->planes[index].At(x, y), reference.Sample(left, top), fraction);
}

void PredictLuma(MPEG4DecoderContext& context, const MbPosition& position, MbType mbType, const BlockVectors& vectors) {
  const Kernels& kernels = *context.kernels;
  const bool quarter = context.vopHeader.layer.quarter_sample;
  const int x = position.mbX * kMbSize, y = position.mbY * kMbSize, fractionBits = quarter ? 2 : 1;
  // All four entries are equal here, so the whole macroblock can be predicted in one call with the
  // first.
  if (mbType != MbType::kInter4V) {
    const PredictFunction predict = quarter ? MPEG4Core_PredictQpel<kMbSize> : kernels.predictMacroblockHalfpel;
    return PredictSquare(context, kY, x, y, vectors[0], {predict, fractionBits});
  }
  const PredictFunction predict = quarter ? MPEG4Core_PredictQpel<kBlockSize> : kernels.predictBlockHalfpel;
  for (int block = 0; block < kLumaBlocks; ++block)
    PredictSquare(context, kY, x + block % 2 * kBlockSize, y + block / 2 * kBlockSize, vectors[block],
                  {predict, fractionBits});
}

// Half the mean of the luma vectors, with its sixteenths of a sample drawn towards the half (Table 7-6).
MotionVector ChromaVector(const BlockVectors& vectors, bool quarterSample) {
  // Indexed by the sixteenths left over from the sum of four vectors. If all four have x = 3, the
  // sum is 12 and the result 0 + kHalves[12] = 1 half sample. For -3 the sum is -12, which gives 2
  // * -1 + kHalves[4] = -1.
  static constexpr uint8_t kHalves[16] = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
  const auto component = [&](int16_t MotionVector::*axis) {
    int sum = 0;
    // Quarter samples are first brought to half samples, and the division truncates towards zero:
    // both 3 and -3 lose their odd quarter.
    for (const MotionVector& vector : vectors) sum += quarterSample ? vector.*axis / 2 : vector.*axis;
    return static_cast<int16_t>(2 * (sum >> 4) + kHalves[sum & 15]);  // The table is symmetric, so the sign is too.
  };
  return {component(&MotionVector::x), component(&MotionVector::y)};
}

}  // namespace

Status MPEG4Core_PredictMacroblock(MPEG4DecoderContext& context, const MbPosition& position,
                                   const MPEG4MacroblockParams& mb) {
  if (mb.notCoded || mb.IsIntra()) {
    // A slot left alone would still hold an older vector, which the neighbours would then take
    // into their medians.
    context.motionField.SetMacroblock(position, {});
    if (mb.notCoded)
      MPEG4Core_CopyMacroblock(*context.currentFrame, *context.referenceFrame, position.mbX, position.mbY);
    return Status::kOk;
  }
  BlockVectors vectors;
  MPEG4_RETURN_IF_FAILED(MPEG4Core_DecodeMotionVectors(context.bitReader, context.vopHeader, position, mb.mbType,
                                                       context.motionField, vectors));
  PredictLuma(context, position, mb.mbType, vectors);
  // Chroma is predicted at half-sample precision even when luma uses quarter samples.
  const MotionVector chroma = ChromaVector(vectors, context.vopHeader.layer.quarter_sample);
  for (const PlaneIndex index : {kCb, kCr})
    PredictSquare(context, index, position.mbX * kBlockSize, position.mbY * kBlockSize, chroma,
                  {context.kernels->predictBlockHalfpel, 1});
  return Status::kOk;
}

void MPEG4Core_PredictGMCMacroblock(MPEG4DecoderContext& context, const MbPosition& position) {
  const MPEG4GMCParams& params = context.gmcParams;
  const MPEG4VopHeader& header = context.vopHeader;
  auto& current = context.currentFrame->planes;
  const auto& reference = context.referenceFrame->planes;
  const int mbX = position.mbX, mbY = position.mbY;

  // Kept for two uses: the warp of the luma block and the mean vector below.
  const auto luma = MPEG4Core_WarpPositionsLuma(params, mbX, mbY);
  MPEG4Core_WarpBlock<kMbSize>(current[kY].At(mbX * kMbSize, mbY * kMbSize), reference[kY], params, luma,
                               header.vop_rounding_type);
  const auto chroma = MPEG4Core_WarpPositionsChroma(params, mbX, mbY);
  for (const PlaneIndex index : {kCb, kCr})
    MPEG4Core_WarpBlock<kBlockSize>(current[index].At(mbX * kBlockSize, mbY * kBlockSize), reference[index], params,
                                    chroma, header.vop_rounding_type);

  const bool quarter = header.layer.quarter_sample;
  const int range = quarter ? header.MvLimit() / 2 : header.MvLimit();
  // Limits the value while it still has 64 bits, so that the narrowing cannot wrap. With a range
  // of 32, a mean of 40 is entered as 31.
  const auto limit = [&](int64_t value) { return static_cast<int16_t>(std::clamp<int64_t>(value, -range, range - 1)); };
  const WarpPoint mean = MPEG4Core_GMCAverageVector(params, luma, mbX, mbY, quarter);
  context.motionField.SetMacroblock(position, {limit(mean.x), limit(mean.y)});
}

}  // namespace kestrix::mpeg4
