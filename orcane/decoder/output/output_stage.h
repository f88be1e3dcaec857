#pragma once

#include <memory>

#include "orcane/decoder/output/dither_noise.h"
#include "orcane/decoder/output/picture_writer.h"
#include "orcane/decoder/pictures/decoded_picture.h"
#include "orcane/os/job_runner.h"

namespace orcane {

// Writes complete pictures out in the way that their tags ask for. What only tagged pictures need is made for the
// first.
class OrcOutputStage {
 public:
  explicit OrcOutputStage(OrcSimd simd) : simd_(simd) {}

  // Writes the frame, all but the fields in `written`. The fields of a frame that was coded as fields are written one
  // by one, so that each keeps its own chroma; a field without a partner is written twice, in place of the partner too.
  [[nodiscard]] OrcStatus WriteFrame(OrcDecodedPicture& picture, const OrcOutputTarget& target, OrcStructure written,
                                     OrcJobRunner& runner);

  // Writes what was coded as one picture, a frame or a field, to consecutive rows of the target.
  [[nodiscard]] OrcStatus WritePart(OrcDecodedPicture& picture, OrcStructure part, const OrcOutputTarget& target,
                                    OrcJobRunner& runner);

 private:
  OrcStatus WriteDeblocked(OrcDecodedPicture& picture, OrcStructure part, OrcPicWriter& writer, OrcJobRunner& runner);

  OrcSimd simd_;
  OrcDitherTables ditherTables_;
  std::unique_ptr<OrcDeblockCtx> deblock_;
};

}  // namespace orcane
