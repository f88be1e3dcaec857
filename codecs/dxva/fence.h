// Keeps the card from falling behind. A corner of a finished picture is copied into a tiny render target, and locking
// that target waits until the card has got that far.

#pragma once

#include <array>

#include "platform/direct3d/direct3d.h"

namespace kestrix::dxva {

class Fence {
 public:
  [[nodiscard]] bool Create(IDirect3DDevice9& device) {
    for (ComRef<IDirect3DSurface9>& target : targets_) {
      const HRESULT result = device.CreateRenderTarget(kSide, kSide, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                       /*lockable=*/true, target.Out(), nullptr);
      if (!Succeeded(result)) return false;
    }
    return true;
  }

  // For asynchronous decoding, which lets the card run one picture behind.
  [[nodiscard]] bool WaitForLast() { return Wait(*targets_[last_]); }
  [[nodiscard]] bool PlaceAfter(IDirect3DDevice9& device, IDirect3DSurface9& picture) {
    last_ = 1 - last_;
    return Place(device, picture, *targets_[last_]);
  }

  [[nodiscard]] bool WaitFor(IDirect3DDevice9& device, IDirect3DSurface9& picture) {
    return Place(device, picture, *targets_[0]) && Wait(*targets_[0]);
  }

 private:
  static constexpr LONG kSide = 2;

  static bool Place(IDirect3DDevice9& device, IDirect3DSurface9& picture, IDirect3DSurface9& target) {
    const RECT corner{0, 0, kSide, kSide};
    return Succeeded(device.StretchRect(&picture, &corner, &target, &corner, D3DTEXF_NONE));
  }

  static bool Wait(IDirect3DSurface9& target) {
    D3DLOCKED_RECT locked;
    return Succeeded(target.LockRect(&locked, nullptr, D3DLOCK_READONLY)) && Succeeded(target.UnlockRect());
  }

  std::array<ComRef<IDirect3DSurface9>, 2> targets_;
  int last_ = 0;
};

}  // namespace kestrix::dxva
