// Small jobs through the public API, one for each kind of session. Each gives all the bytes that it made, or its first
// failure. Their own allocations never fail, so that a failure always lands in the library.

#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/sessions.h"

namespace kestrix::test {

struct Outcome {
  KXStatus status = KXSuccess;
  std::vector<uint8_t> bytes;
};

struct Workload {
  std::string name;
  std::function<Outcome()> run;
};

std::vector<Workload> Workloads();

// A frame of a moving scene, in "420v".
Ref<WXPixelBufferRef> SceneFrame(ZDVideoDimensions size, int index);

}  // namespace kestrix::test
