// Moves samples between the caller's buffers and the planes of an encoder picture. Every function works on the visible
// size of the planes; chroma covers an odd last column or row too.

#pragma once

#include <cstddef>
#include <cstdint>

#include "orcane/common/planes.h"
#include "orcane/encoder/frame_request.h"
#include "orcane/os/cpu.h"

namespace orcane {

// Fills the whole coded area from `input`. An auxiliary picture has its alpha as luma, and no colour.
// OrcErrBadData for another size than that of the planes, a missing plane, or a format that cannot be converted.
[[nodiscard]] OrcStatus OrcApiInputToPlanes(const OrcInputPicture& input, bool auxiliary,
                                            const OrcPicturePlanes& planes, OrcSimd simd);

// From packed 4:2:2 (Cb, Y0, Cr, Y1).
void OrcPicInput_B(const OrcPicturePlanes& planes, Block<const uint8_t> packed, OrcSimd simd);

// From planar 4:2:0 whose three planes (Y, Cb, Cr) follow each other without padding.
void OrcPicInput_A(const OrcPicturePlanes& planes, const uint8_t* contiguous, OrcSimd simd);

// From three planes.
void OrcPicInputPlanar3(const OrcPicturePlanes& planes, Block<const uint8_t> luma, Block<const uint8_t> cb,
                        Block<const uint8_t> cr, OrcSimd simd);

// Fills what lies between the visible and the coded size with grey. The first chroma row below the picture repeats
// the one above it.
void OrcPicFillPadGrey(const OrcPicturePlanes& planes);

// The bytes of three planes (Y, Cb, Cr) that follow each other without padding, and the copy into them.
size_t OrcPicPlanarSize(const OrcPicturePlanes& planes);
void OrcPicCopyRowsOut(const OrcPicturePlanes& planes, uint8_t* destination);

}  // namespace orcane
