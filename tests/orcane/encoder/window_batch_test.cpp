// The window search's batched whole-sample pass, against a model of its costs and against the one-point pass.

#include <bit>

#include "orcane/encoder/search/window_search.h"
#include "tests/orcane/encoder/slice_bench.h"

namespace orcane {

// Reaches into the search's private state, so that a test can prepare a macroblock and run a
// single pass without the whole search.
struct OrcMeWindowSearchPeer {
  // Starts the macroblock as the search does, without the picture's restrictions.
  static std::array<OrcMeCentre, 2> Start(OrcMeWindowSearch& ws, const OrcMeSearchRecord& state,
                                          const OrcMeWindowRules& rules) {
    // The search keeps a pointer, not a copy: `state` must outlive its use, and a lambda or range
    // changed after Start still takes effect.
    ws.state_ = &state;
    ws.rules_ = rules;
    ws.restrictions_ = {};
    return ws.OrcMeWindowSearchStartMb();
  }

  static std::span<const OrcMv> Points(const OrcMeWindowSearch& ws) { return ws.Window().points.span(); }
  static std::array<OrcMv, 16>& Predictors(OrcMeWindowSearch& ws, int list) { return ws.lists_[list].predictors; }

  static OrcMeWindowSearch::Points IntegerPass(OrcMeWindowSearch& ws, int list, OrcMv centre,
                                               std::span<const OrcMv> offsets) {
    ws.IntegerPass(list, centre, offsets);
    return ws.lists_[list].best;
  }
};

namespace {

using Peer = OrcMeWindowSearchPeer;

// se(v) lengths (H.264 9.1).
uint32_t SignedExpGolombBits(int d) {
  // Maps 0, 1, -1, 2 to 0, 1, 2, 3, as the standard does, so 0 costs 1 bit and 1 costs 3. For
  // ±2047 the length is 23 bits; for ±2048 it would be 25, which is where the clamp shows.
  const unsigned k = d > 0 ? 2 * d - 1 : -2 * d;
  return 2 * std::bit_width(k + 1) - 1;
}

// Written from the description of the batched pass: the differences are clamped to ±2047 and the lambda is applied
// as its high and low halves; every quadrant has the predictor of the first; only a strictly cheaper point wins.
OrcMeWindowSearch::Points Model(const OrcMeSearchRecord& state, OrcMv centre, std::span<const OrcMv> offsets,
                                const std::array<OrcMv, 16>& predictors, bool only16x16) {
  // `entry` is the place in Points, 4 x shape + index. Quadrants are numbered 0 and 1 above, 2 and
  // 3 below, so {0, 1} is the upper 16x8 and {0, 2} the left 8x16.
  struct Partition {
    int entry;
    int predictor;
    std::vector<int> quadrants;
  };
  const std::vector<Partition> partitions = {{0, 0, {0, 1, 2, 3}}, {4, 4, {0, 1}}, {5, 5, {2, 3}},
                                             {8, 8, {0, 2}},       {9, 9, {1, 3}}, {12, 12, {0}},
                                             {13, 12, {1}},        {14, 12, {2}},  {15, 12, {3}}};
  const auto bits = [](int d) { return SignedExpGolombBits(std::clamp(d, -2047, 2047)); };
  OrcMeWindowSearch::Points best{};
  for (const OrcMv offset : offsets) {
    const OrcMv mv = centre + offset;
    // Points outside the range are dropped before their samples are compared, and an entry that no
    // point reaches keeps its default value.
    if (!state.allowed.Contains(mv)) continue;
    // One call gives the four quadrant sums, from which the larger partitions are added up.
    const OrcMeCosts<4> sads = OrcMeQpelQuadSad(state.Planes(0, 0), mv, state.mb->Origin(), state.mb->source.luma);
    for (const Partition& part : partitions) {
      // Leaving the loop is enough because the 16x16 comes first in the list.
      if (only16x16 && part.entry != 0) break;
      const OrcMv p = predictors[part.predictor];
      const uint32_t length = bits(mv.x - p.x) + bits(mv.y - p.y);
      // The lambda has 16 fractional bits. With 0x0003C001 and 46 bits this is 46 x 3 + (46 x
      // 49153 >> 16) = 138 + 34 = 172. The halves add up to the full product shifted by 16.
      uint32_t cost = length * (state.lambda >> 16) + (length * (state.lambda & 0xFFFF) >> 16);
      for (const int quadrant : part.quadrants) cost += sads[quadrant];
      if (cost < best[part.entry].cost) best[part.entry] = {mv, cost};
    }
  }
  return best;
}

// Runs `check` at an interior macroblock of a P slice whose reference has `reference` and whose picture `current`.
template <class Check>
void AtMacroblock(const Scene& reference, const Scene& current, Check check) {
  SliceBench bench;
  // The bench starts out on the fast path; this selects the normal one, for which Encode also runs
  // the look-ahead.
  bench.settings.fastMbPath = false;
  bench.settings.searchMode = OrcSearchMode::kWindow;
  const OrcEncoderPicture& ref = bench.AddReference(0, reference, 0);
  // A failed ASSERT inside the callback leaves only the callback, and an address that never comes
  // up would skip the check silently. The flag reports both.
  bool checked = false;
  bench.afterMb = [&](const OrcMbEncContext& ctx) {
    // Address 15 is column 3 of row 2, away from the picture's edges.
    if (ctx.mb.address != 2 * SliceBench::kMbWidth + 3) return;
    OrcMeSearchRecord state = {&ctx.search,   ctx.kernels,          &ctx.slice.picture->mbAnalysisMap,
                               {&ref.planes}, SliceBench::kMbCount, 400};
    OrcMeSearchMbSetup(state, ctx.mb, 30, nullptr);
    OrcMeWindowSearch ws;
    ASSERT_EQ(ws.OrcMeWindowSearchInit(6, 1), OrcOk);
    check(ws, state);
    checked = true;
  };
  bench.Encode(current);
  EXPECT_TRUE(checked);
}

void ExpectSame(const OrcMeWindowSearch::Points& actual, const OrcMeWindowSearch::Points& expected) {
  for (size_t entry = 0; entry < expected.size(); ++entry) {
    EXPECT_EQ(actual[entry].mv, expected[entry].mv) << "entry " << entry;
    EXPECT_EQ(actual[entry].cost, expected[entry].cost) << "entry " << entry;
  }
}

// In quarter samples this is -3.25 and 1.75, so no whole-sample point matches it exactly.
constexpr OrcMv kMotion = {-13, 7};

// A window of more points than one batch holds; the far motion lies in its last ring, in the second batch.
TEST(WindowBatch, FindsWhatTheOnePointPassFinds) {
  // Both motions are whole samples, (-3, 2) and (-6, 0), so the pass can hit them exactly.
  for (const OrcMv motion : {OrcMv{-12, 8}, OrcMv{-24, 0}}) {
    for (const bool only16x16 : {false, true}) {
      AtMacroblock(Landscape, Moved(Landscape, motion), [&](OrcMeWindowSearch& ws, OrcMeSearchRecord& state) {
        Peer::Start(ws, state, {.isReference = true, .only16x16 = only16x16});
        const std::span<const OrcMv> points = Peer::Points(ws);
        ASSERT_GT(points.size(), 64u);
        const OrcMeWindowSearch::Points batched = ws.OrcMeWindowIntegerPassBatch_SSE2(0, {}, points, only16x16);
        // The centre is zero in both passes, so the offsets are themselves the vectors that are
        // tried.
        ExpectSame(batched, Peer::IntegerPass(ws, 0, {}, points));
        EXPECT_EQ(batched[4 * kShape16x16].mv, motion);
      });
    }
  }
}

TEST(WindowBatch, AskedFor16x16AloneLeavesTheOtherPartitionsUnfound) {
  AtMacroblock(Landscape, Moved(Landscape, kMotion), [&](OrcMeWindowSearch& ws, OrcMeSearchRecord& state) {
    const OrcMv centre = Peer::Start(ws, state, {.isReference = true})[0].mv;
    const std::span<const OrcMv> points = Peer::Points(ws);
    const OrcMeWindowSearch::Points all = ws.OrcMeWindowIntegerPassBatch_SSE2(0, centre, points, false);
    const OrcMeWindowSearch::Points alone = ws.OrcMeWindowIntegerPassBatch_SSE2(0, centre, points, true);
    // The entries after the first stay at their defaults, which is what the batch must return for
    // partitions it was not asked for.
    OrcMeWindowSearch::Points expected{};
    expected[0] = all[0];
    ExpectSame(alone, expected);
    // Shows that the full pass did find the last quadrant, so the default entries above are the
    // work of the flag.
    EXPECT_LT(all[4 * kShape8x8 + 3].cost, kNoCost);
  });
}

TEST(WindowBatch, ClampsTheDifferencesAndAppliesTheLambdaInHalves) {
  const Scene flat = [](double, double) { return 100; };
  // `far` lies beyond the clamp in both components for vectors near zero. `edge` lies at its
  // border: x differences pass 2047 once the vector's x exceeds 7, so one window holds points on
  // both sides.
  const OrcMv far = {-3000, 2600}, edge = {-2040, 2050};
  // The low halves 0xC001 and 0xFFFF have their top bit set, so a signed 16-bit multiplication
  // would take them for negative; 0x00010000 has no low half at all. The last case narrows the
  // range so that points are left out.
  const struct {
    const char* name;
    Scene reference, current;
    std::array<OrcMv, 6> predictors;  // Of the 16x16, the 16x8s, the 8x16s and the quadrants.
    uint32_t lambda;
    int limit;
  } cases[] = {
      {"far, flat", flat, flat, {{far, far, far, far, far, far}}, 0x0003C001, 400},
      {"edge, flat", flat, flat, {{edge, edge, far, edge, {8, -4}, edge}}, 0x00010000, 400},
      {"edge", Landscape, Moved(Landscape, kMotion), {{edge, {0, 0}, edge, far, edge, {-13, 7}}}, 0x0095FFFF, 400},
      {"near, limited",
       Landscape,
       Moved(Landscape, kMotion),
       {{{-12, 8}, {4, 0}, {0, 4}, {-4, 0}, {0, 0}, {8, 8}}},
       0x00078123,
       8},
  };
  constexpr int kEntries[] = {4 * kShape16x16, 4 * kShape16x8,     4 * kShape16x8 + 1,
                              4 * kShape8x16,  4 * kShape8x16 + 1, 4 * kShape8x8};
  for (const auto& test : cases) {
    for (const bool only16x16 : {false, true}) {
      AtMacroblock(test.reference, test.current, [&](OrcMeWindowSearch& ws, OrcMeSearchRecord& state) {
        const OrcMv centre = Peer::Start(ws, state, {.isReference = true})[0].mv;
        // Set after Start, so that the centre still comes from the macroblock's own lambda and
        // range, while both passes below see the new values.
        state.lambda = test.lambda;
        state.allowed = OrcMvRange::Around(test.limit);
        std::array<OrcMv, 16>& predictors = Peer::Predictors(ws, 0);
        for (int i = 0; i < 6; ++i) predictors[kEntries[i]] = test.predictors[i];
        // The model gives every quadrant the predictor of the first, so the other three are set to
        // the same vector.
        for (int quadrant = 1; quadrant < 4; ++quadrant) predictors[4 * kShape8x8 + quadrant] = test.predictors[5];
        const std::span<const OrcMv> points = Peer::Points(ws);
        SCOPED_TRACE(test.name);
        ExpectSame(ws.OrcMeWindowIntegerPassBatch_SSE2(0, centre, points, only16x16),
                   Model(state, centre, points, predictors, only16x16));
      });
    }
  }
}

// On a flat picture every point of the window costs the same against a far predictor: the first one keeps it.
TEST(WindowBatch, TheEarliestOfEqualPointsWins) {
  const Scene flat = [](double, double) { return 100; };
  AtMacroblock(flat, flat, [&](OrcMeWindowSearch& ws, OrcMeSearchRecord& state) {
    Peer::Start(ws, state, {.isReference = true});
    state.lambda = 0x0003C001;
    // From this predictor the differences near the centre are about 3000, all clamped to 2047, so
    // the distance no longer affects the cost.
    Peer::Predictors(ws, 0).fill({-3000, -3000});
    // The centre is also the expected winner, which relies on the window's first offset being
    // zero.
    const OrcMv centre = {8, -4};
    const OrcMeWindowSearch::Points best = ws.OrcMeWindowIntegerPassBatch_SSE2(0, centre, Peer::Points(ws), false);
    // 23 bits for each clamped component, at 3 + 0xC001 / 65536 per bit.
    constexpr uint32_t kCost = 46 * 3 + (46 * 0xC001 >> 16);
    // With no difference between the flat pictures only the vector is paid for, so partitions of
    // every size cost the same 138 + 34 = 172.
    OrcMeForEachPartition(kMbShapes, [&](OrcMeShape shape, int index) {
      EXPECT_EQ(best[4 * shape + index].mv, centre) << shape << ' ' << index;
      EXPECT_EQ(best[4 * shape + index].cost, kCost) << shape << ' ' << index;
    });
  });
}

}  // namespace
}  // namespace orcane
