// The card's conversion of a decoded NV12 picture to RGB.

#pragma once

#include "codecs/dxva/dxva2.h"

namespace kestrix::dxva {

class VideoProcessor {
 public:
  // `window` is the visible part of the decoded pictures. Every control is left at the driver's default.
  [[nodiscard]] bool Create(IDirect3DDevice9& device, DXVA2_VideoDesc video, const RECT& window);

  explicit operator bool() const { return processor_ != nullptr; }

  // Stretches the window over the whole target.
  [[nodiscard]] bool Convert(IDirect3DSurface9& source, DXVA2_VideoTransferMatrix matrix, IDirect3DSurface9& target,
                             const D3DSURFACE_DESC& targetSize);

 private:
  void DescribeFormats(const RECT& window);
  bool queryVideoProcessorRanges();

  ComRef<IDirectXVideoProcessor> processor_;
  DXVA2_VideoProcessBltParams bltParams_{};
  DXVA2_VideoSample videoSample_{};
};

}  // namespace kestrix::dxva
