// Giving a decoded picture the description that its stream carries. Everything here throws std::bad_alloc.

#pragma once

#include "platform/cxx/values.h"

namespace kestrix {

// Attaches the colour, aperture, aspect, field and chroma information that the buffer lacks. The geometry is scaled
// when the buffer's size is not the format's, and incomplete colour information is completed by a guess.
void DecompressionSession_AttachImageDescription(WXImageBufferRef buffer, ZDFormatDescriptionRef format);

// One colour space for each format description, made from the first buffer of that format. Its owner guards it.
class ColorSpaceCache {
 public:
  void AttachTo(WXImageBufferRef buffer, ZDFormatDescriptionRef format);

 private:
  Ref<ZDFormatDescriptionRef> source_;
  Ref<LNColorSpaceRef> colorSpace_;
};

}  // namespace kestrix
