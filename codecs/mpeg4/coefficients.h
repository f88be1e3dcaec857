// Reads the texture bits of one block (ISO/IEC 14496-2 7.4.1). Values go straight to their natural positions, in a
// block that starts out empty.

#pragma once

#include "codecs/mpeg4/bit_reader.h"
#include "codecs/mpeg4/block.h"
#include "codecs/mpeg4/scans.h"

namespace kestrix::mpeg4 {

// In the two partitioned forms an event on position 63 ends the block, even without its last flag. Reversible codes
// are only ever read forwards.
enum class TextureSyntax { kCombined, kPartitioned, kReversible };

// With the size codes of luma or of chroma, as the block's number says.
Status MPEG4Core_DecodeDCDiff(MPEG4BitReader& reader, int block, int16_t& difference);

// The events start at scan position 1 when the DC has a code of its own, else at 0.
Status MPEG4Core_DecodeIntraLevels(MPEG4BitReader& reader, TextureSyntax syntax, const Scan& scan, int start,
                                   CoefficientBlock& levels);
Status MPEG4Core_DecodeInterLevels(MPEG4BitReader& reader, TextureSyntax syntax, CoefficientBlock& levels);

// An inter block, dequantised by the H.263 method as it is read.
Status MPEG4Core_DecodeBlockCoefficients(MPEG4BitReader& reader, TextureSyntax syntax, int quant,
                                         CoefficientBlock& coefficients);

}  // namespace kestrix::mpeg4
