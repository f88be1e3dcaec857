// The window search's whole-sample pass in batches: the quadrant SADs of a run of points first, then for each point
// the vector costs against the six predictors of a list side by side in 16-bit lanes, and the nine partition costs
// in the four 32-bit registers of an OrcMePartSads.

#include "orcane/common/dsp/sse2.h"
#include "orcane/encoder/search/window_search.h"

namespace orcane {
namespace {

using namespace sse2;

// Points measured before any is priced; a longer run is taken in batches of this many.
constexpr size_t kBatchPoints = 64;

// The partition entry whose predictor each 16-bit lane holds. Every quadrant has the predictor of the first, and the
// repeats let unpacking give each register of an OrcMePartSads its own costs in its leading lanes.
constexpr std::array<int, 8> kLaneEntry = {
    0, 0, 4 * kShape16x8, 4 * kShape16x8 + 1, 4 * kShape8x16, 4 * kShape8x16 + 1, 4 * kShape8x8, 4 * kShape8x8};

// Unsigned 32-bit costs are compared as signed ones with the top bit flipped.
ORC_INLINE __m128i FlipTopBits(__m128i costs) { return _mm_xor_si128(costs, _mm_set1_epi32(INT32_MIN)); }

struct Batch {
  size_t count = 0;
  std::array<OrcMv, kBatchPoints> mvs;
  std::array<OrcMeCosts<4>, kBatchPoints> quadrants;
};

// The cheapest point of every partition so far, one register of costs and one of vectors per shape.
class PartitionBests {
 public:
  PartitionBests(const std::array<OrcMv, 16>& predictors, uint32_t lambda, int shapes)
      : lambdaHigh_(_mm_set1_epi16(static_cast<int16_t>(lambda >> 16))),
        lambdaLow_(_mm_set1_epi16(static_cast<int16_t>(lambda & 0xFFFF))),
        shapes_(shapes) {
    alignas(16) std::array<int16_t, 8> x{}, y{};
    for (size_t lane = 0; lane < kLaneEntry.size(); ++lane) {
      if (kLaneEntry[lane] >= 4 * shapes) continue;  // Not priced, and perhaps not predicted.
      x[lane] = predictors[kLaneEntry[lane]].x;
      y[lane] = predictors[kLaneEntry[lane]].y;
    }
    predictorX_ = LoadAligned(x.data());
    predictorY_ = LoadAligned(y.data());
    for (int shape = 0; shape < kMbShapes; ++shape) {
      partitions_[shape] = _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(kPartitionCount[shape]));
      cost_[shape] = FlipTopBits(_mm_set1_epi32(static_cast<int32_t>(kNoCost)));
      mv_[shape] = _mm_setzero_si128();
    }
  }

  // Strictly cheaper only, so that an earlier point keeps a tie.
  void Offer(OrcMv mv, const OrcMePartSads& sads) {
    const __m128i vectorCosts = VectorCosts(mv);
    const __m128i leading = _mm_unpacklo_epi16(vectorCosts, _mm_setzero_si128());
    const __m128i trailing = _mm_unpackhi_epi16(vectorCosts, _mm_setzero_si128());
    const __m128i byShape[kMbShapes] = {leading, _mm_shuffle_epi32(leading, _MM_SHUFFLE(3, 3, 3, 2)), trailing,
                                        _mm_shuffle_epi32(trailing, _MM_SHUFFLE(2, 2, 2, 2))};
    const __m128i packed = _mm_set1_epi32(static_cast<int32_t>(mv.Packed()));
    for (int shape = 0; shape < shapes_; ++shape) {
      const __m128i cost = FlipTopBits(_mm_add_epi32(Load<16>(&sads[4 * shape]), byShape[shape]));
      const __m128i cheaper = _mm_and_si128(_mm_cmplt_epi32(cost, cost_[shape]), partitions_[shape]);
      cost_[shape] = Select(cheaper, cost, cost_[shape]);
      mv_[shape] = Select(cheaper, packed, mv_[shape]);
    }
  }

  OrcMeWindowSearch::Points Points() const {
    OrcMeWindowSearch::Points points{};
    for (int shape = 0; shape < shapes_; ++shape) {
      alignas(16) std::array<uint32_t, 4> costs, mvs;
      StoreAligned(costs.data(), FlipTopBits(cost_[shape]));
      StoreAligned(mvs.data(), mv_[shape]);
      for (int index = 0; index < 4; ++index) points[4 * shape + index] = {OrcMv::FromPacked(mvs[index]), costs[index]};
    }
    return points;
  }

 private:
  // ((bits(dx) + bits(dy)) x lambda) >> 16 per predictor, as bits x the high half + (bits x the low half) >> 16. Both
  // fit 16 bits while the lambda stays below 1424 << 16; the encoder's lambdas stay below 150 << 16. Vectors and
  // predictors lie within the standard's range, so their differences cannot wrap.
  __m128i VectorCosts(OrcMv mv) const {
    const __m128i limit = _mm_set1_epi16(kMaxCostedMvd);
    const auto clamped = [&](int component, __m128i predictors) {
      const __m128i difference = _mm_sub_epi16(_mm_set1_epi16(static_cast<int16_t>(component)), predictors);
      return _mm_min_epi16(_mm_max_epi16(difference, _mm_sub_epi16(_mm_setzero_si128(), limit)), limit);
    };
    alignas(16) std::array<int16_t, 8> dx, dy;
    StoreAligned(dx.data(), clamped(mv.x, predictorX_));
    StoreAligned(dy.data(), clamped(mv.y, predictorY_));
    alignas(16) std::array<uint16_t, 8> bits;
    for (size_t lane = 0; lane < bits.size(); ++lane)
      bits[lane] = static_cast<uint16_t>(OrcMeMvdBitsLookup(dx[lane]) + OrcMeMvdBitsLookup(dy[lane]));
    const __m128i lengths = LoadAligned(bits.data());
    return _mm_add_epi16(_mm_mullo_epi16(lengths, lambdaHigh_), _mm_mulhi_epu16(lengths, lambdaLow_));
  }

  __m128i predictorX_, predictorY_;
  __m128i lambdaHigh_, lambdaLow_;
  int shapes_;
  __m128i partitions_[kMbShapes];  // The lanes that hold a partition of the shape.
  __m128i cost_[kMbShapes];        // With the top bits flipped.
  __m128i mv_[kMbShapes];
};

}  // namespace

OrcMeWindowSearch::Points OrcMeWindowSearch::OrcMeWindowIntegerPassBatch_SSE2(int list, OrcMv centre,
                                                                              std::span<const OrcMv> offsets,
                                                                              bool only16x16) const {
  // Where the macroblock allows 16x16 alone, the other predictors are not known.
  PartitionBests bests(lists_[list].predictors, state_->lambda, only16x16 ? 1 : ShapeCount());
  const OrcMeMb& mb = *state_->mb;
  Batch batch;
  while (!offsets.empty()) {
    const std::span<const OrcMv> run = offsets.first(std::min(kBatchPoints, offsets.size()));
    offsets = offsets.subspan(run.size());
    batch.count = 0;
    for (const OrcMv offset : run) {
      const OrcMv mv = centre + offset;
      if (!state_->allowed.Contains(mv)) continue;
      batch.mvs[batch.count] = mv;
      batch.quadrants[batch.count++] = OrcMeQpelQuadSad(state_->Planes(list, 0), mv, mb.Origin(), mb.source.luma);
    }
    for (size_t i = 0; i < batch.count; ++i) bests.Offer(batch.mvs[i], OrcMePartSadsOf(batch.quadrants[i]));
  }
  return bests.Points();
}

}  // namespace orcane
