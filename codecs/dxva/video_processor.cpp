/*
 * Converts decoded pictures to X8R8G8B8 through a DXVA2 video processor. Create picks the
 * progressive device, checks that it can render to that format, and fills the parts of bltParams_
 * and videoSample_ that stay the same from picture to picture, including the driver's defaults for
 * the controls. Convert adds the surfaces, matrix and target size of one picture and runs the
 * blit. It uses processor_ unchecked, so Create must have succeeded first.
 */
#include "codecs/dxva/video_processor.h"

#include <algorithm>

#include "codecs/dxva/system_calls.h"

namespace kestrix::dxva {
namespace {

constexpr LONG kOpaque = 0x10000;  // 1 in 16.16 fixed point

// The format array is released when formats goes out of scope, on failure as well.
bool RendersRgb(IDirectXVideoProcessorService& service, const DXVA2_VideoDesc& video) {
  TaskMemory<D3DFORMAT> formats;
  return Succeeded(service.GetVideoProcessorRenderTargets(DXVA2_VideoProcProgressiveDevice, &video, &formats.count,
                                                          &formats.data)) &&
         std::count(formats.data, formats.data + formats.count, D3DFMT_X8R8G8B8) > 0;
}

// A driver need only answer for the controls that it claims to have.
template <class RangeQuery>
bool TakeDefault(IDirectXVideoProcessor& processor, RangeQuery query, UINT property, bool required,
                 DXVA2_Fixed32& value) {
  DXVA2_ValueRange range{};
  // A failed query leaves value as it was, which is accepted only for a control that the driver
  // does not claim.
  if (!Succeeded((processor.*query)(property, &range))) return !required;
  value = range.DefaultValue;
  return true;
}

}  // namespace

// The description is taken by value, so forcing it to progressive does not reach the caller.
bool VideoProcessor::Create(IDirect3DDevice9& device, DXVA2_VideoDesc video, const RECT& window) {
  video.SampleFormat.SampleFormat = DXVA2_SampleProgressiveFrame;
  const auto service = CreateVideoService<IDirectXVideoProcessorService>(device, kProcessorService);
  if (!service || !RendersRgb(*service, video)) return false;
  const HRESULT result =
      service->CreateVideoProcessor(DXVA2_VideoProcProgressiveDevice, &video, D3DFMT_X8R8G8B8, 0, processor_.Out());
  DescribeFormats(window);
  // The ranges are queried last because that call dereferences processor_.
  return Succeeded(result) && processor_ && queryVideoProcessorRanges();
}

void VideoProcessor::DescribeFormats(const RECT& window) {
  DXVA2_ExtendedFormat format{};
  format.SampleFormat = DXVA2_SampleProgressiveFrame;
  format.NominalRange = DXVA2_NominalRange_0_255;
  format.VideoLighting = DXVA2_VideoLighting_dim;
  format.VideoPrimaries = DXVA2_VideoPrimaries_BT709;
  format.VideoTransferFunction = DXVA2_VideoTransFunc_10;
  bltParams_.DestFormat = format;
  bltParams_.BackgroundColor.Alpha = UINT16_MAX;
  bltParams_.Alpha.ll = kOpaque;

  // DestFormat already has its copy, so these changes affect the source only: limited range, 16 to
  // 235, goes in, and full range, 0 to 255, comes out.
  format.VideoChromaSubsampling = DXVA2_VideoChromaSubsampling_MPEG2;
  format.NominalRange = DXVA2_NominalRange_16_235;
  videoSample_.SampleFormat = format;
  videoSample_.SrcRect = window;
  videoSample_.PlanarAlpha.ll = kOpaque;
}

bool VideoProcessor::queryVideoProcessorRanges() {
  DXVA2_VideoProcessorCaps caps{};
  if (!Succeeded(processor_->GetVideoProcessorCaps(&caps))) return false;

  const auto control = [&](UINT property, DXVA2_Fixed32& value) {
    const bool required = caps.ProcAmpControlCaps & property;
    return TakeDefault(*processor_, &IDirectXVideoProcessor::GetProcAmpRange, property, required, value);
  };
  // The properties of a filter's threshold and radius follow that of its level.
  const auto filter = [&](UINT property, UINT operation, DXVA2_FilterValues& values) {
    const bool required = caps.VideoProcessorOperations & operation;
    // property is the lambda's own copy and steps through consecutive identifiers: a luma noise
    // level of 1 is followed by threshold 2 and radius 3.
    for (DXVA2_Fixed32* value : {&values.Level, &values.Threshold, &values.Radius}) {
      if (!TakeDefault(*processor_, &IDirectXVideoProcessor::GetFilterPropertyRange, property++, required, *value)) {
        return false;
      }
    }
    return true;
  };
  DXVA2_ProcAmpValues& amp = bltParams_.ProcAmpValues;
  return control(DXVA2_ProcAmp_Brightness, amp.Brightness) && control(DXVA2_ProcAmp_Contrast, amp.Contrast) &&
         control(DXVA2_ProcAmp_Hue, amp.Hue) && control(DXVA2_ProcAmp_Saturation, amp.Saturation) &&
         filter(DXVA2_NoiseFilterLumaLevel, DXVA2_VideoProcess_NoiseFilter, bltParams_.NoiseFilterLuma) &&
         filter(DXVA2_NoiseFilterChromaLevel, DXVA2_VideoProcess_NoiseFilter, bltParams_.NoiseFilterChroma) &&
         filter(DXVA2_DetailFilterLumaLevel, DXVA2_VideoProcess_DetailFilter, bltParams_.DetailFilterLuma) &&
         filter(DXVA2_DetailFilterChromaLevel, DXVA2_VideoProcess_DetailFilter, bltParams_.DetailFilterChroma);
}

bool VideoProcessor::Convert(IDirect3DSurface9& source, DXVA2_VideoTransferMatrix matrix, IDirect3DSurface9& target,
                             const D3DSURFACE_DESC& targetSize) {
  videoSample_.SrcSurface = &source;
  videoSample_.SampleFormat.VideoTransferMatrix = matrix;
  // A 1280 by 720 target gives {0, 0, 1280, 720}. The same rectangle serves as TargetRect, so the
  // picture leaves no border.
  videoSample_.DstRect = {0, 0, static_cast<LONG>(targetSize.Width), static_cast<LONG>(targetSize.Height)};
  bltParams_.TargetRect = videoSample_.DstRect;
  return Succeeded(processor_->VideoProcessBlt(&target, &bltParams_, &videoSample_, 1, nullptr));
}

}  // namespace kestrix::dxva
