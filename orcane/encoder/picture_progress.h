#pragma once

#include <mutex>

#include "orcane/os/sync.h"

namespace orcane {

// How far a frame worker has come with its picture, for the workers that predict from it.
class OrcPictureProgress {
 public:
  // The first `rows` luma rows are final, with their chroma and motion: reconstructed and filtered.
  void Publish(int rows) {
    const std::lock_guard lock(mutex_);
    finalRows_ = rows;
    advanced_.OrcOsCondBroadcast();
  }

  void WaitForRows(int rows) {
    const std::lock_guard lock(mutex_);
    advanced_.OrcOsCondWait(mutex_, [&] { return finalRows_ >= rows; });
  }

 private:
  OrcMutex mutex_;
  OrcCond advanced_;
  int finalRows_ = 0;
};

}  // namespace orcane
