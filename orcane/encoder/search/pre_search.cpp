/*
 * Finds the motion of each macroblock as a whole and stores it in a map, with two jobs that each
 * take half of the picture. OrcMePreSearchCandidates picks the starts, partly from map entries its
 * own job has already written, so a job goes in address order. OrcMePreSearchDecide runs an
 * OrcMePreSearchState per list worth trying and settles on one list or both.
 * OrcMePreSearchRefTrial then edits the stored result, so later macroblocks see its choice as
 * well.
 */
#include "orcane/encoder/search/pre_search.h"

#include <cstdlib>
#include <span>
#include <utility>

namespace orcane {
namespace {

// Of a 16x16 candidate in one list.
int32_t OrcMePreSearchCandidateSad(const OrcMeSearchRecord& state, int list, int ref, OrcMv mv) {
  return static_cast<int32_t>(OrcMePartitionSad(state, kOrcWholeMb, OrcMeOneList(list, ref, mv)));
}

// The whole-sample search of one list.
class OrcMePreSearchState {
 public:
  OrcMePreSearchState(const OrcMeSearchRecord& state, int rangePel, int list)
      : state_(state), rangePel_(rangePel), list_(list) {}

  OrcMbSearchResult OrcMePreSearchList(OrcMv candidate) {
    OrcMePreSearchStart(candidate);
    // No point can cost less than zero, so an exact match skips the walk.
    if (cost_ > 0) Walk();
    OrcMbSearchResult result = {cost_, static_cast<uint32_t>(sad_), static_cast<uint32_t>(cost_ - sad_), 1};
    result.partitions[0].cost = cost_;
    OrcMeSetMotion(result.partitions[0], OrcMeOneList(list_, 0, best_));
    return result;
  }

 private:
  bool OrcMePreSearchInBounds(OrcMv mv) const {
    const OrcPlaneView& picture = state_.Planes(0, 0).picture;
    // The vectors passed here are whole samples in quarter units, so the division is exact. A
    // block may lie outside the picture as long as it still touches the edge.
    const int x = state_.mb->Origin().x + mv.x / 4;
    const int y = state_.mb->Origin().y + mv.y / 4;
    return AreWithin(mv, OrcMv{}, 4 * rangePel_) && x >= -kMbSize && x <= picture.width && y >= -kMbSize &&
           y <= picture.height;
  }

  // The candidate is measured where it lies, and stands for the whole sample before it.
  void OrcMePreSearchStart(OrcMv candidate) {
    sad_ = OrcMePreSearchCandidateSad(state_, list_, 0, OrcMv{});
    // Masking rounds down: 7 becomes 4 and -5 becomes -8. A candidate that rounds to zero is
    // dropped, since the zero vector has just been measured.
    if (const OrcMv whole(candidate.x & ~3, candidate.y & ~3); !whole.IsZero() && OrcMePreSearchInBounds(whole)) {
      const int32_t sad = OrcMePreSearchCandidateSad(state_, list_, 0, candidate);
      if (sad < sad_) best_ = whole;
      sad_ = std::min(sad_, sad);
    }
    // Vector costs count from here, and the start itself is charged its SAD alone.
    start_ = best_;
    cost_ = sad_;
  }

  bool OrcMePreSearchPoint(OrcMv mv) {
    if (!OrcMePreSearchInBounds(mv)) return false;
    const int32_t sad = OrcMePreSearchCandidateSad(state_, list_, 0, mv);
    const int32_t cost = sad + static_cast<int32_t>(state_.VectorCost(mv, start_));
    // A tie is refused, so each move lowers the cost and the walk cannot circle.
    if (cost >= cost_) return false;
    best_ = mv;
    sad_ = sad;
    cost_ = cost;
    return true;
  }

  // After a move only the points that share a component with it are tried. The step halves when the centre holds.
  void Walk() {
    constexpr int kMaxVisits = 127;
    constexpr int32_t kPoorSad = 1200;
    // In whole samples: 8, 4, 2, 1 after a poor start if the range allows it, otherwise 2, 1.
    int step = rangePel_ >= 8 && sad_ > kPoorSad ? 8 : 2;
    int visits = 0;
    for (OrcMv lastMove{};;) {
      // `best_` may change several times in a round while the points stay around this centre. The
      // last one accepted is the cheapest, so `move` leads to it.
      const OrcMv centre = best_;
      OrcMv move{};
      for (int point = 0; point < 9; ++point) {
        const OrcMv direction(point % 3 - 1, point / 3 - 1);
        // After a move of {1, 0} five of the nine qualify: the three with x = 1, the centre, and
        // the point the walk came from.
        const bool tried =
            lastMove.IsZero() ? !direction.IsZero() : direction.x == lastMove.x || direction.y == lastMove.y;
        if (tried && OrcMePreSearchPoint(centre + OrcMv(4 * step * direction.x, 4 * step * direction.y)))
          move = direction;
        // Skipped points count as well, so the limit is 14 rounds of nine and one point more.
        if (cost_ == 0 || ++visits == kMaxVisits) return;
      }
      if (step == 1) return;
      if (move.IsZero()) step /= 2;
      lastMove = move;
    }
  }

  const OrcMeSearchRecord& state_;
  const int rangePel_;
  const int list_;
  OrcMv start_{};
  OrcMv best_{};
  int32_t sad_ = 0;
  int32_t cost_ = 0;
};

// Tries the other references of the lists in use at the zero vector. The result's costs stay.
void OrcMePreSearchRefTrial(const OrcMeSearchRecord& state, const OrcMePreSearchSeeds& starts,
                            OrcMbSearchResult& result, std::array<int, 2>& maxRefIdx) {
  OrcMbSearchPartition& partition = result.partitions[0];
  for (int list = 0; list < 2; ++list) {
    if (!OrcMeLookaheadRefUsed(partition.refIdx[list])) continue;
    // The result's cost is the bar for each list afresh. References are tried in rising order, so
    // if 1 wins first and 3 replaces it, the maximum kept is still the index in use.
    int32_t best = result.cost;
    for (int ref = 1; ref < state.slice->refCount[list]; ++ref) {
      const int32_t cost =
          OrcMePreSearchCandidateSad(state, list, ref, OrcMv{}) + state.VectorCost(OrcMv{}, starts[list].mv, ref);
      if (cost >= best) continue;
      best = cost;
      partition.refIdx[list] = static_cast<uint8_t>(ref);
      partition.mv[list] = OrcMv{};
      maxRefIdx[list] = std::max(maxRefIdx[list], ref);
    }
  }
}

// One 16x16 partition with the vectors of both lists' results, at its SAD.
OrcMbSearchResult OrcMePreSearchBiInit(const OrcMeSearchRecord& state, const std::array<OrcMbSearchResult, 2>& single) {
  OrcMbSearchResult both = {.partitionCount = 1};
  OrcMeSetMotion(both.partitions[0], {{0, 0}, {single[0].partitions[0].mv[0], single[1].partitions[0].mv[1]}});
  OrcMePreSearchResultSad(state, both);
  // No vector cost is added here, so the two figures are equal.
  both.sad = both.cost;
  return both;
}

void OrcMePreSearchSetPosition(OrcMeMb& mb, int address, int mbWidth) {
  mb.address = address;
  mb.mbX = address % mbWidth;
  mb.mbY = address / mbWidth;
}

// The source of the macroblock at the position set, from the picture being searched.
void OrcMePreSearchLoadMb(const OrcPicturePlanes& picture, OrcMeMb& mb) {
  OrcMbLoadPixels(picture.Frame().Macroblock(mb.mbX, mb.mbY), mb.source);
}

}  // namespace

void OrcMePreSearchResultSad(const OrcMeSearchRecord& state, OrcMbSearchResult& result) {
  result.cost = 0;
  for (OrcMbSearchPartition& partition : result.Partitions()) {
    partition.cost = static_cast<int32_t>(OrcMePartitionSad(state, OrcMePlaceOf(partition), OrcMeMotionOf(partition)));
    result.cost += partition.cost;
  }
}

OrcMePreSearchSeeds OrcMePreSearchCandidates(const OrcMeSearchRecord& state, const OrcMePreSearchParams& params,
                                             const OrcMbSearchMap& map, int first) {
  struct Neighbour {
    int dx, dy;
    std::array<int, 3> nearest;  // Its partition next to the macroblock, when it has one, two or four.
  };
  constexpr Neighbour kNeighbours[] = {{-1, 0, {0, 1, 1}}, {0, -1, {0, 1, 2}}, {1, -1, {0, 0, 2}}, {-1, -1, {0, 1, 3}}};

  const OrcMeMb& mb = *state.mb;
  OrcMePreSearchSeeds starts;
  const auto offer = [&](int list, OrcMv mv) {
    if (const int32_t sad = OrcMePreSearchCandidateSad(state, list, 0, mv); sad < starts[list].sad)
      starts[list] = {mv, sad};
  };
  for (int list = 0; list < state.slice->ListCount(); ++list) {
    // Offered first, the zero vector wins ties.
    offer(list, OrcMv{});
    for (const Neighbour& neighbour : kNeighbours) {
      const int x = mb.mbX + neighbour.dx;
      const int address = mb.address + neighbour.dy * map.mbWidth + neighbour.dx;
      // An address below `first` lies above the picture or in the other half, which another job
      // may be writing. The column has its own test, since at the left edge the address before is
      // the end of the row above.
      if (x < 0 || x >= map.mbWidth || address < first || map.results[address].cost == kOrcNoSearchCost) continue;
      const OrcMbSearchResult& result = map.results[address];
      // Counts of 1, 2 and 4 halve to 0, 1 and 2: a left neighbour in four parts gives its part 1,
      // at the top right.
      const OrcMbSearchPartition& partition = result.partitions[neighbour.nearest[result.partitionCount / 2]];
      if (OrcMeLookaheadRefUsed(partition.refIdx[list])) offer(list, partition.mv[list]);
    }
  }

  // The picture is taken to lie halfway between its references.
  if (state.slice->isB && params.colocated && params.colocated->valid) {
    for (const OrcMbSearchPartition& partition : params.colocated->results[mb.address].Partitions()) {
      const OrcMv half(partition.mv[0].x / 2, partition.mv[0].y / 2);
      // Rounding down makes the pair uneven: 22 is halved to 11, then gives 8 for list 0 and -12
      // for list 1.
      offer(0, {half.x & ~3, half.y & ~3});
      offer(1, {-half.x & ~3, -half.y & ~3});
    }
  }
  return starts;
}

OrcMbSearchResult OrcMePreSearchDecide(const OrcMeSearchRecord& state, const OrcMePreSearchParams& params,
                                       const OrcMePreSearchSeeds& starts) {
  const auto search = [&](int list) {
    return OrcMePreSearchState(state, params.rangePel, list).OrcMePreSearchList(starts[list].mv);
  };
  // A list whose start is more than twice as bad is not walked: SADs of 1000 and 2001 leave list 0
  // alone, 1000 and 2000 let both be walked.
  if (!state.slice->isB || starts[1].sad > 2 * starts[0].sad) return search(0);
  if (starts[0].sad > 2 * starts[1].sad) return search(1);

  const std::array<OrcMbSearchResult, 2> single = {search(0), search(1)};
  const int better = single[1].cost <= single[0].cost;
  if (single[1 - better].cost > OrcMeWithMargin(single[better].cost)) return single[better];

  const OrcMbSearchResult both = OrcMePreSearchBiInit(state, single);
  // Two lists must be clearly cheaper than one: at a cost of 1000 they win only if the better
  // single list is above 1200.
  return OrcMeWithMargin(both.cost) < single[better].cost ? both : single[better];
}

namespace {

// Searches the macroblocks of [range.first, range.second) in order, and keeps in `maxRefIdx` the largest reference
// index that a result takes in each list.
void OrcMePreSearchJob(const OrcMePreSearchParams& params, const OrcMeKernels& kernels, const OrcMeSlice& references,
                       const OrcPicturePlanes& picture, OrcMbSearchMap& map, std::pair<int, int> range,
                       std::array<int, 2>& maxRefIdx) {
  // The state points at this one macroblock, which is refilled for each address.
  OrcMeMb mb;
  const OrcMeSearchRecord state = {.slice = &references, .kernels = &kernels, .mb = &mb, .lambda = params.lambda};
  for (int address = range.first; address < range.second; ++address) {
    OrcMePreSearchSetPosition(mb, address, map.mbWidth);
    OrcMePreSearchLoadMb(picture, mb);
    const OrcMePreSearchSeeds starts = OrcMePreSearchCandidates(state, params, map, range.first);
    map.results[address] = OrcMePreSearchDecide(state, params, starts);
    OrcMePreSearchRefTrial(state, starts, map.results[address], maxRefIdx);
  }
}

}  // namespace

void OrcMePreSearchFrame(OrcJobRunner& runner, const OrcMePreSearchParams& params, const OrcMeKernels& kernels,
                         const OrcMeSlice& references, const OrcPicturePlanes& picture, OrcMbSearchMap& map) {
  if (references.refCount[0] == 0) return;
  const int mbCount = map.mbWidth * map.mbHeight;
  // An odd count puts the extra macroblock in the second half, 99 into 49 and 50, and the cut may
  // fall inside a row.
  const std::array<int, 3> bounds = {0, mbCount / 2, mbCount};
  // Each job writes to its own entry, so the two need no lock, and the entries are merged after
  // the run.
  std::array<std::array<int, 2>, 2> maxRefIdx{};  // [half][list]
  runner.OrcJobRunnerRun(2, [&](int half) {
    OrcMePreSearchJob(params, kernels, references, picture, map, {bounds[half], bounds[half + 1]}, maxRefIdx[half]);
  });
  for (int list = 0; list < 2; ++list) map.maxRefIdx[list] = std::max(maxRefIdx[0][list], maxRefIdx[1][list]);
  map.valid = true;
  OrcMbSearchMapAverages(map);
}

}  // namespace orcane
