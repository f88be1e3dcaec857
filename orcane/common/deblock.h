// The deblocking filter of a picture (H.264 8.7): what the macroblock layer records for it, and the hand-out of its
// work. Each row of macroblocks (of pairs, in an MBAFF frame) goes through two passes: boundary strengths, which any
// number of threads may compute at once, and filtering, which runs in order.

#pragma once

#include <cstdint>
#include <mutex>

#include "orcane/common/block.h"
#include "orcane/common/mb_record.h"
#include "orcane/os/cpu.h"
#include "orcane/os/memory.h"

namespace orcane {

struct OrcDeblockKernels;

inline constexpr int kOrcMaxSlices = 64;

// The slice index of concealed macroblocks, which are never filtered.
inline constexpr int kOrcConcealedSlice = kOrcMaxSlices;

// The result of OrcDeblockPicture when some macroblock was never made ready.
inline constexpr OrcStatus OrcErrDeblockIncomplete = -1;

struct OrcDeblockSliceParams {
  uint8_t disableIdc = 1;    // disable_deblocking_filter_idc
  int8_t filterOffsetA = 0;  // slice_alpha_c0_offset_div2 << 1
  int8_t filterOffsetB = 0;
};

// What the filter needs to know of a macroblock besides its motion.
struct OrcDeblockMb {
  uint16_t codedBlocks;  // bit 4 * y + x: the luma block lies in a transform block with coefficients
  uint8_t qp[3];         // Y, Cb, Cr
  uint8_t slice;
  bool intra;
  bool transform8x8;
  bool fieldMb;

  // `qps` are those of QP 0 for an I_PCM macroblock.
  static OrcDeblockMb Of(const OrcMbRecord& mb, const uint8_t (&qps)[3], int slice) {
    return {.codedBlocks = OrcMbCoefMask(mb),
            .qp = {qps[0], qps[1], qps[2]},
            .slice = static_cast<uint8_t>(slice),
            .intra = mb.IsIntra(),
            .transform8x8 = mb.transform_size_8x8_flag,
            .fieldMb = mb.mb_field_decoding_flag};
  }
};

// The boundary strengths of a macroblock: [0] vertical edges, [1] horizontal ones. Each word is an edge, with a byte
// for each of its four segments from the low end. Word 4 is the second half of edge 0 where an MBAFF macroblock meets
// both macroblocks of a pair of the other kind.
struct OrcDeblockMbRecord {
  uint32_t bs[2][5];
};

// Takes the lines of a picture as their samples become final, from the top down and from one thread at a time.
class OrcLineSink {
 public:
  // The blocks begin at line `firstLine` and at chroma line `firstLine / 2`. Both line numbers are even.
  virtual void TakeLines(Block<const uint8_t> luma, Block<const uint8_t> chroma, int firstLine, int endLine) = 0;

 protected:
  ~OrcLineSink() = default;
};

// The picture to filter: a frame, or a field with the blocks of that field.
struct OrcDeblockTarget {
  Block<uint8_t> luma;
  Block<uint8_t> chroma;  // null for a picture that has only luma
  Block<const OrcPartMotion> motion;
  int mbRows = 0;
  bool fieldPicture = false;
  bool mbaff = false;
  OrcLineSink* sink = nullptr;

  // Approximate deblocking is for pictures that only have to look right. It leaves the picture alone and filters a
  // copy for the sink, taking every macroblock for intra and passing over those whose QP is not above the threshold.
  bool approximate = false;
  int qpThreshold = 25;
};

enum class OrcDeblockRowState : uint8_t { kPending, kReady, kComputingBs, kBsDone, kFiltering, kFinished };

struct OrcDeblockRow {
  int readyMbs;
  OrcDeblockRowState state;
};

struct OrcDeblockCtx {
  int mbWidth = 0;
  const OrcDeblockKernels* kernels = nullptr;
  OrcDeblockTarget target;

  // Written by the slices, each before it makes its macroblocks ready.
  OrcDeblockSliceParams slices[kOrcMaxSlices + 1];
  OrcBuffer<OrcDeblockMb> mbs;  // [mbY * mbWidth + mbX]

  OrcBuffer<OrcDeblockMbRecord, OrcMemScheme::kCacheLine> records;
  OrcBuffer<uint8_t> band;  // the copy that approximate deblocking works on

  std::mutex rowMutex;  // guards the members below
  OrcBuffer<OrcDeblockRow> rows;
  int nextBsRow = 0;
  int nextFilterRow = 0;

  OrcDeblockMb& Mb(int mbX, int mbY) { return mbs[mbY * mbWidth + mbX]; }
  const OrcDeblockMb& Mb(int mbX, int mbY) const { return mbs[mbY * mbWidth + mbX]; }
};

// Sizes the context for frames of this many macroblocks, and keeps the kernels.
[[nodiscard]] OrcStatus OrcDeblockCreate(OrcDeblockCtx& ctx, int mbWidth, int mbHeight, OrcSimd simd);

// Begins a picture with no macroblock ready. It keeps `slices` and `mbs`.
void OrcDeblockStartPicture(OrcDeblockCtx& ctx, const OrcDeblockTarget& target);

// OrcErrBadData for an index of kOrcMaxSlices or more.
OrcStatus OrcDeblockSetSliceParams(OrcDeblockCtx& ctx, int slice, int disableIdc, int alphaDiv2, int betaDiv2);

// Declares the macroblocks with addresses first .. end - 1 reconstructed, recorded, and no longer needed by intra
// prediction. Each macroblock of a picture is declared once, in any order and from any thread.
void OrcDeblockSetRowState(OrcDeblockCtx& ctx, int first, int end);

// Records those macroblocks as concealed, with no motion in `motion` (the target's), and declares them ready.
void OrcDeblockSetConcealed(OrcDeblockCtx& ctx, Block<OrcPartMotion> motion, int first, int end);

// Works on the calling thread until no row can be advanced. Several threads may call it at once.
void OrcDeblockPictureWorker(OrcDeblockCtx& ctx);

// Does what is left, when no other thread is at work: OrcOk, or OrcErrDeblockIncomplete.
OrcStatus OrcDeblockPicture(OrcDeblockCtx& ctx);

// Filters `count` macroblocks of a picture without MBAFF on the calling thread, for a caller that keeps the order
// itself: all macroblocks before `first` have been filtered. It does not use the row states or the sink.
void OrcDeblockMbRange(OrcDeblockCtx& ctx, int first, int count);

}  // namespace orcane
