// Streams with an alpha plane: each picture is followed by an auxiliary one (H.264 7.4.2.1.2) that a second encoder
// codes. Auxiliary pictures are monochrome intra pictures, read under the primary parameter sets.

#pragma once

#include "orcane/api/encoder.h"

namespace orcane {

// As OrcApiEncodeFrame, for two encoders made from the same settings, without sizeGuard, of which the second is
// monochrome. `alpha` goes with `input` and has its size. The result is the primary encoder's, and its data holds the
// units of both pictures. OrcErrState once the two are out of step.
[[nodiscard]] OrcStatus OrcApiEncodeFrameAlt(OrcEncoder& primary, OrcEncoder& auxiliary, OrcEncodeFrameRequest* request,
                                             const OrcInputPicture* input, Block<const uint8_t> alpha,
                                             OrcNalFormat format, OrcEncodeResult& result) noexcept;

// As OrcApiCopySps, and the extension that announces 8-bit alpha from 0 (transparent) to 255.
[[nodiscard]] OrcStatus OrcApiCopySpsExt(const OrcEncoder& encoder, OrcNalFormat format, std::vector<uint8_t>& sps,
                                         std::vector<uint8_t>& extension) noexcept;

// As OrcApiCopyPps with both of its ids 1, for auxiliary pictures that have parameter sets of their own.
[[nodiscard]] OrcStatus OrcApiCopyPpsB(const OrcEncoder& encoder, OrcNalFormat format,
                                       std::vector<uint8_t>& unit) noexcept;

// Change the picture parameter set in use, and so the slices from here on. OrcErrState while pictures are pending,
// OrcErrParam for an id or a coder that the stream cannot have.
OrcStatus OrcApiSetPpsId(OrcEncoder& encoder, int id);
OrcStatus OrcApiSetPpsCabac(OrcEncoder& encoder, bool cabac);

}  // namespace orcane
