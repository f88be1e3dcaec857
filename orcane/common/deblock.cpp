/*
 * Drives the deblocking of a picture row by row. Callers count macroblocks as ready under
 * `rowMutex`; workers then claim a complete row for boundary strengths and later for filtering,
 * changing its state under the lock but doing the work outside it. Filtering runs in place, or in
 * a band of copied lines for approximate deblocking, and final lines go to the sink if there is
 * one. A context is created once, and each picture has to be started before its rows are declared
 * ready. OrcDeblockMbRange runs both passes directly and leaves the row states alone.
 */
#include "orcane/common/deblock.h"

#include <cstring>
#include <optional>

#include "orcane/common/deblock_passes.h"
#include "orcane/common/dsp/deblock_edge.h"

namespace orcane {
namespace {

// The band has room for a row of pairs and for the lines above it that the filter still reaches.
constexpr int kBandContextLines = 8;
constexpr int kBandLumaLines = kBandContextLines + 32;
constexpr int kBandLines = kBandLumaLines * 3 / 2;

int RowCount(const OrcDeblockCtx& ctx) { return ctx.target.mbRows >> ctx.target.mbaff; }
int MbsPerRow(const OrcDeblockCtx& ctx) { return ctx.mbWidth << ctx.target.mbaff; }
int LinesPerRow(const OrcDeblockCtx& ctx) { return 16 << ctx.target.mbaff; }

// Null stays null.
Block<uint8_t> FromLine(Block<uint8_t> plane, int line) { return plane.data ? plane.At(0, line) : plane; }

void CopyLines(Block<uint8_t> to, Block<const uint8_t> from, int bytes, int lines) {
  for (int y = 0; y < lines; ++y) std::memcpy(to.Row(y), from.Row(y), bytes);
}

// Moves the band down to `row` of one plane, whose rows have `lines` lines, and returns the row's place in it.
Block<uint8_t> AdvanceBand(Block<uint8_t> band, Block<uint8_t> plane, int row, int lines) {
  if (!plane.data) return plane;
  const int bytes = static_cast<int>(band.stride), kept = lines / 4;
  if (row > 0) CopyLines(band.At(0, -kept), band.At(0, lines - kept), bytes, kept);
  CopyLines(band, plane.At(0, row * lines), bytes, lines);
  return band;
}

// Filtering the next row can still change the last quarter of this one, so the sink gets those lines with that row.
void OrcDeblockRowsOutput(OrcDeblockCtx& ctx, int row) {
  const OrcDeblockTarget& target = ctx.target;
  if (target.approximate && !target.sink) return;
  const int lines = LinesPerRow(ctx);
  Block<uint8_t> luma = FromLine(target.luma, row * lines), chroma = FromLine(target.chroma, row * lines / 2);
  if (target.approximate) {
    const Block<uint8_t> band = {ctx.band.data(), 16 * ctx.mbWidth};
    luma = AdvanceBand(band.At(0, kBandContextLines), target.luma, row, lines);
    chroma = AdvanceBand(band.At(0, kBandLumaLines + kBandContextLines / 2), target.chroma, row, lines / 2);
  }
  OrcDeblockFilterSpan(ctx, {row, 0, ctx.mbWidth}, luma, chroma);
  if (!target.sink) return;
  const int first = row == 0 ? 0 : -lines / 4;
  const int end = row + 1 == RowCount(ctx) ? lines : lines - lines / 4;
  target.sink->TakeLines(FromLine(luma, first), FromLine(chroma, first / 2), row * lines + first, row * lines + end);
}

struct OrcDeblockRowJob {
  int row;
  bool filter;
};

// Filtering goes first. Strengths wait for the rows above to be ready, filtering for them to be finished.
std::optional<OrcDeblockRowJob> OrcDeblockNextRowJob(OrcDeblockCtx& ctx) {
  const auto claim = [&ctx](int row, OrcDeblockRowState from, OrcDeblockRowState to) {
    // Both row indexes end up one past the last row, so the bound is tested before the state is
    // read.
    if (row == RowCount(ctx) || ctx.rows[row].state != from) return false;
    ctx.rows[row].state = to;
    return true;
  };
  // This index stays put until the worker has finished the row. Meanwhile kFiltering makes other
  // claims on it fail, so one thread filters at a time.
  if (claim(ctx.nextFilterRow, OrcDeblockRowState::kBsDone, OrcDeblockRowState::kFiltering))
    return OrcDeblockRowJob{ctx.nextFilterRow, true};
  // This index moves on at once, so other threads can compute the strengths of the following rows
  // in parallel.
  if (claim(ctx.nextBsRow, OrcDeblockRowState::kReady, OrcDeblockRowState::kComputingBs))
    return OrcDeblockRowJob{ctx.nextBsRow++, false};
  return std::nullopt;
}

// Calls `visit(row, first, end)` for the part that each row of `rowLength` has of the addresses first .. end - 1.
template <class Visit>
void ForEachRowOf(int first, int end, int rowLength, Visit visit) {
  while (first < end) {
    // With rows of 10, the range 5 to 25 is visited as (0, 5, 10), (1, 0, 10) and (2, 0, 5). An
    // empty range visits nothing.
    const int row = first / rowLength, start = row * rowLength, stop = std::min(end, start + rowLength);
    visit(row, first - start, stop - start);
    first = stop;
  }
}

// Rows are finished in order, so the count of them tells.
bool OrcDeblockAllRowsDone(const OrcDeblockCtx& ctx) { return ctx.nextFilterRow == RowCount(ctx); }

}  // namespace

OrcStatus OrcDeblockCreate(OrcDeblockCtx& ctx, int mbWidth, int mbHeight, OrcSimd simd) {
  const size_t mbCount = static_cast<size_t>(mbWidth) * mbHeight;
  ctx.mbWidth = mbWidth;
  ctx.kernels = &OrcDeblockKernelsFor(simd);
  ORC_TRY(ctx.mbs.AllocateCleared(mbCount));
  // The records need no clearing, because the strength pass resets each one before filling it.
  ORC_TRY(ctx.records.Allocate(mbCount));
  ORC_TRY(ctx.band.Allocate(static_cast<size_t>(16 * mbWidth) * kBandLines));
  return ctx.rows.AllocateCleared(mbHeight);
}

void OrcDeblockStartPicture(OrcDeblockCtx& ctx, const OrcDeblockTarget& target) {
  ctx.target = target;
  // This runs without the lock, so no thread may still be working on the previous picture.
  std::fill(ctx.rows.begin(), ctx.rows.end(), OrcDeblockRow{0, OrcDeblockRowState::kPending});
  ctx.nextBsRow = ctx.nextFilterRow = 0;
}

OrcStatus OrcDeblockSetSliceParams(OrcDeblockCtx& ctx, int slice, int disableIdc, int alphaDiv2, int betaDiv2) {
  // The array does have an entry at kOrcMaxSlices, but it must keep its default `disableIdc` of 1,
  // which turns filtering off for concealed macroblocks.
  if (slice < 0 || slice >= kOrcMaxSlices) return OrcErrBadData;
  ctx.slices[slice] = {static_cast<uint8_t>(disableIdc), static_cast<int8_t>(2 * alphaDiv2),
                       static_cast<int8_t>(2 * betaDiv2)};
  return OrcOk;
}

void OrcDeblockSetRowState(OrcDeblockCtx& ctx, int first, int end) {
  // The lock also makes what the caller wrote about these macroblocks visible to the worker that
  // later claims the row.
  const std::lock_guard lock(ctx.rowMutex);
  ForEachRowOf(first, end, MbsPerRow(ctx), [&ctx](int row, int from, int to) {
    // A macroblock declared twice would count twice and could make the row ready too early.
    ctx.rows[row].readyMbs += to - from;
    if (ctx.rows[row].readyMbs == MbsPerRow(ctx)) ctx.rows[row].state = OrcDeblockRowState::kReady;
  });
}

void OrcDeblockSetConcealed(OrcDeblockCtx& ctx, Block<OrcPartMotion> motion, int first, int end) {
  const int pairs = ctx.target.mbaff;
  ForEachRowOf(first, end, MbsPerRow(ctx), [&](int row, int from, int to) {
    for (int i = from; i < to; ++i) {
      // MBAFF addresses go through a pair from top to bottom before the next column: address 5 of
      // pair row 2 is column 2, row 5. Without pairs, address 5 of row 2 is column 5, row 2.
      const int mbX = i >> pairs, mbY = (row << pairs) + (i & pairs);
      ctx.Mb(mbX, mbY) = {.slice = kOrcConcealedSlice, .intra = true};
      motion(mbX, mbY) = {};
    }
  });
  OrcDeblockSetRowState(ctx, first, end);
}

void OrcDeblockPictureWorker(OrcDeblockCtx& ctx) {
  std::unique_lock lock(ctx.rowMutex);
  // A worker may leave while others are busy, since each of them looks again after finishing its
  // row. Rows that become ready after all have left need another call.
  while (const std::optional<OrcDeblockRowJob> job = OrcDeblockNextRowJob(ctx)) {
    lock.unlock();
    if (job->filter) {
      OrcDeblockRowsOutput(ctx, job->row);
    } else {
      OrcDeblockComputeBs(ctx, {job->row, 0, ctx.mbWidth});
    }
    lock.lock();
    ctx.rows[job->row].state = job->filter ? OrcDeblockRowState::kFinished : OrcDeblockRowState::kBsDone;
    ctx.nextFilterRow += job->filter;
  }
}

OrcStatus OrcDeblockPicture(OrcDeblockCtx& ctx) {
  OrcDeblockPictureWorker(ctx);
  // A row that never became ready stops `nextFilterRow`, so the rows below it stay unfiltered too.
  return OrcDeblockAllRowsDone(ctx) ? OrcOk : OrcErrDeblockIncomplete;
}

void OrcDeblockMbRange(OrcDeblockCtx& ctx, int first, int count) {
  ForEachRowOf(first, first + count, ctx.mbWidth, [&ctx](int row, int from, int to) {
    // Strengths depend on the recorded macroblocks and motion, not on samples, so filtering the
    // parts before this one does not disturb them.
    OrcDeblockComputeBs(ctx, {row, from, to});
    OrcDeblockFilterSpan(ctx, {row, from, to}, ctx.target.luma.At(0, 16 * row), FromLine(ctx.target.chroma, 8 * row));
  });
}

}  // namespace orcane
