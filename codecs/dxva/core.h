// The decoder core: one stream on one Direct3D device.

#pragma once

#include <kestrix/status.h>

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "codecs/dxva/avc_rbsp.h"
#include "codecs/dxva/fence.h"
#include "codecs/dxva/frame_submission.h"
#include "codecs/dxva/picture_records.h"
#include "codecs/dxva/video_processor.h"

namespace kestrix::dxva {

inline constexpr size_t kNalLengthSize = 4;

// A stream's only SPS and PPS, as NAL units.
struct ParameterSets {
  std::vector<uint8_t> sps;
  std::vector<uint8_t> pps;

  bool operator==(const ParameterSets&) const = default;
};

// What a format description says; the stream speaks only where it is silent.
enum class YCbCrMatrix { kUnspecified = 0, kBt601 = 8, kBt709 = 12 };

struct OutputRequest {
  IDirect3DSurface9& surface;  // of format D3DFMT_X8R8G8B8
  YCbCrMatrix matrix;
  bool asynchronous;  // wait for the picture before, not for this one
};

class AVC_DXVA {
 public:
  explicit AVC_DXVA(IDirect3DDevice9& device) : device_(device) {}
  AVC_DXVA(const AVC_DXVA&) = delete;

  // KXErrorVideoDecoderUnsupportedDataFormat when the stream, the card or its driver is refused. May throw
  // std::bad_alloc.
  KXStatus initialize(const ParameterSets& sets);

  // Decodes a sample of NAL units, of which only the slices count, and converts the picture.
  //   KXErrorVideoDecoderBadData:      there has been no IDR picture yet
  //   KXErrorParameter:                the picture is decoded but has not reached the output
  //   KXErrorVideoDecoderMalfunction:  any other failure, after which the core is of no further use
  KXStatus decodePicture(std::span<const uint8_t> sample, const OutputRequest& output);

 private:
  static constexpr uint32_t kMaxAcceptedRefFrames = 5;
  static constexpr uint32_t kSpareSurfaces = 3;
  static constexpr size_t kMaxSurfaces = kMaxAcceptedRefFrames + kSpareSurfaces;
  static constexpr size_t kMaxSlices = 256;

  struct DecodingSurface {
    ComRef<IDirect3DSurface9> surface;
    uint64_t lastTaken = 0;  // the frame counter then; 0 for never
    bool holdsReference = false;
  };

  bool parseParameterSets(const ParameterSets& sets);
  bool isStreamSupported() const;
  bool createVideoDecoder();
  bool createDecoderDevice(const DXVA2_VideoDesc& video);

  std::optional<int32_t> takeSurface();
  KXStatus submitPicture(std::span<const uint8_t> sample, int32_t surfaceIndex);
  KXStatus copySlices(std::span<const uint8_t> sample, std::span<uint8_t> bitstream);
  KXStatus takeSlice(const AVC_NALHeader& nal, size_t offset, size_t size);
  bool submitSliceControl(FrameSubmission& frame, const SubmittedPicture& picture) const;
  bool markReference(int32_t surfaceIndex);
  KXStatus outputPicture(IDirect3DSurface9& decoded, const OutputRequest& output);

  IDirect3DDevice9& device_;

  AVC_RBSP reader_;
  AVC_SPS sps_{};
  AVC_PPS pps_{};
  RECT window_{};                       // the cropped picture
  std::vector<SubmittedSlice> slices_;  // of the current picture, with room for kMaxSlices
  std::optional<AVC_RLM> rlm_;
  bool seenIdr_ = false;

  std::vector<DecodingSurface> surfaces_;
  uint64_t frameCounter_ = 0;
  Fence fence_;
  VideoProcessor videoProcessor_;  // not made for every vendor
  ComRef<IDirectXVideoDecoder> decoder_;
  bool usingAlternateGuid_ = false;
  bool shortSliceFormat_ = false;
};

// Signals the failure of a step as a parameter error, and gives the status that its caller is to see.
KXStatus Fail(KXStatus status);

}  // namespace kestrix::dxva
