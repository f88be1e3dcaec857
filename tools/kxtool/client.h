// What the two commands share: their arguments, ownership of the library's objects, and reporting.

#pragma once

#include <kestrix/kestrix.h>

#include <chrono>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "file.h"

namespace kxtool {

struct Setting {
  std::string key, value;
};

struct Arguments {
  std::string input, output;
  uint32_t format = 0;  // 0 for the decoder's own
  int32_t width = 0, height = 0;
  std::vector<Setting> settings;
};

void Decode(const Arguments& arguments);
void Encode(const Arguments& arguments);

struct Release {
  void operator()(BQTypeRef object) const { BQRelease(object); }
};

// One reference to an object of the library, as in Owned<BQStringRef>.
template <class Ref>
using Owned = std::unique_ptr<std::remove_pointer_t<Ref>, Release>;

// Takes over what a Create function returned, which is null only when memory ran out.
template <class T>
Owned<T*> Own(T* object) {
  if (!object) throw std::bad_alloc();
  return Owned<T*>(object);
}

inline Owned<BQNumberRef> MakeNumber(int32_t value) { return Own(BQNumberCreate(nullptr, kBQNumberInt32, &value)); }
inline Owned<BQStringRef> MakeString(const std::string& text) {
  return Own(BQStringCreateWithCString(nullptr, text.c_str()));
}

// For calls that can fail only for lack of memory.
inline void Expect(BQStatus status) {
  if (status != BQSuccess) throw std::bad_alloc();
}

// Throws a Failure that names the file, the action and the status.
void Check(KXStatus status, const std::string& path, const std::string& action);

void ApplySettings(KXSessionRef session, const Arguments& arguments);

// Shows how far the run is on a terminal, and ends with one line on standard error.
class Progress {
 public:
  explicit Progress(size_t expectedFrames);
  ~Progress();

  void CountFrame();
  void Finish(int32_t width, int32_t height, uint64_t compressedBytes, double mediaSeconds);

 private:
  using Clock = std::chrono::steady_clock;

  void EraseLine();

  const size_t expectedFrames_;
  const bool onTerminal_;
  const Clock::time_point start_ = Clock::now();
  Clock::time_point shown_ = start_;
  size_t frames_ = 0;
  int lineLength_ = 0;
};

}  // namespace kxtool
