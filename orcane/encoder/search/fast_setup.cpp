/*
 * Prepares what the fast search reads, at three rates. The slice set-up binds kernels, fills the
 * pattern rules and builds an inverse table for each weighted reference. The macroblock set-up,
 * which needs those, resets the costs, works out the allowed vectors and maps the source through
 * the tables. For each target OrcMeFastUpdatePredictor then writes the predictor into the results,
 * and OrcMeFastPartSetup must follow it because it reads the predictor from there.
 */
#include <algorithm>

#include "orcane/common/mv_prediction.h"
#include "orcane/encoder/search/fast_search_steps.h"

namespace orcane {
namespace {

// A search starts with at least half of the macroblock inside the picture, and no further away than this.
constexpr int kStartMargin = 8;
constexpr int kMaxStartComponent = 4 * 496;

OrcMeModulation ModulationOf(const OrcRcQpModState& state) {
  if (!state.active_) return {};
  const auto fixedPoint = [](double factor) { return static_cast<uint32_t>(factor); };
  // The factors and their inverses are truncated to 10 fractional bits: 1.25 gives 1280 and,
  // inverted, 819. Both factors are divisors here, so an active state must have them non-zero.
  return {.active = true,
          .scaleFullPel = state.scaleFullPel_,
          .penaliseDiagonal = state.penaliseDiagonal_,
          .rejectDiagonal = state.rejectDiagonal_,
          .no8x8 = state.no8x8_,
          .fullPelFactorQ = fixedPoint(1024.0 * state.fullPelFactor_),
          .diagonalFactorQ = fixedPoint(1024.0 * state.diagonalFactor_),
          .fullPelInverseQ = fixedPoint(1024.0 / state.fullPelFactor_),
          .diagonalInverseQ = fixedPoint(1024.0 / state.diagonalFactor_)};
}

// The offset is left out: it is always 0 in this encoder's slices.
void BuildInverse(OrcMeWeightedSource& source, const OrcMcWeight& weight) {
  // The weight divides, so it must be positive; OrcMeFastSliceSetup sees to that. With logWd 5 and
  // weight 40, sample 100 becomes 3200 / 40 = 80; with weight 16, sample 250 gives 500 and is
  // clipped to 255.
  for (int sample = 0; sample < 256; ++sample)
    source.inverse[sample] = ClipPixel((sample << weight.logWd) / weight.weight);
}

void OrcMeFastWeightedSources(OrcMeFastSearch& fs) {
  for (int list = 0; list < fs.slice->ListCount(); ++list) {
    for (int ref = 0; ref < fs.refCount[list]; ++ref) {
      OrcMeWeightedSource& weighted = fs.weightedSources[list][ref];
      if (!weighted.used) continue;
      std::ranges::transform(fs.mb->source.luma, weighted.luma,
                             [&](uint8_t sample) { return weighted.inverse[sample]; });
    }
  }
}

void OrcMeFastSearchWindow(OrcMeFastSearch& fs) {
  const OrcEncoderSettings& settings = *fs.settings;
  const OrcMeSlice& slice = *fs.slice;
  const int limit = OrcMeMvLimit(settings.maxVerticalMv);
  // A search that starts this far inside the limit is not cut off by it. A modulated one may start anywhere.
  const int longestWalk = 8 * settings.hexagonSteps + 4 + 2 * settings.halfPelSteps + settings.quarterPelSteps;
  // With 16 hexagon, 2 half and 2 quarter steps the walk is 128 + 4 + 4 + 2 = 138, so a limit of
  // 2047 lets starts reach 1909. If the walk is longer than the limit the result is 0, and only
  // the zero vector is left to start from.
  const int startLimit = std::clamp(fs.rules.modulation.active ? limit : limit - longestWalk, 0, kMaxStartComponent);

  const auto range = [&](int margin, int largest) {
    return OrcMvRange::NearPicture(fs.mb->mbX, fs.mb->mbY, slice.mbWidth, slice.mbHeight, margin, largest);
  };
  fs.rules.window = range(kStartMargin, startLimit);
  fs.rules.reach = range(kRefBorder - kPatternRadius - 1, limit);
}

// Along a band's border interpolation would read the next band, so only whole samples are searched there.
void RestrictToBand(OrcMePatternRules& rules, const OrcEncoderSettings& settings, const OrcMeBand& band, int mbY) {
  // These fields are written for every macroblock, so that an inner row gets back the steps that a
  // border row before it set to 0.
  rules.fullPelOnly = band.IsBorder(mbY);
  rules.hpelIters = rules.fullPelOnly ? 0 : settings.halfPelSteps;
  rules.qpelIters = rules.fullPelOnly ? 0 : settings.quarterPelSteps;
  rules.region = band.Vectors(mbY, !rules.fullPelOnly);
}

}  // namespace

void OrcMeFastSliceSetup(OrcMeFastSearch& fs, const OrcEncoderSettings& settings, const OrcMeSlice& slice,
                         const OrcMeKernels& kernels) {
  fs.settings = &settings;
  fs.slice = &slice;
  fs.kernels = &kernels;
  for (int shape = 0; shape < kMeShapes; ++shape)
    fs.shapeKernels[shape] = OrcMeBindShapeKernels(kernels, static_cast<OrcMeShape>(shape));
  fs.weighted = slice.isB ? settings.weightedB : settings.weightedP;
  fs.implicitB = slice.isB && settings.searchWeights && settings.excludedDirection != OrcExcludedDirection::kBi;
  // Replacing the whole struct also drops the lambda, window and band region of the slice before,
  // so OrcMeFastSearchSetup must run before the rules are used.
  fs.rules = {.hexIters = settings.hexagonSteps,
              .hpelIters = settings.halfPelSteps,
              .qpelIters = settings.quarterPelSteps,
              .modulation = ModulationOf(*slice.qpModulation)};

  for (int list = 0; list < 2; ++list) {
    fs.refCount[list] = std::min(slice.refCount[list], settings.fieldCoding ? 1 : kMaxFastRefs);
    for (int ref = 0; ref < fs.refCount[list]; ++ref) {
      const OrcMcWeight& weight = slice.references[list][ref].searchWeight;
      OrcMeWeightedSource& source = fs.weightedSources[list][ref];
      source.used = (fs.weighted || fs.implicitB) && !weight.IsNeutral() && weight.weight > 0;
      if (source.used) BuildInverse(source, weight);
    }
  }
}

void OrcMeFastSearchSetup(OrcMeFastSearch& fs, const OrcMeMb& mb, uint32_t lambda, uint8_t* skipPred) {
  fs.mb = &mb;
  fs.skipPred = skipPred;
  fs.skipPredValid = {};
  // `parts` is not cleared: until a shape's cost leaves kNotTried, its entries there may be those
  // of an earlier macroblock.
  fs.shapeCost.fill(kNotTried);
  fs.rules.lambda = lambda;
  for (auto& cuts : fs.firstCut) cuts.fill(OrcMeFastSearch::kNoCut);
  OrcMeFastSearchWindow(fs);
  if (fs.slice->band) RestrictToBand(fs.rules, *fs.settings, *fs.slice->band, mb.mbY);
  if (fs.weighted || fs.implicitB) OrcMeFastWeightedSources(fs);
}

// The partitions before the target in its shape must already be in `fs.motion`. Flattening inlines
// the prediction for each constant partition that OrcMeWithPartition passes, where its position
// tests fold away.
[[gnu::flatten]] void OrcMeFastUpdatePredictor(OrcMeFastSearch& fs, const OrcMeFastTarget& target) {
  const auto predict = [&](OrcPartition place) {
    return OrcMvpPredictPartition(*fs.mb, fs.motion, target.list, place, target.ref);
  };
  fs.parts[target.shape][target.part].results[target.list][target.ref].predictor =
      OrcMeWithPartition(target.shape, target.part, predict);
}

OrcMePartSearch OrcMeFastPartSetup(const OrcMeFastSearch& fs, const OrcMeFastTarget& target, bool useWeighted) {
  const auto [shape, part, list, ref] = target;
  const OrcPartition place = OrcMePartition(shape, part);
  const OrcPoint origin = fs.mb->Origin();
  const OrcMeWeightedSource& weighted = fs.weightedSources[list][ref];
  const uint8_t* source = useWeighted && weighted.used ? weighted.luma : fs.mb->source.luma;
  const OrcSubpelView& planes = fs.slice->references[list][ref].mc.planes->luma;
  // Partitions count in blocks of 4 samples: the right half of 8x16 has x = 2 and starts 8 samples
  // into the macroblock, in the reference as in the source.
  return {.rules = fs.rules,
          .kernels = fs.shapeKernels[shape],
          .kctx = {planes.At(origin.x + 4 * place.x, origin.y + 4 * place.y), OrcMeSamplesOf(source, place)},
          .vectorCost = {fs.rules.lambda, fs.parts[shape][part].results[list][ref].predictor}};
}

}  // namespace orcane
