/*
 * Builds the decoding core from a device and its parameter sets, and rebuilds it from the same two
 * when it has been dropped.
 */
#include "codecs/dxva/handle.h"

#include "platform/cxx/barrier.h"

namespace kestrix::dxva {
namespace {

KXStatus BuildCore(AVC_DXVAHandle& handle) {
  auto core = std::make_unique<AVC_DXVA>(*handle.device);
  KX_RETURN_IF_FAILED(core->initialize(handle.sets));
  // Stored only once initialize has succeeded, so a half-made core never gets into the handle.
  handle.core = std::move(core);
  return KXSuccess;
}

}  // namespace

KXStatus DXVideoDecoder_OpenCore(IDirect3DDevice9& device, const ParameterSets& sets,
                                 std::optional<AVC_DXVAHandle>& handleOut) {
  AVC_DXVAHandle handle{ComRef<IDirect3DDevice9>::Share(device), sets};
  KX_RETURN_IF_FAILED(BuildCore(handle));
  // A failure above leaves handleOut as it was.
  handleOut.emplace(std::move(handle));
  return KXSuccess;
}

KXStatus DXVideoDecoder_DecodeWithCore(AVC_DXVAHandle& handle, std::span<const uint8_t> sample,
                                       const OutputRequest& output) {
  if (sample.size() <= kNalLengthSize) return KXErrorParameter;
  if (!handle.core) KX_RETURN_IF_FAILED(BuildCore(handle));
  const KXStatus status = handle.core->decodePicture(sample, output);
  // Dropping the core makes the next call build a new one, without the old reference pictures.
  // Other errors keep it.
  if (status == KXErrorVideoDecoderMalfunction) handle.core.reset();
  return status;
}

}  // namespace kestrix::dxva
