/*
 * Reduces what a session's callbacks delivered for one call to a single DecodedFrame, and unpacks
 * its image into planes that tests can compare.
 */
#include "tests/support/h264_session.h"

namespace kestrix::test {

std::vector<uint8_t> DecodedFrame::Pixels() const {
  if (!image) return {};
  const ReliableAllocations reliable;
  std::vector<uint8_t> bytes = VisibleBytes(image);
  if (!WXPixelBufferIsPlanar(image)) return bytes;

  // Luma takes one byte a pixel, so chroma starts after width * height bytes. The pairs are copied
  // first because the planes overwrite them: U0 V0 U1 V1 becomes U0 U1 V0 V1.
  uint8_t* chroma = bytes.data() + WXPixelBufferGetWidth(image) * WXPixelBufferGetHeight(image);
  const std::vector<uint8_t> interleaved(chroma, bytes.data() + bytes.size());
  const size_t planeSize = interleaved.size() / 2;
  const uint8_t* pair = interleaved.data();
  for (size_t i = 0; i < planeSize; ++i, pair += 2) {
    chroma[i] = pair[0];
    chroma[planeSize + i] = pair[1];
  }
  return bytes;
}

Ref<ZDFormatDescriptionRef> MakeH264Format(std::span<const uint8_t> avcC, int width, int height,
                                           const Boxed& fullRange) {
  const Ref<BQMutableDictionaryRef> extensions = AtomExtensions("avcC"_bq, avcC);
  Set(extensions, kZDFormatDescriptionExtension_FullRangeVideo, fullRange);
  return MakeFormat(kKXCodecType_H264, {width, height}, extensions);
}

DecodedFrame H264Session::Outcome(KXStatus status) {
  const std::vector<DecodedOutput> outputs = session_.TakeOutputs();
  // Without a callback only the status of the call is known. With several, the last one is
  // described and the count reveals the rest.
  if (outputs.empty()) return {.status = status};
  return {outputs.size(), outputs.back().status, outputs.back().infoFlags, outputs.back().image};
}

}  // namespace kestrix::test
