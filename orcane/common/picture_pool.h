#pragma once

#include <array>
#include <memory>
#include <tuple>
#include <utility>

#include "orcane/common/picture.h"
#include "orcane/os/memory.h"

namespace orcane {

inline constexpr int kMaxPoolPictures = 255;
inline constexpr OrcStatus OrcErrPoolFull = -1;

// Owns pictures of one size and recycles them, so that steady coding allocates nothing. A picture is free unless it
// IsHeld(), so whoever gets one sets a mark before getting the next. Not thread-safe.
template <class Picture, class... Made>
class OrcPicturePool {
 public:
  // Each picture is constructed from `made` before it is given its size.
  [[nodiscard]] OrcStatus OrcPicPoolCreate(int initialCount, int width, int height, Made... made) {
    width_ = width;
    height_ = height;
    made_ = {made...};
    while (count_ < initialCount) ORC_TRY(OrcPicPoolGrow());
    return OrcOk;
  }

  // A free picture in its reset state, or null when there is none and the pool cannot grow.
  Picture* OrcPicPoolGet() {
    int index = 0;
    while (index < count_ && pictures_[index]->IsHeld()) ++index;
    if (index == count_ && OrcPicPoolGrow() != OrcOk) return nullptr;
    pictures_[index]->OrcPicResetState();
    return pictures_[index].get();
  }

  // Any picture of the pool, free or not; null beyond the last.
  Picture* OrcPicPoolGetByIndex(int index) const { return index < count_ ? pictures_[index].get() : nullptr; }

  int Count() const { return count_; }

  [[nodiscard]] OrcStatus OrcPicPoolGrow() {
    if (count_ == kMaxPoolPictures) return OrcErrPoolFull;
    std::unique_ptr<Picture> picture =
        std::apply([](const Made&... arguments) { return OrcMakeUnique<Picture>(arguments...); }, made_);
    if (!picture) return OrcErrNoMemory;
    ORC_TRY(picture->OrcPicCreate(width_, height_));
    picture->OrcPicResetState();
    picture->id = static_cast<uint8_t>(count_ + 1);
    pictures_[count_++] = std::move(picture);
    return OrcOk;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::tuple<Made...> made_;
  int count_ = 0;
  std::array<std::unique_ptr<Picture>, kMaxPoolPictures> pictures_;
};

}  // namespace orcane
