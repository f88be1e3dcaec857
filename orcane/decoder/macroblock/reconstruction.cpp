/*
 * Turns the parsed macroblocks of a row into picture samples, predicting first and adding the
 * residual in place. Reconstruct walks the records in order, gives runs of kCopy macroblocks to
 * motion compensation in one call and sends the rest through ReconstructMb, which picks a path by
 * the kind of prediction. A macroblock's coefficients are one packed stream: each luma step
 * returns the pointer behind what it consumed, and the chroma step begins there. Luma must
 * therefore come first and advance by exactly what the parser stored.
 */
#include "orcane/decoder/macroblock/reconstruction.h"

#include <bit>
#include <cstring>

#include "orcane/common/intra_modes.h"
#include "orcane/common/prefetch.h"

namespace orcane {
namespace {

constexpr int kPrefetchDistance = 3;

// OrcIntraBlockAvail for every set of neighbours and every square of `kSize` blocks, in coding order.
template <int kSize>
constexpr auto OrcIntraAvailTable = [] {
  constexpr int kBlocks = kSize * kSize;
  // mb.avail indexes the rows directly, so no flag in it may lie above kOrcAvailMiddleLeft. For
  // kSize 2 a row has four entries, for kSize 1 sixteen.
  std::array<std::array<uint8_t, 16 / kBlocks>, 2 * kOrcAvailMiddleLeft> table = {};
  for (unsigned mbAvail = 0; mbAvail < table.size(); ++mbAvail)
    for (int i = 0; i < 16; i += kBlocks)
      table[mbAvail][i / kBlocks] =
          static_cast<uint8_t>(OrcIntraBlockAvail(mbAvail, OrcBlockX(i), OrcBlockY(i), kSize));
  return table;
}();

// Quadrant 3 gives x = 8 * 1 and y = 4 * 2, so (8, 8).
Block<uint8_t> QuadrantOf(Block<uint8_t> luma, int quadrant) { return luma.At(8 * (quadrant & 1), 4 * (quadrant & 2)); }

// A damaged stream may ask for samples that are outside the picture, or that another thread is writing.
int PossibleMode(int mode, const uint8_t (&needs)[4], unsigned avail, int dcMode) {
  return OrcHasAll(avail, needs[mode]) ? mode : dcMode;
}

// For the lines that the macroblocks ahead will be written to; a quarter of them each time.
void OrcDecPrefetchMb(const OrcPlaneView& at, int mbX) {
  // Four macroblocks side by side share the work: column 5 fetches luma rows 4 to 7 and chroma
  // rows 2 and 3.
  for (int i = 0; i < 4; ++i) OrcPrefetch(at.luma.Row(4 * (mbX & 3) + i), 2 * kOrcMemAlignment);
  for (int i = 0; i < 2; ++i) OrcPrefetch(at.chroma.Row(2 * (mbX & 3) + i), 2 * kOrcMemAlignment);
}

}  // namespace

const int16_t* OrcRowReconCtx::OrcIntraRecon4x4Mb(const OrcRowMbRecord& mb, Block<uint8_t> luma) const {
  const int16_t* coefs = mb.coefs;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    for (int i = 0; i < 4; ++i) {
      const int index = 4 * quadrant + i, x = OrcBlockX(index), y = OrcBlockY(index);
      const Block<uint8_t> block = luma.At(4 * x, 4 * y);
      OrcIntraEdge edge;
      // The edge is gathered inside the loop because earlier blocks of this macroblock, residual
      // included, are among the neighbours.
      intra_.OrcIntraGatherNeighbours4x4(edge, block, OrcIntraAvailTable<1>[mb.avail][index]);
      intra_.OrcIntraPred4x4[mb.lumaModes[index]](block, edge);
      // Levels lie in coding order but codedBlocks is in raster order: index 2 is at x 0, y 1, so
      // it tests bit 4 and reads from coefs + 32.
      if (mb.codedBlocks >> (4 * y + x) & 1) transforms_.OrcXformInv4x4(block, coefs + 16 * i);
    }
    // A quadrant without its cbpLuma bit has no levels stored, so the pointer stays. codedBlocks
    // must have no bit set there, or the next quadrant's levels would be used.
    coefs += 64 * (mb.cbpLuma >> quadrant & 1);
  }
  return coefs;
}

const int16_t* OrcRowReconCtx::OrcIntraRecon8x8Mb(const OrcRowMbRecord& mb, Block<uint8_t> luma) const {
  const int16_t* coefs = mb.coefs;
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    const Block<uint8_t> block = QuadrantOf(luma, quadrant);
    OrcIntraEdge edge;
    intra_.OrcIntraGatherNeighbours8x8(edge, block, OrcIntraAvailTable<2>[mb.avail][quadrant]);
    intra_.OrcIntraPred8x8[mb.lumaModes[quadrant]](block, edge);
    if (!(mb.cbpLuma >> quadrant & 1)) continue;
    transforms_.OrcXformInv8x8(block, coefs);
    coefs += 64;
  }
  return coefs;
}

const int16_t* OrcRowReconCtx::OrcIntraRecon16x16(const OrcRowMbRecord& mb, Block<uint8_t> luma) const {
  intra_.OrcIntraPred16x16[PossibleMode(mb.lumaModes[0], kOrcIntra16x16ModeNeeds, mb.avail, kOrc16x16Dc)](luma, luma,
                                                                                                          mb.avail);
  return OrcXformRowIntra(mb, luma);
}

// Without AC levels the coefficients are the sixteen DC values alone.
inline const int16_t* OrcRowReconCtx::OrcXformRowIntra(const OrcRowMbRecord& mb, Block<uint8_t> luma) const {
  if (mb.cbpLuma != 0) return AddLumaResidual(mb, luma);
  transforms_.OrcXformInv16x16Dc(luma, mb.coefs);
  return mb.coefs + 16;
}

// Transforming an empty 4x4 block costs less than a branch that cannot be predicted.
inline const int16_t* OrcRowReconCtx::AddLumaResidual(const OrcRowMbRecord& mb, Block<uint8_t> luma) const {
  const int16_t* coefs = mb.coefs;
  // Each round drops the lowest set bit. With cbpLuma 10, quadrants 1 and 3 read at coefs and
  // coefs + 64, and the returned end is coefs + 128.
  for (unsigned quadrants = mb.cbpLuma; quadrants != 0; quadrants &= quadrants - 1, coefs += 64) {
    const Block<uint8_t> block = QuadrantOf(luma, std::countr_zero(quadrants));
    if (mb.transform8x8) {
      transforms_.OrcXformInv8x8(block, coefs);
    } else {
      transforms_.OrcXformInv4x4Pair(block, coefs);
      transforms_.OrcXformInv4x4Pair(block.At(0, 4), coefs + 32);
    }
  }
  return coefs;
}

inline void OrcRowReconCtx::OrcXformRowChroma(const OrcRowMbRecord& mb, Block<uint8_t> chroma,
                                              const int16_t* coefs) const {
  // A value of 1 means eight DC values, 2 means all 128 coefficients. OrcMbReconInter comes here
  // without testing lumaOnly, so a picture without chroma needs cbpChroma to be 0.
  if (mb.cbpChroma != 0)
    (mb.cbpChroma == 2 ? transforms_.OrcXformInvChroma : transforms_.OrcXformInvChromaDc)(chroma, coefs);
}

void OrcRowReconCtx::OrcMbReconPcm(const OrcRowMbRecord& mb, const OrcPlaneView& at) const {
  // A PCM macroblock keeps raw bytes where others keep coefficients: luma, then 64 of Cb, then 64
  // of Cr.
  const auto* samples = reinterpret_cast<const uint8_t*>(mb.coefs);
  for (int y = 0; y < 16; ++y) std::memcpy(at.luma.Row(y), samples + 16 * y, 16);
  if (slice_.input.lumaOnly) return;
  // The picture interleaves the two chroma planes: x 3, y 2 is a Cr sample, found 64 + 16 + 1 = 81
  // bytes past the luma.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) at.chroma(x, y) = samples[kOrcMbLumaSamples + 64 * (x & 1) + 8 * y + x / 2];
}

inline void OrcRowReconCtx::OrcMbReconInter(const OrcRowMbRecord& mb, const OrcSliceView& view,
                                            const OrcPlaneView& at) {
  inter_.OrcMcDecMb(mb, view);
  OrcXformRowChroma(mb, at.chroma, AddLumaResidual(mb, at.luma));
}

inline const int16_t* OrcRowReconCtx::OrcMbReconIntraLuma(const OrcRowMbRecord& mb, Block<uint8_t> luma) const {
  return mb.prediction == OrcMbPrediction::kIntra4x4   ? OrcIntraRecon4x4Mb(mb, luma)
         : mb.prediction == OrcMbPrediction::kIntra8x8 ? OrcIntraRecon8x8Mb(mb, luma)
                                                       : OrcIntraRecon16x16(mb, luma);
}

inline void OrcRowReconCtx::OrcIntraReconChroma(const OrcRowMbRecord& mb, Block<uint8_t> chroma,
                                                const int16_t* coefs) const {
  intra_.OrcIntraPredChroma[PossibleMode(mb.chromaMode, kOrcIntraChromaModeNeeds, mb.avail, kOrcChromaPredDc)](
      chroma, chroma, mb.avail);
  OrcXformRowChroma(mb, chroma, coefs);
}

inline void OrcRowReconCtx::OrcMbReconIntra(const OrcRowMbRecord& mb, const OrcPlaneView& at) const {
  // Luma is done as an argument, so it has finished and found the chroma coefficients before the
  // chroma begins.
  OrcIntraReconChroma(mb, at.chroma, OrcMbReconIntraLuma(mb, at.luma));
}

inline void OrcRowReconCtx::ReconstructMb(const OrcRowMbRecord& mb) {
  // A field macroblock is placed by its row within its field: mbY 5 becomes row 2 of the view.
  const OrcSliceView& view = slice_.View(mb.fieldMb, mb.mbY);
  const OrcPlaneView at = view.picture.Macroblock(mb.mbX, OrcRowInView(mb));
  OrcDecPrefetchMb(at, mb.mbX);
  if (mb.prediction == OrcMbPrediction::kInter) {
    OrcMbReconInter(mb, view, at);
  } else if (mb.prediction == OrcMbPrediction::kPcm) {
    OrcMbReconPcm(mb, at);
  } else if (slice_.input.lumaOnly) {
    OrcMbReconIntraLuma(mb, at.luma);
  } else {
    OrcMbReconIntra(mb, at);
  }
}

// A run is copied before the macroblock after it, which may predict from its samples. It ends with the row.
inline OrcCopyRun OrcRowReconCtx::CopyRunAt(const OrcRowMbRecord* first, const OrcRowMbRecord* end) const {
  const OrcPartMotion& motion = slice_.motion(first->mbX, first->mbY);
  OrcCopyRun run = {{motion.refIdx[0][0], motion.refIdx[1][0]}, first->mbY, first->mbX, 1};
  // The count grows inside the loop because Takes compares mbX with first + count: a run from
  // column 4 with two members accepts only column 6.
  for (const OrcRowMbRecord* mb = first + 1; mb != end && run.Takes(*mb, slice_.motion(mb->mbX, mb->mbY)); ++mb)
    ++run.count;
  return run;
}

void OrcRowReconCtx::Reconstruct(const OrcParsedRow& row) {
  const OrcRowMbRecord* const end = row.mbs.data() + row.count;
  for (const OrcRowMbRecord* mb = row.mbs.data(); mb != end;) {
    if (end - mb > kPrefetchDistance) {
      // The row may have been written by another core.
      const OrcRowMbRecord& ahead = mb[kPrefetchDistance];
      OrcPrefetch(&ahead, 4 * kOrcMemAlignment);
      OrcPrefetch(ahead.coefs, 0, 6 * kOrcMemAlignment);
      inter_.Prefetch(ahead);
    }
    if (mb->prediction != OrcMbPrediction::kCopy) {
      ReconstructMb(*mb++);
      continue;
    }
    const OrcCopyRun run = CopyRunAt(mb, end);
    inter_.OrcDecCopyRefBlock(run, slice_.views[0]);
    mb += run.count;
  }
}

}  // namespace orcane
