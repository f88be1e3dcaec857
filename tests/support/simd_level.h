#pragma once

#include "orcane/os/cpu.h"

namespace kestrix::test {

// Chooses the kernels of the codec handles that are made while it lives.
class ScopedSimdLevel {
 public:
  explicit ScopedSimdLevel(orcane::OrcSimd level) { orcane::OrcSetSimdLevel(level); }
  ScopedSimdLevel(const ScopedSimdLevel&) = delete;
  ~ScopedSimdLevel() { orcane::OrcSetSimdLevel(before_); }

 private:
  const orcane::OrcSimd before_ = orcane::OrcSimdLevel();
};

}  // namespace kestrix::test
