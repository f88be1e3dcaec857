/*
 * Compresses ARGB frames into Animation samples, each coded against a private copy of what the
 * decoder shows. Starting a session sizes that reference and the output buffer; each frame is then
 * compressed into the buffer, copied into a new sample and emitted before the call returns. The
 * reference and the key frame flag in state_ carry over between frames, so frames must be encoded
 * one at a time and in the order in which they will be decoded.
 */
#include "codecs/rle/encoder.h"

#include <kestrix/codecs.h>

#include <algorithm>
#include <vector>

#include "codecs/plugin.h"
#include "codecs/rle/compressor.h"

namespace kestrix {
namespace {

using namespace rle;

constexpr int kDepth = 32;
constexpr size_t kLongHeaderSize = kShortHeaderSize + kLineRangeSize;

class RLEVideoEncoder {
 public:
  static constexpr char kClassName[] = "RLEVideoEncoder";

  KXStatus RLEVideoEncoder_StartSession(KXEncoderSessionRef session, ZDVideoDimensions size,
                                        BQAllocatorRef dataAllocator) {
    // Also bounds the sizes computed below: at most 2^28 pixels, or 2^30 bytes of reference.
    if (!IsCodableSize(size.width, size.height)) return KXErrorParameter;
    session_ = session;
    dataAllocator_ = Retain(dataAllocator);
    format_ = nullptr;
    KXEncoderSessionSetPixelBufferAttributes(session, MakePixelBufferAttributes({kWXPixelFormat_ARGB}, size));

    // Fields not named here return to their defaults, so a new session begins with a key frame, at
    // depth 32 and with zero tolerances, which keeps the coding lossless.
    state_ = {.lines = size.height, .unitsPerLine = size.width, .referenceBytesPerRow = size.width * kPixelBytes};
    reference_.resize(state_.referenceBytesPerRow * size.height);
    // Taken after the resize, which may move the storage.
    state_.reference = reference_.data();
    const auto estimate = static_cast<size_t>(*RLEVideoEncoder_MaxCompressedSize(kDepth, size.width, size.height));
    // The estimate alone can be too small: at width 1920 it allows 7697 bytes a line, while the
    // worst case is 7698.
    output_.resize(std::max(estimate, kLongHeaderSize + RLECompressor_WorstCaseSize(state_)));
    return KXSuccess;
  }

  KXStatus RLEVideoEncoder_EncodeFrame(const EncodeCall& call) {
    // A sample without a format description can be neither decoded nor stored, so the frame fails instead.
    if (!format_) KX_RETURN_IF_FAILED(DescribeFormat());
    const LockedPixels source(call.image, kWXPixelBufferLock_ReadOnly);
    KX_RETURN_IF_FAILED(source.Status());
    // Read before the flag is overwritten below, since the sample's attachment depends on how this
    // frame was coded.
    const bool keyFrame = state_.keyFrame;
    const std::span<const uint8_t> bytes = Compress(source.Plane());

    // The reference has moved on; if this sample is lost to a failure, only a key frame brings a decoder back in step.
    state_.keyFrame = true;
    const auto sample =
        MakeSample(format_, bytes.size(), {call.duration, call.presentationTimeStamp, kZDTimeInvalid}, dataAllocator_);
    // The bytes lie in output_, which the next frame overwrites, so the sample needs its own copy.
    std::copy(bytes.begin(), bytes.end(), SampleBytes(sample).begin());
    if (!keyFrame) Set(MutableSampleAttachments(sample), kZDSampleAttachmentKey_NotSync, true);
    // Reached only once the sample is complete; from here on the next frame may be a difference.
    state_.keyFrame = false;

    KXEncoderSessionEmitEncodedFrame(session_, call.token, KXSuccess, call.infoFlags, sample);
    return KXSuccess;
  }

  KXStatus CompleteFrames(ZDTime) { return KXSuccess; }

  static constexpr auto kStartSession = &RLEVideoEncoder::RLEVideoEncoder_StartSession;
  static constexpr auto kEncodeFrame = &RLEVideoEncoder::RLEVideoEncoder_EncodeFrame;
  static constexpr auto kCompleteFrames = &RLEVideoEncoder::CompleteFrames;

 private:
  KXStatus DescribeFormat() {
    const auto extensions = MakeDictionary(
        {{kZDFormatDescriptionExtension_Depth, kDepth}, {kZDFormatDescriptionExtension_FormatName, "Animation"_bq}});
    return KXEncoderSessionCreateVideoFormatDescription(session_, kKXCodecType_Animation, state_.unitsPerLine,
                                                        state_.lines, extensions, format_.Out());
  }

  // The header is written last, in front of the line data; a frame without change has no line range in it.
  std::span<const uint8_t> Compress(PixelPlane source) {
    // Borrowed from the caller's locked image, so valid only during this call.
    state_.current = source.data;
    state_.currentBytesPerRow = source.bytesPerRow;
    // The line data begins at byte 14, leaving room for the longer header.
    const CompressedFrame frame = RLECompressor_CompressFrame(state_, &output_[kLongHeaderSize]);

    const size_t rangeSize = frame.codedUnits > 0 ? kLineRangeSize : 0;
    // Either header ends where the line data begins: with a range the sample starts at byte 0,
    // without one at byte 8. A frame without change is 7 bytes, 6 of header and the end code.
    const std::span<uint8_t> sample(&output_[kLineRangeSize - rangeSize], kShortHeaderSize + rangeSize + frame.size);
    // The size keeps its low 24 bits, which leaves the top byte to the flags.
    StoreBigEndian<4>(&sample[0], (sample.size() & kSizeMask) | (state_.keyFrame ? kKeyFrameFlag : 0));
    StoreBigEndian<2>(&sample[4], rangeSize);
    if (rangeSize > 0) {
      StoreBigEndian<4>(&sample[kShortHeaderSize], frame.lines.start << 16);
      StoreBigEndian<4>(&sample[kShortHeaderSize + 4], frame.lines.count << 16);
    }
    // A view into output_, good until the next frame is compressed.
    return sample;
  }

  KXEncoderSessionRef session_ = nullptr;
  Ref<BQAllocatorRef> dataAllocator_;
  Ref<ZDFormatDescriptionRef> format_;
  RLECompressorState state_;
  std::vector<uint8_t> reference_;  // a copy of our own, since clients reuse their source buffers
  std::vector<uint8_t> output_;
};

}  // namespace

KXStatus RLEVideoEncoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoEncoderRef* encoderOut) {
  return EncoderPlugin<RLEVideoEncoder>::CreateInstance(codecType, allocator, encoderOut);
}

std::optional<int64_t> RLEVideoEncoder_MaxCompressedSize(int depth, int32_t width, int32_t height) {
  // A line of runs is estimated as (factor * width + offset) / divisor bytes.
  constexpr struct {
    int depth;
    int64_t factor, offset, divisor;
  } kLineBounds[] = {{1, 5, 75, 16}, {2, 7, 105, 16}, {4, 7, 49, 8}, {8, 7, 21, 4},
                     {16, 5, 5, 2},  {24, 3, 3, 1},   {32, 7, 7, 2}};

  if (depth > 32) depth -= 32;
  for (const auto& bound : kLineBounds) {
    if (bound.depth != depth) continue;
    // For 320 x 240 at depth 32 this gives 1297 bytes a line, 311280 in all, against 269791 for
    // runs, so it is the result. At depth 16 the runs are larger, 803 a line against 657.
    const int64_t raw = (((int64_t{depth} * width + 15) >> 3) + 16) * height;
    const int64_t runs = ((bound.factor * width + bound.offset) / bound.divisor + 1) * height + 31;
    return std::max(raw, runs);
  }
  return std::nullopt;
}

}  // namespace kestrix
