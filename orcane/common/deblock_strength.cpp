// Boundary strengths (H.264 8.7.2.1). An edge is a word with one byte for each of its four segments.

#include "orcane/common/deblock_passes.h"
#include "orcane/common/dsp/deblock_edge.h"

namespace orcane {
namespace {

constexpr uint32_t kEverySegment = 0x01010101;

// One macroblock as its edges see it.
struct Side {
  const OrcDeblockMb& mb;
  const OrcPartMotion& motion;
};

// 1 in the segments of column or row `index` whose block has coefficients.
template <OrcEdgeDirection kDirection>
uint32_t CodedSegments(uint32_t codedBlocks, int index) {
  if (kDirection == kOrcHorizontalEdge) return (codedBlocks >> 4 * index & 15) * 0x00204081 & kEverySegment;
  const uint32_t column = codedBlocks >> index & 0x1111;
  const uint32_t halves = (column | column << 8) & 0x00110011;
  return (halves | halves << 4) & kEverySegment;
}

// The size, in blocks, of the runs in which a layout's motion does not change from left to right (`split`
// kOrcSplitLeftRight) or from top to bottom.
int UniformRun(OrcLayout layout, OrcSplit split) {
  if (!OrcHasQuadrants(layout)) return layout & split ? 2 : 4;
  return layout & 0x55 * split ? 1 : 2;
}

class StrengthPass {
 public:
  explicit StrengthPass(const OrcDeblockCtx& ctx) : ctx_(ctx), allIntra_(ctx.target.approximate) {}

  template <bool kMbaff>
  void Compute(int mbX, int mbY, OrcDeblockMbRecord& record) {
    record = {};
    const Side q = At(mbX, mbY);
    const int disableIdc = ctx_.slices[q.mb.slice].disableIdc;
    if (disableIdc == 1 || (allIntra_ && q.mb.qp[0] <= ctx_.target.qpThreshold)) return;
    const auto isFiltered = [&](int x, int y) {
      return x >= 0 && y >= 0 && (disableIdc == 0 || ctx_.Mb(x, y).slice == q.mb.slice);
    };
    inField_ = kMbaff ? q.mb.fieldMb : ctx_.target.fieldPicture;

    InnerEdges<kOrcVerticalEdge>(q, record.bs[0]);
    InnerEdges<kOrcHorizontalEdge>(q, record.bs[1]);
    if (isFiltered(mbX - 1, mbY)) {
      if (kMbaff && ctx_.Mb(mbX - 1, mbY).fieldMb != q.mb.fieldMb) {
        record.bs[0][0] = MixedLeftEdge(q.mb, mbX, mbY, 0);
        record.bs[0][4] = MixedLeftEdge(q.mb, mbX, mbY, 1);
      } else {
        record.bs[0][0] = OuterEdge<kOrcVerticalEdge>(At(mbX - 1, mbY), q);
      }
    }
    const int above = kMbaff ? OrcDeblockRowAbove(ctx_, mbX, mbY) : mbY - 1;
    if (!isFiltered(mbX, above)) return;
    if (kMbaff && ctx_.Mb(mbX, above).fieldMb != q.mb.fieldMb) {
      record.bs[1][0] = MixedTopEdge(ctx_.Mb(mbX, above), q.mb);
      if (!q.mb.fieldMb) record.bs[1][4] = MixedTopEdge(ctx_.Mb(mbX, above + 1), q.mb);
    } else {
      record.bs[1][0] = OuterEdge<kOrcHorizontalEdge>(At(mbX, above), q);
    }
  }

 private:
  Side At(int mbX, int mbY) const { return {ctx_.Mb(mbX, mbY), ctx_.target.motion(mbX, mbY)}; }
  bool IsIntra(const OrcDeblockMb& mb) const { return mb.intra | allIntra_; }

  bool Far(OrcMv a, OrcMv b) const {
    const int reachY = inField_ ? 1 : 3;
    return (static_cast<unsigned>(a.x - b.x + 3) > 6) | (static_cast<unsigned>(a.y - b.y + reachY) > 2u * reachY);
  }

  // Whether two blocks, given as 4 * y + x, predict differently however their lists are paired. An unused list has
  // no picture and a zero vector, so it needs no case of its own.
  bool OrcDeblockBsEdgeMv(const OrcPartMotion& p, int blockP, const OrcPartMotion& q, int blockQ) const {
    const int quadrantP = OrcQuadrantAt(blockP & 3, blockP >> 2), quadrantQ = OrcQuadrantAt(blockQ & 3, blockQ >> 2);
    const auto samePictures = [&](int first) {
      return (p.refPic[0][quadrantP] == q.refPic[first][quadrantQ]) &
             (p.refPic[1][quadrantP] == q.refPic[!first][quadrantQ]);
    };
    const auto anyFar = [&](int first) {
      return Far(p.mv[0][blockP], q.mv[first][blockQ]) | Far(p.mv[1][blockP], q.mv[!first][blockQ]);
    };
    const bool straight = anyFar(0) | !samePictures(0);
    return samePictures(1) ? straight & anyFar(1) : straight;
  }

  // 1 in the segments where column or row `indexP` of p moves differently from `indexQ` of q.
  template <OrcEdgeDirection kDirection>
  uint32_t MovedSegments(const OrcPartMotion& p, int indexP, const OrcPartMotion& q, int indexQ) const {
    constexpr int kAcross = kDirection == kOrcVerticalEdge ? 1 : 4, kAlong = 4 / kAcross;
    constexpr OrcSplit kSplit = kDirection == kOrcVerticalEdge ? kOrcSplitTopBottom : kOrcSplitLeftRight;
    const auto differs = [&](int segment) -> uint32_t {
      return OrcDeblockBsEdgeMv(p, kAcross * indexP + kAlong * segment, q, kAcross * indexQ + kAlong * segment);
    };
    const int run = std::min(UniformRun(p.layout, kSplit), UniformRun(q.layout, kSplit));
    if (run == 4) return differs(0) * kEverySegment;
    if (run == 2) return differs(0) * 0x00000101 | differs(2) * 0x01010000;
    uint32_t moved = 0;
    for (int segment = 0; segment < 4; ++segment) moved |= differs(segment) << 8 * segment;
    return moved;
  }

  static uint32_t Strengths(uint32_t coded, uint32_t moved) { return 2 * coded | (moved & ~coded); }

  template <OrcEdgeDirection kDirection>
  void InnerEdges(Side q, uint32_t (&bs)[5]) const {
    const uint32_t oddEdges = q.mb.transform8x8 ? 0 : ~0u;
    if (IsIntra(q.mb)) {
      bs[2] = 3 * kEverySegment;
      bs[1] = bs[3] = 3 * kEverySegment & oddEdges;
      return;
    }
    const int run =
        UniformRun(q.motion.layout, kDirection == kOrcVerticalEdge ? kOrcSplitLeftRight : kOrcSplitTopBottom);
    if (run == 4 && q.mb.codedBlocks == 0) return;
    const uint32_t onEitherSide = q.mb.codedBlocks | q.mb.codedBlocks << (kDirection == kOrcVerticalEdge ? 1 : 4);
    for (int edge = 1; edge < 4; ++edge) {
      const uint32_t moved = edge & (run - 1) ? 0 : MovedSegments<kDirection>(q.motion, edge - 1, q.motion, edge);
      bs[edge] = Strengths(CodedSegments<kDirection>(onEitherSide, edge), moved) & (edge & 1 ? oddEdges : ~0u);
    }
  }

  template <OrcEdgeDirection kDirection>
  uint32_t OuterEdge(Side p, Side q) const {
    if (IsIntra(p.mb) | q.mb.intra) return (kDirection == kOrcHorizontalEdge && inField_ ? 3 : 4) * kEverySegment;
    const uint32_t onEitherSide = q.mb.codedBlocks | p.mb.codedBlocks >> (kDirection == kOrcVerticalEdge ? 3 : 12);
    return Strengths(CodedSegments<kDirection>(onEitherSide, 0), MovedSegments<kDirection>(p.motion, 3, q.motion, 0));
  }

  // Between a frame and a field macroblock motion is never compared: it counts as different.
  uint32_t MixedTopEdge(const OrcDeblockMb& p, const OrcDeblockMb& q) const {
    if (IsIntra(p) | q.intra) return 3 * kEverySegment;
    return Strengths(CodedSegments<kOrcHorizontalEdge>(q.codedBlocks | p.codedBlocks >> 12, 0), kEverySegment);
  }

  // The eight lines that meet macroblock `half` of the left pair: a field of a frame macroblock, or the upper or
  // lower half of a field macroblock. The segments of the field macroblock's side are twice as long as the others.
  uint32_t MixedLeftEdge(const OrcDeblockMb& q, int mbX, int mbY, int half) const {
    const OrcDeblockMb& p = ctx_.Mb(mbX - 1, (mbY & ~1) + half);
    if (IsIntra(p) | q.intra) return 4 * kEverySegment;
    uint32_t coded = 0;
    for (int segment = 0; segment < 4; ++segment) {
      const int rowP = q.fieldMb ? segment : 2 * (mbY & 1) + segment / 2;
      const int rowQ = q.fieldMb ? 2 * half + segment / 2 : segment;
      coded |= ((p.codedBlocks >> (4 * rowP + 3) | q.codedBlocks >> 4 * rowQ) & 1u) << 8 * segment;
    }
    return Strengths(coded, kEverySegment);
  }

  const OrcDeblockCtx& ctx_;
  const bool allIntra_;
  bool inField_ = false;
};

}  // namespace

void OrcDeblockComputeBs(OrcDeblockCtx& ctx, OrcDeblockSpan span) {
  StrengthPass pass(ctx);
  const auto record = [&](int mbX, int mbY) -> OrcDeblockMbRecord& { return ctx.records[mbY * ctx.mbWidth + mbX]; };
  if (ctx.target.mbaff) {
    for (int mbY = 2 * span.row; mbY < 2 * span.row + 2; ++mbY)
      for (int mbX = span.first; mbX < span.end; ++mbX) pass.Compute<true>(mbX, mbY, record(mbX, mbY));
  } else {
    for (int mbX = span.first; mbX < span.end; ++mbX) pass.Compute<false>(mbX, span.row, record(mbX, span.row));
  }
}

}  // namespace orcane
