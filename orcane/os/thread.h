#pragma once

#include <exception>
#include <thread>
#include <utility>

#include "orcane/os/status.h"

namespace orcane {

// A thread whose start reports a status and whose owner waits for its end. It runs at the system's default priority.
class OrcThread {
 public:
  OrcThread() = default;
  OrcThread(OrcThread&&) = delete;
  ~OrcThread() { OrcOsThreadJoin(); }

  // `body` must not throw.
  template <class Body>
  [[nodiscard]] OrcStatus OrcOsThreadCreate(Body&& body) noexcept {
    try {
      thread_ = std::thread(std::forward<Body>(body));
      return OrcOk;
    } catch (const std::exception&) {
      return OrcErrNoMemory;
    }
  }

  bool IsStarted() const { return thread_.joinable(); }

  void OrcOsThreadJoin() {
    if (IsStarted()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace orcane
