// Owns a decoder core together with all that is needed to build it again after the card has failed.

#pragma once

#include <memory>

#include "codecs/dxva/core.h"

namespace kestrix::dxva {

struct AVC_DXVAHandle {
  ComRef<IDirect3DDevice9> device;
  ParameterSets sets;
  std::unique_ptr<AVC_DXVA> core;  // null from a malfunction until the next sample
};

// Both have the statuses of the core, and may throw std::bad_alloc. A failure to open leaves handleOut alone.
KXStatus DXVideoDecoder_OpenCore(IDirect3DDevice9& device, const ParameterSets& sets,
                                 std::optional<AVC_DXVAHandle>& handleOut);
KXStatus DXVideoDecoder_DecodeWithCore(AVC_DXVAHandle& handle, std::span<const uint8_t> sample,
                                       const OutputRequest& output);

}  // namespace kestrix::dxva
