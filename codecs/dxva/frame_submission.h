// One frame of a DXVA2 decoder, from BeginFrame to EndFrame. However it is left, its buffer is given back and the
// frame is ended.

#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "codecs/dxva/dxva2.h"

namespace kestrix::dxva {

class FrameSubmission {
 public:
  explicit FrameSubmission(IDirectXVideoDecoder& decoder) : decoder_(decoder) {}
  FrameSubmission(const FrameSubmission&) = delete;
  ~FrameSubmission();

  [[nodiscard]] bool Begin(IDirect3DSurface9& target);

  // One buffer is open at a time, and each type is used once. Empty when the card has none of that size.
  std::span<uint8_t> getDecodeBuffer(UINT type, uint64_t size);
  [[nodiscard]] bool ReleaseBuffer();

  template <class Record>
  [[nodiscard]] bool Submit(UINT type, const Record& record) {
    const std::span<uint8_t> buffer = getDecodeBuffer(type, sizeof record);
    if (buffer.empty()) return false;
    std::memcpy(buffer.data(), &record, sizeof record);
    return ReleaseBuffer();
  }

  // Has the card decode from the buffers, and ends the frame.
  [[nodiscard]] bool Execute();

 private:
  IDirectXVideoDecoder& decoder_;
  bool begun_ = false;
  std::optional<UINT> openBuffer_;
  std::array<DXVA2_DecodeBufferDesc, 4> descriptors_{};
  UINT descriptorCount_ = 0;
};

}  // namespace kestrix::dxva
