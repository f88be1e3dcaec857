// The Animation decoder: lays each sample's lines over a copy of the previous picture, in ARGB.

#include <kestrix/codecs.h>
#include <kestrix/pixel_buffers.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "codecs/plugin.h"
#include "codecs/rle/format.h"

namespace kestrix {
namespace {

using namespace rle;
using Bytes = std::span<const uint8_t>;

// Takes the header off `sample`. None when it is cut short or names lines that the picture does not have.
std::optional<LineRange> ReadHeader(Bytes& sample, int height) {
  for (;;) {
    if (sample.size() < kShortHeaderSize) return std::nullopt;
    const uint32_t word = LoadBigEndian<4>(sample.data()), distance = word & kSizeMask;
    if (!(word & kSkipWordFlag)) break;
    if (distance == 0 || distance > sample.size()) return std::nullopt;
    sample = sample.subspan(distance);
  }
  const size_t headerLength = LoadBigEndian<2>(&sample[4]);
  const Bytes header = sample.subspan(kShortHeaderSize);
  if (headerLength > INT16_MAX || headerLength > header.size()) return std::nullopt;
  sample = header.subspan(headerLength);
  if (headerLength == 0) return LineRange{0, height};

  if (header.size() < kLineRangeSize) return std::nullopt;
  const int start = static_cast<int>(LoadBigEndian<2>(&header[0])),
            count = static_cast<int>(LoadBigEndian<2>(&header[4]));
  const LineRange lines{start, count > 0 ? count : height};
  if (lines.start + lines.count > height) return std::nullopt;
  return lines;
}

// Units of three bytes are R, G, B; those of four begin with alpha.
template <size_t kUnitBytes>
void StorePixel(uint8_t* pixel, const uint8_t* unit) {
  pixel[0] = 0xFF;
  std::memcpy(pixel + kPixelBytes - kUnitBytes, unit, kUnitBytes);
}

// Takes one line, from its first skip byte on, off `data`. False when it leaves the data or the row.
template <size_t kUnitBytes>
bool DecodeLine(Bytes& data, std::span<uint8_t> row) {
  for (int code = kSkipCode; code != kEndOfLineCode; data = data.subspan(1)) {
    if (data.empty()) return false;
    if (code == kSkipCode && data[0] == 0) {
      data = data.subspan(1);
      return true;
    }

    const size_t pixels = code == kSkipCode ? data[0] - 1 : std::abs(code);
    const size_t operandSize = code == kSkipCode ? 1 : code < 0 ? kUnitBytes : pixels * kUnitBytes;
    if (operandSize >= data.size() || pixels > row.size() / kPixelBytes) return false;
    if (code != kSkipCode)
      for (size_t i = 0; i < pixels; ++i)
        StorePixel<kUnitBytes>(&row[i * kPixelBytes], &data[code > 0 ? i * kUnitBytes : 0]);
    row = row.subspan(pixels * kPixelBytes);
    data = data.subspan(operandSize);
    code = static_cast<int8_t>(data[0]);
  }
  return true;
}

// A line may run on into the padding of its row.
template <size_t kUnitBytes>
bool DecodeLines(Bytes data, LineRange lines, PixelPlane picture) {
  for (int y = lines.start; y < lines.start + lines.count; ++y) {
    if (!data.empty() && data[0] == 0) break;
    if (!DecodeLine<kUnitBytes>(data, {picture.Row(y), static_cast<size_t>(picture.bytesPerRow)})) return false;
  }
  return true;
}

class RLEVideoDecoder {
 public:
  static constexpr char kClassName[] = "RLEVideoDecoder";

  KXStatus RLEVideoDecoder_StartSession(KXDecoderSessionRef session, ZDFormatDescriptionRef format) {
    previous_ = nullptr;
    size_ = ZDVideoFormatDescriptionGetDimensions(format);
    if (!IsCodableSize(size_.width, size_.height)) return KXErrorParameter;
    KXDecoderSessionSetPixelBufferAttributes(session, MakePixelBufferAttributes({kWXPixelFormat_ARGB}, size_));
    depth_ =
        ToNumber<int16_t>(ZDFormatDescriptionGetExtension(format, kZDFormatDescriptionExtension_Depth)).value_or(0);
    return depth_ != 0 ? KXSuccess : KXErrorVideoDecoderBadData;
  }

  KXStatus RLEVideoDecoder_DecodeFrame(DecodeCall& call) {
    Bytes data = SampleBytes(call.sample);
    const std::optional<LineRange> lines = ReadHeader(data, size_.height);
    if (!lines) return KXErrorVideoDecoderBadData;
    if (depth_ != 24 && depth_ != 32) return KXErrorVideoDecoderUnsupportedDataFormat;

    KX_RETURN_IF_FAILED(call.CreateImage());
    const LockedPixels picture(call.image);
    KX_RETURN_IF_FAILED(StartFromPreviousPicture(call.image, picture.Plane()));
    if (!(depth_ == 24 ? DecodeLines<3> : DecodeLines<4>)(data, *lines, picture.Plane()))
      return KXErrorVideoDecoderBadData;
    previous_ = call.image;
    return KXSuccess;
  }

  static constexpr auto kStartSession = &RLEVideoDecoder::RLEVideoDecoder_StartSession;
  static constexpr auto kDecodeFrame = &RLEVideoDecoder::RLEVideoDecoder_DecodeFrame;

 private:
  // A picture that has been delivered is never written again.
  KXStatus StartFromPreviousPicture(WXPixelBufferRef image, PixelPlane picture) const {
    if (!previous_) return KXFillPixelBufferWithBlack(image);
    const LockedPixels previous(previous_, kWXPixelBufferLock_ReadOnly);
    const PixelPlane shown = previous.Plane();
    for (int y = 0; y < size_.height; ++y) std::copy_n(shown.Row(y), size_.width * kPixelBytes, picture.Row(y));
    return KXSuccess;
  }

  ZDVideoDimensions size_{};
  int16_t depth_ = 0;
  Ref<WXPixelBufferRef> previous_;  // the last that was decoded without error
};

}  // namespace
}  // namespace kestrix

KXStatus RLEVideoDecoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoDecoderRef* decoderOut) {
  return kestrix::DecoderPlugin<kestrix::RLEVideoDecoder>::CreateInstance(codecType, allocator, decoderOut);
}
