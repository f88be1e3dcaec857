/*
 * Keeps a process-wide list of the converters that clients supply and lets a session drive one of
 * them through its callbacks. KXRegisterPixelTransferCapability pushes a record onto the head of
 * the list without a lock; IsCapabilityRegistered and Find walk the list from there. A
 * CapabilityInstance pairs one record with the instance that its `create` made. CanTransfer and
 * Transfer use that record unchecked, so a Find that returned true must come first.
 */
#include "pixeltransfer/capability.h"

#include <atomic>
#include <new>
#include <utility>

#include "platform/cxx/barrier.h"

namespace kestrix {

struct PixelTransferCapability {
  uint32_t sourcePixelFormat;
  uint32_t destinationPixelFormat;
  uint32_t flags;
  KXPixelTransferCanTransferFunction canTransfer;
  KXPixelTransferCreateFunction create;
  KXPixelTransferTransferFunction transfer;
  KXPixelTransferReleaseFunction release;
  const PixelTransferCapability* next;

  bool Converts(uint32_t source, uint32_t destination) const {
    return sourcePixelFormat == source && destinationPixelFormat == destination;
  }
  bool Accepts(WXPixelBufferRef source, WXPixelBufferRef destination) const {
    return !canTransfer || canTransfer(source, destination);
  }
};

namespace {

// Newest first. Records never change once they are in the list and are never freed, so readers need no lock.
constinit std::atomic<const PixelTransferCapability*> newestCapability = nullptr;

}  // namespace

bool IsCapabilityRegistered(uint32_t sourceFormat, uint32_t destinationFormat) {
  for (const PixelTransferCapability* capability = newestCapability; capability; capability = capability->next)
    if (capability->Converts(sourceFormat, destinationFormat)) return true;
  return false;
}

bool CapabilityInstance::Find(TransferEnd source, TransferEnd destination, uint32_t neededFlags,
                              const CapabilitySettings& settings) {
  const uint32_t forbiddenFlags =
      settings.enableHardwareAcceleratedTransfer ? 0 : KXPixelTransferCapabilityHardwareAccelerated;
  // One comparison tests that the needed flags are set and the forbidden ones clear: with scaling
  // needed and hardware forbidden, a record with both flags keeps both after the mask and fails.
  // The client's callback comes last, so it is asked only about buffers of its own formats.
  const auto fits = [&](const PixelTransferCapability& capability) {
    return capability.Converts(WXPixelBufferGetPixelFormatType(source.buffer),
                               WXPixelBufferGetPixelFormatType(destination.buffer)) &&
           (capability.flags & (neededFlags | forbiddenFlags)) == neededFlags &&
           capability.Accepts(source.buffer, destination.buffer);
  };

  const PixelTransferCapability* const previous = capability_;
  if (previous && fits(*previous)) return true;
  for (const PixelTransferCapability* candidate = newestCapability; candidate; candidate = candidate->next) {
    if (candidate == previous || !fits(*candidate)) continue;
    // The old instance goes only once another candidate fits; on later turns of the loop this does
    // nothing.
    Release();
    const KXStatus status = candidate->create(nullptr, settings.transferOptions, source.buffer, &source.geometry,
                                              destination.buffer, &destination.geometry, &instance_);
    if (status == KXSuccess) {
      capability_ = candidate;
      return true;
    }
    // A failed `create` is signalled, but the search goes on to older records. `capability_` is
    // still null, so Release leaves alone whatever the failed call put in `instance_`.
    RukSignalErrorAt(status);
  }
  return false;
}

bool CapabilityInstance::CanTransfer(WXPixelBufferRef source, WXPixelBufferRef destination) const {
  return capability_->Accepts(source, destination);
}

KXStatus CapabilityInstance::Transfer(TransferEnd source, TransferEnd destination,
                                      const CapabilitySettings& settings) const {
  return capability_->transfer(instance_, settings.transferOptions, source.buffer, &source.geometry, destination.buffer,
                               &destination.geometry);
}

void CapabilityInstance::Release() {
  // `capability_` is cleared before the callback runs, so a second Release does nothing.
  // `instance_` has meaning only while `capability_` is set.
  if (capability_) std::exchange(capability_, nullptr)->release(instance_);
}

void CapabilityInstance::ReleaseUnlessReusable() {
  if (capability_ && (capability_->flags & KXPixelTransferCapabilityNoInstanceReuse)) Release();
}

}  // namespace kestrix

KXStatus KXRegisterPixelTransferCapability(uint32_t sourcePixelFormat, uint32_t destinationPixelFormat, uint32_t flags,
                                           KXPixelTransferCanTransferFunction canTransfer,
                                           KXPixelTransferCreateFunction create,
                                           KXPixelTransferTransferFunction transfer,
                                           KXPixelTransferReleaseFunction release) {
  using namespace kestrix;
  // Only `canTransfer` may be left out. A pair of formats may be registered again; a search meets
  // the newer record first.
  if (!sourcePixelFormat || !destinationPixelFormat || !create || !transfer || !release)
    return RukSignalErrorAt(KXErrorParameter);
  auto* const capability = new (std::nothrow) PixelTransferCapability{
      sourcePixelFormat, destinationPixelFormat, flags, canTransfer, create, transfer, release, newestCapability};
  if (!capability) return RukSignalErrorAt(KXErrorAllocationFailed);
  // A failed exchange, even a spurious one, writes the present head into `capability->next`, so
  // the retry links to it and no concurrent registration is lost.
  while (!newestCapability.compare_exchange_weak(capability->next, capability)) {
  }
  return KXSuccess;
}
