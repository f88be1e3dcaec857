/*
 * Codes one picture in one of two ways. In the first, Start saves the source if needed and
 * prepares the references, CodePass lets threads take slices from a shared counter and may run
 * again, and Finish filters the picture and measures it. CodeRows does this on the calling thread,
 * one macroblock row at a time, and publishes finished rows so that others can predict from them
 * before the picture is complete. Coding overwrites the source samples in the picture's own
 * planes, which is why repeated passes and the PSNR work from a copy.
 */
#include "orcane/encoder/picture_coder.h"

#include <algorithm>
#include <atomic>

#include "orcane/encoder/lambda.h"
#include "orcane/encoder/preanalysis/lookahead_motion.h"
#include "orcane/encoder/slice_setup.h"

namespace orcane {
namespace {

// The filter has one thread ahead on the boundary strengths.
constexpr int kDeblockThreads = 2;

// The filter changes three luma rows above a macroblock's top edge; one more keeps the count even.
constexpr int kRowsChangedFromBelow = 4;

// Builds what prediction reads of the first `rows` luma rows of every reference.
OrcStatus PrepareReferences(const OrcEncRefLists& lists, int rows) {
  OrcStatus status = OrcOk;
  lists.ForEachPicture([&](OrcEncoderPicture& reference) {
    // Borders and half samples are built once from what the rows hold now, so the rows must be
    // final first. After a failure the loop still waits for the remaining pictures but prepares
    // none of them.
    reference.progress.WaitForRows(rows);
    if (status == OrcOk) status = OrcSubpelRefPrepare(reference.refPlanes, rows);
  });
  return status;
}

// Sets a square of samples, which lie `Step` bytes apart, to their mean.
template <int Size, int Step>
void Flatten(Block<uint8_t> block) {
  uint32_t sum = 0;
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) sum += block(Step * x, y);
  const auto mean = static_cast<uint8_t>(RoundedMean(sum, Size * Size));
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) block(Step * x, y) = mean;
}

void FlattenMacroblocks(const OrcPicturePlanes& planes) {
  for (int mbY = 0; mbY < planes.MbHeight(); ++mbY) {
    for (int mbX = 0; mbX < planes.MbWidth(); ++mbX) {
      const OrcPlaneView mb = planes.Frame().Macroblock(mbX, mbY);
      Flatten<kMbSize, 1>(mb.luma);
      // The two chroma components alternate byte by byte, so each is a square of half the size
      // with a step of 2.
      for (const int component : {0, 1}) Flatten<kMbSize / 2, 2>(mb.chroma.At(component, 0));
    }
  }
}

}  // namespace

OrcStatus OrcEncThreadContextPool::OrcEncThreadContextsCreate(int count, const OrcEncStream& stream) {
  contexts.resize(count);
  for (std::unique_ptr<OrcEncSliceCoder>& context : contexts) {
    context = std::make_unique<OrcEncSliceCoder>();
    ORC_TRY(context->Init(stream));
  }
  return OrcOk;
}

OrcStatus OrcEncPictureCoder::Init(int threads) {
  slices_.resize(stream_.SliceCount());
  // A slice is coded by one thread, so contexts beyond the slice count would have no work: 8
  // threads and 4 slices make 4 contexts.
  ORC_TRY(threadContexts_.OrcEncThreadContextsCreate(std::min(threads, stream_.SliceCount()), stream_));
  if (stream_.settings.intraTrialMode == OrcIntraTrialMode::kEstimateWithHint) {
    ORC_TRY(OrcMbActivityMapCreate(activity_.emplace(), stream_.MbWidth(), stream_.MbHeight()));
  }
  return OrcDeblockCreate(deblock_, stream_.MbWidth(), stream_.MbHeight(), stream_.settings.simd);
}

OrcStatus OrcEncPictureCoder::Start(const OrcEncPictureJob& job, OrcJobRunner& runner, bool mayRepeat) {
  const OrcEncoderPicture& picture = *job.picture;
  overwritten_ = false;
  if (mayRepeat || MeasuresPsnr()) ORC_TRY(SaveSource(picture));
  if (activity_) OrcMbActivityMapApply(*activity_, picture.planes.luma, picture.qp, picture.preMbStats);

  // On the fast path the slices' threads build the references' planes together.
  if (picture.Type() == kSliceI || stream_.settings.fastMbPath) return OrcOk;
  ORC_TRY(PrepareReferences(job.lists, kAllRows));
  OrcEncPreSearch(job, runner);
  return OrcOk;
}

OrcStatus OrcEncPictureCoder::CodePass(const OrcEncPictureJob& job, OrcJobRunner& runner) {
  // The first pass after Start finds false here and codes the samples as given. Each later one
  // restores them from the copy first, so the caller must have told Start that passes may repeat.
  if (std::exchange(overwritten_, true)) OrcPicCopy(job.picture->planes.Frame(), source_.Frame());
  if (job.meansOnly) FlattenMacroblocks(job.picture->planes);
  OrcEncPass pass = BeginPass(job);

  std::atomic<int> nextSlice = 0;
  const std::vector<std::unique_ptr<OrcEncSliceCoder>>& contexts = threadContexts_.contexts;
  runner.OrcJobRunnerRun(static_cast<int>(contexts.size()),
                         [&](int thread) { OrcEncSliceJobRun(pass, *contexts[thread], nextSlice); });
  // A failed slice returns before EndPass, so `size_` is then not updated for this pass.
  for (const OrcEncSliceJobRecord& slice : slices_) ORC_TRY(slice.status);
  EndPass(pass);
  return OrcOk;
}

void OrcEncPictureCoder::Finish(const OrcEncPictureJob& job, OrcJobRunner& runner) {
  if (OrcEncDeblocksPicture(stream_, *job.picture)) {
    OrcDeblockSetRowState(deblock_, 0, stream_.slices.back().end);
    runner.OrcJobRunnerRun(kDeblockThreads, [this](int) { OrcDeblockPictureWorker(deblock_); });
    OrcDeblockPicture(deblock_);
  }
  // The filter has run by now, so the PSNR includes its effect.
  MeasurePsnr(*job.picture);
}

// Each thread codes on its own context the slices that no other has taken.
void OrcEncPictureCoder::OrcEncSliceJobRun(OrcEncPass& pass, OrcEncSliceCoder& context, std::atomic<int>& nextSlice) {
  // The threads share this work band by band. One that fails still takes slices and gives each the
  // error, so that no record keeps the status of an earlier pass.
  const OrcStatus prepared = PrepareReferences(pass.job.lists, kAllRows);
  for (int index = nextSlice++; index < stream_.SliceCount(); index = nextSlice++) {
    OrcEncSliceJobRecord& record = slices_[index];
    record.status = prepared == OrcOk ? context.OrcEncSliceJob(pass, index, record, stream_.slices[index]) : prepared;
  }
}

OrcStatus OrcEncPictureCoder::CodeRows(const OrcEncPictureJob& job) {
  OrcJobRunner thisThread;
  ORC_TRY(Start(job, thisThread, false));
  OrcEncPass pass = BeginPass(job);

  OrcEncoderPicture& picture = *job.picture;
  OrcEncSliceCoder& coder = *threadContexts_.contexts.front();
  const int width = stream_.MbWidth();
  const bool deblocks = OrcEncDeblocksPicture(stream_, picture);
  for (int index = 0; index < stream_.SliceCount(); ++index) {
    const OrcMbRange slice = stream_.slices[index];
    for (int mbY = slice.first / width; mbY * width < slice.end; ++mbY) {
      // A slice may begin and end inside a row. With a width of 10, the slice from 15 to 32 is
      // coded as 15 to 20, 20 to 30 and 30 to 32, and row 3 is finished only when the next slice
      // has coded 32 to 40.
      const OrcMbRange row = {std::max(mbY * width, slice.first), std::min((mbY + 1) * width, slice.end)};
      ORC_TRY(PrepareReferences(job.lists, RowsToAwait(picture, mbY)));
      ORC_TRY(coder.OrcEncSliceJob(pass, index, slices_[index], row));
      if (row.end % width == 0) FinishRow(picture, mbY, deblocks);
    }
  }
  EndPass(pass);
  MeasurePsnr(picture);
  return OrcOk;
}

OrcStatus OrcEncPictureCoder::SaveSource(const OrcEncoderPicture& picture) {
  if (source_.buffer.empty()) ORC_TRY(source_.OrcPicPlanesCreate(picture.planes.width, picture.planes.height));
  OrcPicCopy(source_.Frame(), picture.planes.Frame());
  return OrcOk;
}

// The normal macroblock path starts its searches from one cheap vector for each macroblock and list.
void OrcEncPictureCoder::OrcEncPreSearch(const OrcEncPictureJob& job, OrcJobRunner& runner) const {
  const OrcEncoderSettings& settings = stream_.settings;
  if (settings.noInter) return;
  OrcEncoderPicture& picture = *job.picture;
  const double lambda = OrcMdLambda(job.preSearchQp, picture.preMbStats.weightedDevRoot_, !picture.isReference);
  OrcMeLookaheadPass pass = {.picture = &picture,
                             .rangePel = static_cast<int>(settings.searchRange),
                             .lambda = OrcMeLambda(lambda),
                             .simd = settings.simd};
  for (int list = 0; list < 2; ++list) {
    // Only the first picture of each list takes part; a list without one is skipped.
    if (const OrcEncoderPicture* reference = job.lists.Picture(list, 0)) pass.ref[list] = &reference->planes;
  }
  if (pass.ref[1]) pass.colocated = &job.lists.Picture(1, 0)->mbAnalysisMap;
  OrcMeLookaheadFrame(runner, pass, picture.mbAnalysisMap);
}

OrcEncPass OrcEncPictureCoder::BeginPass(const OrcEncPictureJob& job) {
  OrcEncoderPicture& picture = *job.picture;
  // This happens for every pass, so that a repeated one does not build on the motion and filter
  // state of the one before.
  picture.motion.BeginFrame();
  OrcDeblockStartPicture(deblock_, {.luma = picture.planes.luma,
                                    .chroma = stream_.settings.monochrome ? Block<uint8_t>{} : picture.planes.chroma,
                                    .motion = picture.motion.Frame(),
                                    .mbRows = stream_.MbHeight(),
                                    .fieldPicture = picture.contents != kFrame});
  return {stream_, job, deblock_, activity_ ? &*activity_ : nullptr};
}

void OrcEncPictureCoder::EndPass(const OrcEncPass& pass) {
  // Assigning the whole record clears the totals of an earlier pass before the slices are added
  // up.
  size_ = {.mbBits = pass.mbBits};
  OrcPicStats stats;
  for (const OrcEncSliceJobRecord& slice : slices_) {
    // Slices of 1000 and 500 NAL bytes give 12000 in `nalBits`, while `bits` also counts one chunk
    // header for each.
    size_.bits += 8 * static_cast<uint32_t>(kOrcChunkHeaderBytes + slice.nalBytes);
    size_.nalBits += 8 * static_cast<uint32_t>(slice.nalBytes);
    size_.residualBits += slice.residualBits;
    OrcPicStatsAdd(stats, slice.stats);
  }
  stats.sliceBits = size_.nalBits;
  size_.decodeCost = OrcPicDecodeCost(stats, pass.job.picture->sliceType);
}

int OrcEncPictureCoder::RowsToAwait(const OrcEncoderPicture& picture, int mbY) const {
  const OrcEncoderSettings& settings = stream_.settings;

  // Temporal direct prediction scales vectors beyond the limit of the search.
  if (picture.Type() == kSliceB && !OrcEncUsesSpatialDirect(settings, picture)) return kAllRows;

  // The search's patterns look a little further than the vectors that it may choose.
  constexpr int kOvershoot = 8;
  // The cap at the picture's height keeps a very large limit from overflowing the sum below.
  const int reach = static_cast<int>(std::min<uint32_t>(settings.maxVerticalMv, picture.planes.alignedHeight));
  // For macroblock row 2 and a reach of 64, the lowest row looked at is 47 + 64 + 8 = 119, which
  // needs 124 final rows.
  const int rows = AlignUp(OrcSubpelRowsNeeded(kMbSize * (mbY + 1) - 1 + reach + kOvershoot), 2);
  // A need that reaches the picture's height becomes a wait for the complete reference, for which
  // the lower border and the tiles are built too.
  return rows < picture.planes.alignedHeight ? rows : kAllRows;
}

// The filter keeps one row behind, because intra prediction reads the row above unfiltered.
void OrcEncPictureCoder::FinishRow(OrcEncoderPicture& picture, int mbY, bool deblocks) {
  const int width = stream_.MbWidth();
  if (deblocks && mbY > 0) OrcDeblockMbRange(deblock_, (mbY - 1) * width, width);
  // The last row has none below it that would read it unfiltered, so it follows at once, after the
  // row above.
  if (deblocks && mbY == stream_.MbHeight() - 1) OrcDeblockMbRange(deblock_, mbY * width, width);
  // Once row 2 is coded, rows 0 and 1 are filtered, but filtering row 2 will still change the last
  // lines of row 1, so 32 - 4 = 28 luma rows are final. Row 0 gives -4, which promises nothing.
  picture.progress.Publish(kMbSize * mbY - kRowsChangedFromBelow);
}

void OrcEncPictureCoder::MeasurePsnr(const OrcEncoderPicture& picture) {
  if (MeasuresPsnr()) psnr_ = OrcPicPsnr(picture.planes.Frame(), source_.Frame());
}

}  // namespace orcane
