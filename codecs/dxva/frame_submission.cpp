/*
 * Takes one frame through the driver's calls, and records in openBuffer_ and begun_ what the
 * destructor still has to undo.
 */
#include "codecs/dxva/frame_submission.h"

#include <utility>

namespace kestrix::dxva {

FrameSubmission::~FrameSubmission() {
  if (openBuffer_) decoder_.ReleaseBuffer(*openBuffer_);
  if (begun_) decoder_.EndFrame(nullptr);
}

bool FrameSubmission::Begin(IDirect3DSurface9& target) {
  return begun_ = Succeeded(decoder_.BeginFrame(&target, nullptr));
}

std::span<uint8_t> FrameSubmission::getDecodeBuffer(UINT type, uint64_t size) {
  void* data = nullptr;
  UINT capacity = 0;
  if (!Succeeded(decoder_.GetBuffer(type, &data, &capacity)) || !data) return {};
  // Noted before the size is checked, so that a buffer that is too small is still given back.
  openBuffer_ = type;
  if (capacity < size) return {};

  DXVA2_DecodeBufferDesc& descriptor = descriptors_[descriptorCount_++];
  descriptor.CompressedBufferType = type;
  descriptor.DataSize = static_cast<UINT>(size);
  return {static_cast<uint8_t*>(data), descriptor.DataSize};
}

bool FrameSubmission::ReleaseBuffer() {
  // A buffer must be open. It is forgotten before the result is known, so a failed release is not
  // repeated.
  return Succeeded(decoder_.ReleaseBuffer(*std::exchange(openBuffer_, std::nullopt)));
}

bool FrameSubmission::Execute() {
  const DXVA2_DecodeExecuteParams buffers{descriptorCount_, descriptors_.data()};
  if (!Succeeded(decoder_.Execute(&buffers))) return false;
  // Cleared first, so that the destructor does not repeat a failed EndFrame.
  begun_ = false;
  return Succeeded(decoder_.EndFrame(nullptr));
}

}  // namespace kestrix::dxva
