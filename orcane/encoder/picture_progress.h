// What frame workers know of each other's pictures.

#pragma once

#include <mutex>

#include "orcane/os/sync.h"

namespace orcane {

// How far the coding of a picture has come, and how many workers have it in hand.
class OrcPictureProgress {
 public:
  // The first `rows` luma rows and their chroma are final: reconstructed and filtered.
  void Publish(int rows) {
    const std::lock_guard lock(mutex_);
    finalRows_ = rows;
    changed_.Broadcast();
  }

  void WaitForRows(int rows) {
    const std::lock_guard lock(mutex_);
    changed_.Wait(mutex_, [&] { return finalRows_ >= rows; });
  }

  // A worker pins the picture that it codes and those that it predicts from.
  void Pin() {
    const std::lock_guard lock(mutex_);
    ++useCount_;
  }

  void Unpin() {
    const std::lock_guard lock(mutex_);
    --useCount_;
    changed_.Broadcast();
  }

  void WaitUntilUnused() {
    const std::lock_guard lock(mutex_);
    changed_.Wait(mutex_, [&] { return useCount_ == 0; });
  }

 private:
  OrcMutex mutex_;
  OrcCond changed_;
  int finalRows_ = 0;
  int useCount_ = 0;
};

}  // namespace orcane
