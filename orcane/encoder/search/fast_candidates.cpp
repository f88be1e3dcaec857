// Where the fast search starts, and the records through which one macroblock's result becomes another's start.

#include "orcane/encoder/search/fast_search_steps.h"

namespace orcane {
namespace {

// Stands in for the result of a shape that was left out.
constexpr OrcMv kUnsearchedMv{-1, -1};

// The records describe reference 0; motion is taken to be even, and the references to be evenly spaced.
OrcMv Scaled(OrcMv mv, int64_t numerator, int64_t denominator = 1) {
  if (numerator == denominator) return mv;
  const auto scale = [&](int component) {
    return static_cast<int>(Clip3<int64_t>(INT16_MIN, INT16_MAX, component * numerator / denominator));
  };
  return {scale(mv.x), scale(mv.y)};
}

void AddSpatial(OrcMeCandidates& candidates, const OrcMeFastSearch& fs, int list, int ref) {
  const OrcMeSlice& slice = *fs.slice;
  const auto add = [&](int address) {
    if (address < slice.firstMb) return;
    const OrcMbFastMotion& record = slice.fastMotion[address];
    if (!record.notSearched && record.Uses(list)) candidates.Add(Scaled(record.mv[list], ref + 1));
  };
  const int above = fs.mb->address - slice.mbWidth;
  if (fs.mb->mbX > 0) add(fs.mb->address - 1);
  add(above);
  if (fs.mb->mbX < slice.mbWidth - 1) add(above + 1);
  if (fs.mb->mbX > 0) add(above - 1);
}

// The forward motion that the list's first picture found here, stretched to the distance of the current picture.
void AddTemporal(OrcMeCandidates& candidates, const OrcMeFastSearch& fs, int list, int ref) {
  const OrcMeReference& reference = fs.slice->references[list][0];
  if (!reference.fastMotion) return;
  const int64_t distance = int64_t{fs.slice->poc} - reference.poc;
  const auto add = [&](int address) {
    const OrcMbFastMotion& record = reference.fastMotion[address];
    if (record.notSearched || !record.Uses(0) || record.Uses(1) || record.pocDist == 0) return;
    const int64_t span = list == 0 ? distance : -(distance + record.pocDist);
    candidates.Add(Scaled(record.mv[0], span * (ref + 1), record.pocDist));
  };
  add(fs.mb->address);
  if (fs.mb->mbX > 0) add(fs.mb->address - 1);
  if (fs.mb->mbY > 0) add(fs.mb->address - fs.slice->mbWidth);
}

void OrcMeFastNeighbourPredictors(OrcMeCandidates& candidates, const OrcMeFastSearch& fs, int list, int ref) {
  const OrcMePartMotion& direct = fs.direct[0].motion;
  if (fs.slice->isB && ref == 0 && direct.Uses(list)) candidates.Add(direct.mv[list]);
  AddSpatial(candidates, fs, list, ref);
  AddTemporal(candidates, fs, list, ref);
}

}  // namespace

OrcMeCandidates OrcMeFastPredictors(const OrcMeFastSearch& fs, const OrcMeFastTarget& target) {
  OrcMeCandidates candidates(fs.rules.window);
  const auto result = [&](OrcMeShape shape, int part) -> const OrcMeFastResult& {
    return fs.parts[shape][part].results[target.list][target.ref];
  };
  candidates.Add(result(target.shape, target.part).predictor);
  if (target.shape == kShape16x16) {
    OrcMeFastNeighbourPredictors(candidates, fs, target.list, target.ref);
    return candidates;
  }

  candidates.Add(result(kShape16x16, 0).mv);
  if (target.shape == kShape8x8) {
    for (int earlier = 0; earlier < target.part; ++earlier) candidates.Add(result(kShape8x8, earlier).mv);
    return candidates;
  }
  if (fs.shapeCost[kShape8x8] == kNotTried) {
    candidates.Add(kUnsearchedMv);
    return candidates;
  }
  // A half starts from the two 8x8 blocks that it covers.
  const bool wide = target.shape == kShape16x8;
  const int first = wide ? 2 * target.part : target.part;
  candidates.Add(result(kShape8x8, first).mv);
  candidates.Add(result(kShape8x8, first + (wide ? 1 : 2)).mv);
  return candidates;
}

void OrcMeFastStoreMbMotion(const OrcMeFastSearch& fs) {
  const OrcMeSlice& slice = *fs.slice;
  const OrcMeFastPart& part = fs.parts[kShape16x16][0];
  OrcMbFastMotion record;
  for (int list = 0; list < slice.ListCount(); ++list) {
    const OrcMeFastResult& result = part.results[list][0];
    record.mv[list] = result.mv;
    record.dist[list] = result.cost - std::min(result.cost, fs.VectorCost(result));
    if (part.Uses(list)) record.ref[list] = 0;
  }
  record.pocDist = slice.poc - slice.references[0][0].poc;
  slice.fastMotion[fs.mb->address] = record;
}

}  // namespace orcane
