// The transfers that clients have registered, and a session's use of one.

#pragma once

#include "pixeltransfer/geometry.h"

namespace kestrix {

struct PixelTransferCapability;

// A buffer and the rectangle of it that one step of a transfer reads or writes.
struct TransferEnd {
  WXPixelBufferRef buffer;
  const TransferGeometry& geometry;
};

// What a session asks of capabilities, whatever the pictures.
struct CapabilitySettings {
  bool enableHardwareAcceleratedTransfer = true;
  Ref<BQMutableDictionaryRef> transferOptions;
};

bool IsCapabilityRegistered(uint32_t sourceFormat, uint32_t destinationFormat);

// The capability that a session uses, if any, with the instance that it made.
class CapabilityInstance {
 public:
  CapabilityInstance() = default;
  CapabilityInstance(CapabilityInstance&&) = delete;
  ~CapabilityInstance() { Release(); }

  explicit operator bool() const { return capability_ != nullptr; }

  // Keeps the present instance if its capability fits; else takes the newest capability that fits and can make one.
  // `neededFlags` must all be set. When none is found the present instance may remain, for the next search.
  bool Find(TransferEnd source, TransferEnd destination, uint32_t neededFlags, const CapabilitySettings& settings);

  bool CanTransfer(WXPixelBufferRef source, WXPixelBufferRef destination) const;
  KXStatus Transfer(TransferEnd source, TransferEnd destination, const CapabilitySettings& settings) const;

  void Release();
  void ReleaseUnlessReusable();

 private:
  const PixelTransferCapability* capability_ = nullptr;
  void* instance_ = nullptr;
};

}  // namespace kestrix
