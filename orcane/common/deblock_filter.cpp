// Walks the edges of macroblocks in the order of H.264 8.7, and finds each edge's thresholds (8.7.2.2).

#include "orcane/common/deblock_passes.h"
#include "orcane/common/deblock_tables.h"
#include "orcane/common/dsp/deblock_edge.h"
#include "orcane/common/transform_tables.h"

namespace orcane {
namespace {

struct Samples {
  Block<uint8_t> luma;
  Block<uint8_t> chroma;

  Samples At(int x, int y) const { return {luma.At(x, y), chroma.At(x, y / 2)}; }
  Samples Field(int parity) const { return {luma.Field(parity), chroma.Field(parity)}; }
};

// The thresholds of one plane between two macroblocks, or inside one.
struct Thresholds {
  uint32_t alpha;
  uint32_t beta;
  const int8_t* tc0;

  // The QPs of the two sides are averaged, rounding up, and the offsets come from the slice the
  // caller passes, that of the current macroblock q. QPs 26 and 29 give 28; with an offset of 6,
  // alpha and tc0 are read at index 34. Clipping keeps the index inside the tables when an offset
  // leads past either end.
  Thresholds(const OrcDeblockMb& p, const OrcDeblockMb& q, int plane, const OrcDeblockSliceParams& slice) {
    const int qp = (p.qp[plane] + q.qp[plane] + 1) >> 1;
    const int indexA = Clip3(0, kOrcMaxQp, qp + slice.filterOffsetA);
    alpha = OrcDeblockAlphaTable[indexA];
    beta = OrcDeblockBetaTable[Clip3(0, kOrcMaxQp, qp + slice.filterOffsetB)];
    tc0 = OrcDeblockTc0Table[indexA];
  }

  uint32_t Tc0Of(uint32_t bs) const {
    uint32_t values = 0;
    // Each strength byte is replaced by its tc0 entry. The cast to uint8_t keeps a negative entry
    // from spreading its sign bits into the segments above it. Strength 4 selects entry 0, as
    // strength 0 does.
    for (int shift = 0; shift < 32; shift += 8) values |= uint32_t{static_cast<uint8_t>(tc0[bs >> shift & 3])} << shift;
    return values;
  }
};

// An edge has strength 4 in all of its segments or in none.
constexpr bool IsStrong(uint32_t bs) { return bs & 4; }

template <bool kMbaff>
class MbFilter {
 public:
  MbFilter(const OrcDeblockCtx& ctx, int mbX, int mbY, bool hasChroma)
      : ctx_(ctx), mb_(ctx.Mb(mbX, mbY)), slice_(ctx.slices[mb_.slice]), mbX_(mbX), mbY_(mbY), hasChroma_(hasChroma) {}

  void Filter(Samples at, const OrcDeblockMbRecord& record) const {
    // Vertical edges go before horizontal ones, which work on their output. Word 0 is zero where
    // there is no neighbour to filter against, so LeftEdge and TopEdge do not look up a macroblock
    // outside the picture. Where word 4 is in use, word 0 is nonzero too, so testing word 0 is
    // enough.
    if (record.bs[0][0] != 0) LeftEdge(at, record.bs[0]);
    InnerEdges<kOrcVerticalEdge>(at, record.bs[0]);
    if (record.bs[1][0] != 0) TopEdge(at, record.bs[1]);
    InnerEdges<kOrcHorizontalEdge>(at, record.bs[1]);
  }

 private:
  static void LumaEdge(const OrcDeblockKernels::Filter (&filters)[2], Block<uint8_t> edge, const Thresholds& y,
                       uint32_t bs) {
    // The first filter of the two takes strengths below 4, the second takes strength 4.
    filters[IsStrong(bs)](edge, {y.alpha, y.beta, {y.Tc0Of(bs)}});
  }

  // Those of Cb serve Cr as well unless the two components' QPs differ on the edge.
  [[gnu::always_inline]] OrcEdgeLimits OrcDeblockChromaThresholds(const OrcDeblockMb& p, uint32_t bs) const {
    const Thresholds cb(p, mb_, 1, slice_);
    // The low byte is for Cb and the next for Cr, so the factor 0x101 gives both the same value:
    // 0x28 becomes 0x2828.
    const OrcEdgeLimits limits = {cb.alpha * 0x101, cb.beta * 0x101, {cb.Tc0Of(bs), cb.Tc0Of(bs)}};
    // Equal sums give equal averages and so equal thresholds. Unequal sums may still round to the
    // same average, and then the second lookup merely repeats the first.
    if (p.qp[1] + mb_.qp[1] == p.qp[2] + mb_.qp[2]) return limits;
    const Thresholds cr(p, mb_, 2, slice_);
    return {cb.alpha | cr.alpha << 8, cb.beta | cr.beta << 8, {limits.tc0[0], cr.Tc0Of(bs)}};
  }

  [[gnu::always_inline]] void ChromaEdge(const OrcDeblockKernels::Filter (&filters)[2], Block<uint8_t> edge,
                                         const OrcDeblockMb& p, uint32_t bs) const {
    if (hasChroma_) filters[IsStrong(bs)](edge, OrcDeblockChromaThresholds(p, bs));
  }

  [[gnu::always_inline]] void OuterEdge(const OrcDeblockKernels& kernels, OrcEdgeDirection direction, Samples at,
                                        const OrcDeblockMb& p, uint32_t bs) const {
    LumaEdge(kernels.luma[direction], at.luma, Thresholds(p, mb_, 0, slice_), bs);
    ChromaEdge(kernels.chroma[direction], at.chroma, p, bs);
  }

  void LeftEdge(Samples at, const uint32_t (&bs)[5]) const {
    if (!kMbaff || bs[4] == 0) return OuterEdge(*ctx_.kernels, kOrcVerticalEdge, at, ctx_.Mb(mbX_ - 1, mbY_), bs[0]);
    for (int half = 0; half < 2; ++half) {
      // A field macroblock meets the upper left frame macroblock with its first eight lines and
      // the lower one with the rest. A frame macroblock meets the two left field macroblocks on
      // alternate lines. Either way a half has eight lines, hence the half-edge kernels.
      const Samples lines = mb_.fieldMb ? at.At(0, 8 * half) : at.Field(half);
      OuterEdge(kOrcDeblockHalfEdgeKernels, kOrcVerticalEdge, lines, ctx_.Mb(mbX_ - 1, (mbY_ & ~1) + half),
                bs[4 * half]);
    }
  }

  // Below a field pair a frame macroblock is filtered field by field.
  void TopEdge(Samples at, const uint32_t (&bs)[5]) const {
    const int above = kMbaff ? OrcDeblockRowAbove(ctx_, mbX_, mbY_) : mbY_ - 1;
    if (!kMbaff || bs[4] == 0) return OuterEdge(*ctx_.kernels, kOrcHorizontalEdge, at, ctx_.Mb(mbX_, above), bs[0]);
    // Stepping by field makes the lines above the edge those of the field macroblock of the same
    // parity, so each parity takes its own QP and strengths.
    for (int parity = 0; parity < 2; ++parity)
      OuterEdge(*ctx_.kernels, kOrcHorizontalEdge, at.Field(parity), ctx_.Mb(mbX_, above + parity), bs[4 * parity]);
  }

  template <OrcEdgeDirection kDirection>
  void InnerEdges(Samples at, const uint32_t (&bs)[5]) const {
    // Words 0 and 4 belong to the outer edge and are left out.
    if ((bs[1] | bs[2] | bs[3]) == 0) return;
    const auto edgeAt = [&](int edge) {
      return kDirection == kOrcVerticalEdge ? at.At(4 * edge, 0) : at.At(0, 4 * edge);
    };
    // Both sides are the same macroblock, so one set of thresholds serves all three edges.
    const Thresholds luma(mb_, mb_, 0, slice_);
    for (int edge = 1; edge < 4; ++edge) {
      if (bs[edge] == 0) continue;
      LumaEdge(ctx_.kernels->luma[kDirection], edgeAt(edge).luma, luma, bs[edge]);
      if (edge == 2) ChromaEdge(ctx_.kernels->chroma[kDirection], edgeAt(edge).chroma, mb_, bs[edge]);
    }
  }

  const OrcDeblockCtx& ctx_;
  const OrcDeblockMb& mb_;
  const OrcDeblockSliceParams& slice_;
  const int mbX_;
  const int mbY_;
  const bool hasChroma_;
};

}  // namespace

void OrcDeblockFilterSpan(const OrcDeblockCtx& ctx, OrcDeblockSpan span, Block<uint8_t> luma, Block<uint8_t> chroma) {
  // Without chroma its block is only carried along, and luma keeps the arithmetic on it valid.
  const bool hasChroma = chroma.data != nullptr;
  const Samples row = {luma, hasChroma ? chroma : luma};
  const auto record = [&](int mbX, int mbY) -> const auto& { return ctx.records[mbY * ctx.mbWidth + mbX]; };
  if (!ctx.target.mbaff) {
    for (int mbX = span.first; mbX < span.end; ++mbX)
      MbFilter<false>(ctx, mbX, span.row, hasChroma).Filter(row.At(16 * mbX, 0), record(mbX, span.row));
    return;
  }
  for (int mbX = span.first; mbX < span.end; ++mbX) {
    const Samples pair = row.At(16 * mbX, 0);
    // The top macroblock goes first, since the top edge of a lower frame macroblock borders on its
    // samples.
    for (int bottom = 0; bottom < 2; ++bottom) {
      const int mbY = 2 * span.row + bottom;
      // In a field pair the two macroblocks share all 32 lines, one on the even and one on the odd
      // lines. In a frame pair the second starts 16 lines down.
      const Samples at = ctx.Mb(mbX, mbY).fieldMb ? pair.Field(bottom) : pair.At(0, 16 * bottom);
      MbFilter<true>(ctx, mbX, mbY, hasChroma).Filter(at, record(mbX, mbY));
    }
  }
}

}  // namespace orcane
