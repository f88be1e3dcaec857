// Two bytes of picture size, then samples behind 16-bit lengths, for the IPB test decoder and the 4:2:2 decoder.

#include <algorithm>
#include <cstdlib>

#include "codecs/raw/yuv422_decoder.h"
#include "tests/support/sessions.h"

using namespace kestrix;
using namespace kestrix::test;

// Feeds the same bytes to both decoders, each in a session of its own. Every sample must give
// exactly one output, whose status equals the one that Decode returned and which has an image only
// on success; anything else aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = KXRegisterVideoDecoder(FourCC("ipb "), TestIPBVideoDecoder_CreateInstance) == 0 &&
                                 KXRegisterVideoDecoder(FourCC("2vuy"), YUV422VideoDecoder_CreateInstance) == 0;
  if (!registered) std::abort();
  if (size < 2) return 0;

  for (const uint32_t codecType : {FourCC("ipb "), FourCC("2vuy")}) {
    DecodeSession client(MakeFormat(codecType, {data[0], data[1]}));
    for (std::span<const uint8_t> rest(data + 2, size - 2); rest.size() >= 2;) {
      // A length beyond the input is cut: 01 00 claims 256 bytes but takes 10 if only 10 follow.
      const size_t length = std::min<size_t>(rest[0] << 8 | rest[1], rest.size() - 2);
      const KXStatus status = client.Decode(rest.subspan(2, length));
      const std::vector<DecodedOutput> outputs = client.TakeOutputs();
      if (outputs.size() != 1 || outputs[0].status != status || !outputs[0].image != (status != KXSuccess))
        std::abort();
      // Even an empty sample moves on two bytes, so the loop ends.
      rest = rest.subspan(2 + length);
    }
  }
  return 0;
}
