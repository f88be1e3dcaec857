/*
 * Holds the two stages that the pipeline runs on a picture. The first filters the planes in place
 * and may keep a separately denoised copy in the work buffers; the second measures texture,
 * correlation and motion, partly from that copy. Both stages must therefore get the same
 * OrcPreWork for a picture, in this order. Skipped pictures miss some steps, but their maps are
 * still reset because pictures are reused.
 */
#include "orcane/encoder/preanalysis/pre_stages.h"

#include <algorithm>
#include <array>

#include "orcane/common/mode_word.h"
#include "orcane/encoder/preanalysis/filters/filters_3x3.h"
#include "orcane/encoder/preanalysis/lookahead_motion.h"

namespace orcane {
namespace {

constexpr size_t kMostBlurPasses = 10;
constexpr OrcPreDiffusion kNoiseDiffusionBase = {.iterations = 4, .level = 10, .strength = 10};
constexpr int kDenoiseModeShift = 20;

void OrcPreBlurFrame(OrcPreSmoothingRows& rows, const OrcPlaneView& frame, const OrcPreDenoiseParams& denoise) {
  std::array<uint16_t, kMostBlurPasses> strengths{};
  // Passes beyond the configured count keep strength 0: three iterations give three equal
  // strengths and seven zeros. Counts above ten are cut to ten.
  std::fill_n(strengths.begin(), std::min<size_t>(denoise.blurIterations, kMostBlurPasses),
              OrcPreClampStrength(denoise.blurStrength));
  OrcPreRowFilter(rows, frame, denoise.diffusionIterations, strengths);
}

void DenoiseFlatAreas(const OrcPreStageArgs& args, uint32_t mode, OrcDiffuseCtx& ctx) {
  OrcAnalysedPicture& picture = *args.framePtr;
  // The map still holds the marks of the picture's last use, so it is cleared even though nothing
  // is filtered.
  if (picture.fSkipEncoding) return OrcPreMbMapClear(picture.mbMapSet);
  // Only the low two bits of the mode are used, placed at bits 20 and 21: mode 3 becomes 0x300000.
  OrcPreModeWordSetHigh((mode & 3) << kDenoiseModeShift);
  OrcDiffuseFrame(ctx, {OrcDiffuseFormat::kBiplanar420, picture.planes.luma, picture.planes.chroma},
                  {OrcPreModeWordGetHigh(), args.denoisePhase}, &picture.mbMapSet);
}

void MeasureTexture(const OrcPreStageArgs& args, const OrcEncoderSettings& settings, const OrcPreWork& work) {
  OrcAnalysedPicture& picture = *args.framePtr;
  const bool denoised = settings.wsadDenoise != 0;
  // The copy is this picture's own only if OrcPreStageDenoise ran with the same work buffers.
  // OrcPreStageDenoiseNeeded sees to that by returning true whenever wsadDenoise is set.
  const Block<const uint8_t> luma = denoised ? work.denoised.luma : picture.planes.luma;
  // The portable path measures the picture's own luma without filter strengths, and takes no
  // chroma means.
  if (settings.simd == OrcSimd::kPortable) {
    OrcPreBlockStats(picture.preMbStats, picture.planes.luma, nullptr, settings.simd);
  } else {
    OrcPreBlockStats(picture.preMbStats, luma, denoised ? work.filterState.strengths.data() : nullptr, settings.simd);
    OrcPreChromaMeans(picture.preMbStats, picture.planes.chroma, settings.simd);
  }
  if (!settings.fastMbPath) return;
  OrcPreMbTextureCompute(picture.mbTexture, luma, picture.planes.chroma, settings.simd);
  // Without look-ahead motion the reference is passed as null, even if the pipeline linked one.
  OrcMeZeroSadFrame(settings.lookaheadMotion ? args.motionRefPtr : nullptr, picture.planes, picture.mbAnalysisMap,
                    settings.simd);
}

void MeasureMotion(OrcAnalysedPicture& picture, const OrcPicturePlanes& previous, const OrcEncoderSettings& settings) {
  OrcMbAnalysisMap& map = picture.mbAnalysisMap;
  const OrcMeLookaheadPass pass = {.picture = &picture,
                                   .ref = {&previous},
                                   .rangePel = static_cast<uint16_t>(settings.searchRange),
                                   .simd = settings.simd};
  OrcPicPadBorders(previous);
  if (settings.fastMbPath) {
    OrcMeLookaheadRowsGrid(pass, 0, map.mbCount, settings.fullDensityLookahead, map);
  } else {
    OrcMeLookaheadRows(pass, 0, map.mbCount, map);
  }
  OrcMbMotionAverages(map, &picture.preMbStats, !settings.fastMbPath || settings.fullDensityLookahead);
  // The mean motion cost stands for the whole picture; the analyser later reads it as the
  // picture's cost history.
  map.frameCost_ = map.motionMean;
}

}  // namespace

OrcStatus OrcPreWorkCreate(OrcPreWork& work, const OrcEncoderSettings& settings) {
  // The buffers cover whole macroblocks, so 1080 lines become 1088.
  const int width = AlignUp<int>(settings.width, kMbSize);
  const int height = AlignUp<int>(settings.codedHeight, kMbSize);
  ORC_TRY(OrcPreSmoothingRowsCreate(work.smoothing, width));
  if (settings.medianFilter != 0 || settings.unsharpLevel != 0) ORC_TRY(work.filterRows.Allocate(2 * width));
  if (settings.wsadDenoise != 0) {
    ORC_TRY(OrcPreFilterStateCreate(work.filterState, height / kMbSize, width / kMbSize));
    ORC_TRY(work.denoised.OrcPicPlanesCreate(width, height));
  }
  return settings.mbDenoiseMode != 0 ? OrcDiffuseCtxCreate(work.flatDenoise, width, height) : OrcOk;
}

bool OrcPreStageDenoiseNeeded(const OrcPreStageArgs& args, const OrcEncoderSettings& settings) {
  // Has to name every filter that OrcPreStageDenoise can apply. One left out would not run unless
  // another filter in the batch was needed.
  return args.denoise.diffusionIterations != 0 || args.denoise.blurIterations != 0 || settings.wsadDenoise != 0 ||
         settings.medianFilter != 0 || settings.unsharpLevel != 0 || settings.mbDenoiseMode != 0;
}

void OrcPreStageDenoise(const OrcPreStageArgs& args, const OrcEncoderSettings& settings, OrcPreWork& work) {
  const OrcPlaneView frame = args.framePtr->planes.Frame();
  if (!args.framePtr->fSkipEncoding) {
    // The copy is taken before the blur. The strengths are then measured on the blurred luma and
    // applied to the unblurred copy, so moving this line would change the result.
    if (settings.wsadDenoise != 0) OrcPicCopy(work.denoised.Frame(), frame);
    OrcPreBlurFrame(work.smoothing, frame, args.denoise);
    if (settings.wsadDenoise != 0) {
      OrcPreMbStrengthStats(work.filterState, frame.luma);
      OrcPreDiffuseBlocks(work.denoised.Frame(), kNoiseDiffusionBase, work.filterState);
    }
  }
  // The median and sharpening filters also run on skipped pictures, unlike the blur above. They
  // work in place, so the sharpening sees the median's output.
  if (settings.medianFilter != 0) OrcPreMedian3x3(frame, work.filterRows.span());
  if (settings.unsharpLevel != 0) {
    OrcPreUnsharp3x3(frame, static_cast<int8_t>(settings.unsharpLevel), work.filterRows.span());
  }
  if (settings.mbDenoiseMode != 0) DenoiseFlatAreas(args, settings.mbDenoiseMode, work.flatDenoise);
}

void OrcPreStageAnalyse(const OrcPreStageArgs& args, const OrcEncoderSettings& settings, const OrcPreWork& work) {
  OrcAnalysedPicture& picture = *args.framePtr;
  const OrcPicturePlanes* const previous = args.prevFramePtr;
  if (!picture.fSkipEncoding) MeasureTexture(args, settings, work);
  // The correlation is measured only when no plan is being applied, and needs an earlier picture.
  // Otherwise the field is left untouched.
  if (args.fInitialPass && previous) {
    picture.prevCorrelation_ = OrcPreCorrelation(picture.planes.luma, previous->luma, picture.planes.width,
                                                 picture.planes.height, settings.simd);
  }

  // What the search leaves out must not keep the motion of the pooled picture's last use.
  OrcMbAnalysisMapClearMotion(picture.mbAnalysisMap);
  // When a plan is applied, the search is worth running only for motion masking, so without
  // masking it ends here with the motion cleared.
  if (settings.lookaheadMotion == 0 || (!args.fInitialPass && settings.motionMasking == 0)) return;
  if (previous) {
    MeasureMotion(picture, *previous, settings);
  } else {
    // With no earlier picture to search, the texture measure stands in for the motion cost.
    picture.mbAnalysisMap.frameCost_ = picture.preMbStats.weightedDevRoot_;
  }
}

}  // namespace orcane
