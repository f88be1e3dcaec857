// Takes an "avcC" record and samples through a decompression session.
// The input is a byte of options and then chunks, each behind a 16-bit length: the record, then the samples.

#include <cstdlib>

#include "codecs/h264/avc_configuration.h"
#include "fuzz/chunks.h"
#include "tests/support/h264_session.h"
#include "tests/support/simd_level.h"

namespace {

using namespace kestrix;

// Larger pictures and longer streams reach no further code, only more slowly.
constexpr int kMaxArea = 176 * 144;
constexpr int kMaxSamples = 48;

enum Option : uint8_t { kThreads = 1, kPortable = 2, kPacked = 4, kWrongSize = 8, kReset = 16 };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t options = data[0];
  std::span<const uint8_t> input(data + 1, size - 1);
  const std::span<const uint8_t> record = fuzz::TakeChunk(input);

  h264::AvcConfiguration configuration;
  h264::H264VideoDecoder_ParseAVCDecoderConfiguration(record, configuration);
  const orcane::OrcPicGeometry& geometry = configuration.geometry;
  if (geometry.codedWidth * geometry.codedHeight > kMaxArea) return 0;
  const bool wrongSize = (options & kWrongSize) || geometry.codedWidth == 0;

  const test::ScopedSimdLevel level(options & kPortable ? orcane::OrcSimd::kPortable : orcane::OrcSimd::kSse2);
  test::H264Session session(
      test::MakeH264Format(record, wrongSize ? 50 : geometry.VisibleWidth(), wrongSize ? 35 : geometry.VisibleHeight()),
      options & kPacked ? kWXPixelFormat_2vuy : 0);
  session.Set(kKXDecompressionPropertyKey_ThreadCount, options & kThreads ? 3 : 1);

  for (int count = 0; count < kMaxSamples && !input.empty(); ++count) {
    const std::span<const uint8_t> bytes = fuzz::TakeChunk(input);
    if (bytes.empty()) continue;
    const Ref<ZDSampleBufferRef> sample = test::MakeSampleOf(session.Format(), bytes);
    ZDSampleBufferSetAttachment(sample, kZDSampleBufferAttachmentKey_ResetDecoderBeforeDecoding,
                                BooleanOf(options & kReset));
    const test::DecodedFrame frame = session.Decode(sample);
    const bool hasOutcome = frame.image ? frame.status == KXSuccess : frame.status != KXSuccess || frame.Dropped();
    if (frame.callbacks != 1 || !hasOutcome) std::abort();
  }
  return 0;
}
