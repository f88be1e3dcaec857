// The JPEG decoding core: sequential and progressive Huffman coding of 8-bit grey and YCbCr images (ITU-T T.81).

#pragma once

#include "codecs/jpeg/row_writer.h"

namespace kestrix::jpeg {

enum class Result { kDone, kBadData, kUnsupportedColorModel };

// What a decoder keeps from one image to the next.
struct JPEGDecoderState {
  bool allowsProgressive = true;
  Tables tables;
  OutputTables outputTables{1};
  const Kernels* kernels = &kKernels_SSE2;
};

// The image must be as many MCUs wide as the output; a taller one is cropped. Throws std::bad_alloc.
Result JPEGCore_DecodeImage(JPEGDecoderState& state, std::span<const uint8_t> image, const Output& output);

}  // namespace kestrix::jpeg
