// Decodes slice_data() (H.264 7.3.4) into a picture.

#pragma once

#include <memory>

#include "orcane/common/deblock.h"
#include "orcane/common/parameter_sets.h"
#include "orcane/common/pic_stats.h"
#include "orcane/common/ref_lists.h"
#include "orcane/common/slice_header.h"
#include "orcane/decoder/bit_reader.h"
#include "orcane/os/job_runner.h"

namespace orcane {

// A slice whose header has been checked. All its pictures have the size of the SPS, which is the decoder's.
struct OrcSliceInput {
  const OrcSps* sps = nullptr;
  const OrcPps* pps = nullptr;
  const OrcSliceHeader* header = nullptr;
  OrcBitReader reader;  // at the first bit of slice_data()

  // As many entries as the header makes active, none of them null.
  const OrcRefListSet* refLists = nullptr;

  // OrcDecBeginPicture has been called with these two.
  OrcPicture* picture = nullptr;
  OrcDeblockCtx* deblock = nullptr;

  int sliceIndex = 0;     // below kOrcMaxSlices
  int endMb = 0;          // where the next slice or the picture ends this one
  bool lumaOnly = false;  // monochrome or auxiliary: there is no chroma syntax, and the chroma plane is not touched

  // A non-reference slice whose mean QP is below this is not deblocked.
  int qpThreshold = 0;

  OrcPicStats* stats = nullptr;  // gathers the macroblocks, if given

  // Offers a second thread, to parse ahead of the calling one.
  OrcPool* rowPool = nullptr;
};

struct OrcSliceResult {
  OrcStatus status = OrcOk;

  // The macroblocks from the slice's first up to this address have been reconstructed, after a failure too, and are
  // ready for deblocking. In an MBAFF frame they are whole pairs.
  int endMb = 0;

  bool allIntra = true;
  bool allSkip = true;
};

// The part of a picture's motion store that a frame or field is decoded into.
inline Block<OrcPartMotion> OrcMotionOf(OrcPicture& picture, OrcStructure structure) {
  return structure == kFrame ? picture.motion.Frame() : picture.motion.Frame().Field(ParityOf(structure));
}

// Readies the motion store for the frame or field that `header` belongs to, and describes it to the deblocking filter.
// The caller adds a sink if it wants one, and hands the result to OrcDeblockStartPicture.
OrcDeblockTarget OrcDecBeginPicture(OrcPicture& picture, const OrcSliceHeader& header, bool lumaOnly);

// The working state of one slice at a time. Slices of one picture may be decoded at once, each by its own decoder.
class OrcSliceDecoder {
 public:
  OrcSliceDecoder();
  ~OrcSliceDecoder();

  // Allocates all that it will need, and keeps the kernels. Only a decoder that is `pipelined` uses a `rowPool`.
  [[nodiscard]] OrcStatus OrcDecThreadCtxCreate(int widthInMbs, bool pipelined, OrcSimd level);

  // Also deblocks whatever rows of the picture become ready meanwhile.
  OrcSliceResult OrcDecSliceJob(const OrcSliceInput& slice);

 private:
  struct Stages;
  std::unique_ptr<Stages> stages_;
};

}  // namespace orcane
