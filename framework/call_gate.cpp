#include "framework/call_gate.h"

namespace kestrix {

CallGate::Pass::Pass(CallGate& gate) : gate_(gate) {
  const std::lock_guard lock(gate_.mutex_);
  admitted_ = !gate_.closed_;
  if (admitted_) gate_.inside_.Begin(activity_);
}

CallGate::Pass::~Pass() {
  if (!admitted_) return;
  const std::lock_guard lock(gate_.mutex_);
  gate_.inside_.End(activity_);
  if (gate_.closed_) gate_.left_.notify_all();
}

void CallGate::Close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
}

void CallGate::CloseAndWait() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  left_.wait(lock, [&] { return !inside_.Any([](const auto& call) { return !call.IsOnThisThread(); }); });
}

bool CallGate::IsClosed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

bool CallGate::IsThisThreadInside() const {
  const std::lock_guard lock(mutex_);
  return inside_.Any([](const auto& call) { return call.IsOnThisThread(); });
}

}  // namespace kestrix
