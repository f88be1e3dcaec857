// Animation samples through a session. Input: depth, width and height bytes, then samples behind one-byte lengths.

#include <algorithm>
#include <cstdlib>

#include "tests/support/sessions.h"

using namespace kestrix;
using namespace kestrix::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Being static, this registers the decoder once per process, on the first input, however many
  // inputs follow.
  [[maybe_unused]] static const KXStatus registered =
      KXRegisterVideoDecoder(kKXCodecType_Animation, RLEVideoDecoder_CreateInstance);
  if (size < 3) return 0;
  const auto extensions = MakeDictionary({{kZDFormatDescriptionExtension_Depth, int{data[0]}}});
  DecodeSession decoder(MakeFormat(kKXCodecType_Animation, {data[1], data[2]}, extensions));
  if (!decoder.session) return 0;

  for (std::span<const uint8_t> rest(data + 3, size - 3); !rest.empty();) {
    // The length is cut to what is left: 5 followed by two bytes gives a sample of two. A length
    // of 0 gives an empty sample, which is still decoded.
    const auto sample = rest.subspan(1, std::min<size_t>(rest[0], rest.size() - 1));
    rest = rest.subspan(1 + sample.size());
    if (!decoder.DecodesWithOneCallback(sample)) std::abort();
  }
  return 0;
}
