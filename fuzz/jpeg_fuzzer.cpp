// JPEG images through a session. Input: bytes for the output format, the width and the height, then an image.
// The image is decoded twice, so that it also meets the tables that it leaves behind.

#include <cstdlib>

#include "tests/support/sessions.h"

using namespace kestrix;
using namespace kestrix::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kFormats[] = {kWXPixelFormat_ARGB, kWXPixelFormat_2vuy, kWXPixelFormat_BGRA, kWXPixelFormat_y420,
                                   kWXPixelFormat_420v};
  if (size < 3) return 0;
  DecodeSession decoder(MakeFormat(kKXCodecType_JPEG, {data[1], data[2]}),
                        WithPixelFormat(kFormats[data[0] % std::size(kFormats)]));
  for (int pass = 0; pass < 2 && decoder.session; ++pass)
    if (!decoder.DecodesWithOneCallback({data + 3, size - 3})) std::abort();
  return 0;
}
