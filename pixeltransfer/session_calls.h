// What the exported functions of the transfer and the rotation session have in common.

#pragma once

#include "platform/brasq/object.h"
#include "platform/cxx/properties.h"

namespace kestrix {

template <class Session>
struct ImageSession : Instance<Session> {
  // CallSession refuses a session once this is set; the object itself stays allocated until its
  // last release.
  bool invalidated = false;

  std::string DebugDescription() const {
    return Format("<%s %p [%p]>{}", Session::kClassName, static_cast<const void*>(this),
                  static_cast<const void*>(this->Allocator()));
  }
};

// Both arguments are checked before anything is allocated. The callbacks are registered for the
// type and not for the one session, so each creation repeats the registration.
template <class Session, class... Arguments>
KXStatus CreateSession(const KXSessionCallbacks& callbacks, BQAllocatorRef allocator, Session** sessionOut,
                       Arguments... arguments) {
  if (!sessionOut || !IsValidOrNull(allocator)) return KXErrorParameter;
  return CreateInto(sessionOut, [&](Ref<Session*>& session) {
    session = Make<Session>(allocator, arguments...);
    return KXSessionRegisterCallbacksForTypeID(&callbacks, Session::TypeID());
  });
}

// Runs `body` if the session is live and the other arguments are valid.
template <class Session, class Body>
KXStatus CallSession(Session* session, bool argumentsAreValid, Body body) {
  // The order decides which error wins: an invalidated session with a bad key reports
  // KXErrorInvalidSession, not KXErrorParameter.
  if (!IsValid(session)) return RukSignalErrorAt(KXErrorParameter);
  if (session->invalidated) return RukSignalErrorAt(KXErrorInvalidSession);
  return argumentsAreValid ? Guarded(body) : RukSignalErrorAt(KXErrorParameter);
}

template <class Session>
KXStatus CopySessionPropertyTable(Session* session, BQDictionaryRef* dictionaryOut) {
  // Cleared before the session is checked, so a caller who ignores a failure finds null and no
  // stale pointer.
  if (dictionaryOut) *dictionaryOut = nullptr;
  return CallSession(session, true, [&] {
    // A null out pointer has its own status here, which is why CallSession is told that the
    // arguments are valid.
    if (!dictionaryOut) return RukSignalErrorAt(KXErrorAllocationFailed);
    *dictionaryOut = Retain(Session::PropertyTable()).Detach();
    return KXSuccess;
  });
}

template <class Session>
KXStatus SetSessionProperty(Session* session, BQStringRef key, BQTypeRef value) {
  // Only the key is checked; the value reaches the session as it came, null included.
  return CallSession(session, IsValid(key), [&] { return session->SetProperty(key, value); });
}

template <class Session>
KXStatus CopySessionProperty(Session* session, BQStringRef key, BQTypeRef* valueOut) {
  if (valueOut) *valueOut = nullptr;
  return CallSession(session, IsValid(key) && valueOut, [&] { return session->CopyProperty(key, valueOut); });
}

template <class Session>
KXStatus SetSessionProperties(Session* session, BQDictionaryRef properties) {
  return CallSession(session, IsValidOrNull(properties), [&] {
    // Each entry goes back through SetSessionProperty, so the session and the key are checked
    // again for every entry.
    return SetEachProperty(
        properties, [session](BQStringRef key, BQTypeRef value) { return SetSessionProperty(session, key, value); });
  });
}

template <class Session>
KXStatus RefuseSerialization(Session* session) {
  return CallSession(session, true, [] { return RukSignalErrorAt(KXErrorParameter); });
}

// A value that is no boolean leaves the field as it was.
inline KXStatus StoreBoolean(BQTypeRef value, bool& field) {
  const std::optional<bool> flag = ToBoolean(value);
  if (!flag) return RukSignalErrorAt(KXErrorParameter);
  field = *flag;
  return KXSuccess;
}

}  // namespace kestrix
