// What lets a session be invalidated while other threads are calling it.

#pragma once

#include <kestrix/status.h>

#include <condition_variable>
#include <mutex>
#include <variant>

#include "platform/cxx/values.h"
#include "platform/zendra/activity.h"

namespace kestrix {

// Lets any number of calls in until it is closed, and knows which are still inside. It holds no lock while they are.
class CallGate {
 public:
  // One call, from its start to its end; false when the gate was closed.
  class Pass {
   public:
    explicit Pass(CallGate& gate);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    ~Pass();

    explicit operator bool() const { return admitted_; }

   private:
    CallGate& gate_;
    ActivityList<std::monostate>::Activity activity_;
    bool admitted_;
  };

  void Close();
  // Closes the gate and waits until the calls of all other threads have left.
  void CloseAndWait();

  bool IsClosed() const;
  bool IsThisThreadInside() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable left_;
  ActivityList<std::monostate> inside_;
  bool closed_ = false;
};

// The frame of an exported function of an object with a gate: checks the object and keeps it alive and valid while the
// body runs.
template <class Session, class Body>
KXStatus CallThroughGate(Session* session, Body&& body) noexcept {
  if (!IsValid(session)) return RukSignalErrorAt(KXErrorParameter);
  const Ref<Session*> alive = Retain(session);
  const CallGate::Pass pass(session->gate);
  const KXStatus status = pass ? Guarded(body) : KXErrorInvalidSession;
  return status == KXSuccess ? status : RukSignalErrorAt(status);
}

// The same for a function with an out parameter; see CreateInto.
template <class Session, class P, class Body>
KXStatus CopyThroughGate(Session* session, P* out, Body&& body) noexcept {
  return CreateInto(out, [&](Ref<P>& result) { return CallThroughGate(session, [&] { return body(result); }); });
}

}  // namespace kestrix
