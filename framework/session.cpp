// The generic property functions, which find a session's own by its type.

#include <kestrix/session.h>

#include <map>
#include <mutex>

#include "platform/cxx/never_destroyed.h"
#include "platform/cxx/values.h"

using namespace kestrix;

namespace {

struct SessionClasses {
  std::mutex mutex;
  std::map<BQTypeID, const KXSessionCallbacks*> callbacks;
};

bool IsComplete(const KXSessionCallbacks& callbacks) {
  return callbacks.version == 0 && callbacks.copySupportedPropertyDictionary && callbacks.setProperty &&
         callbacks.copyProperty && callbacks.setProperties && callbacks.copySerializableProperties;
}

template <class Function, class... Arguments>
KXStatus Dispatch(Function KXSessionCallbacks::*slot, bool argumentsAreValid, KXSessionRef session,
                  Arguments... arguments) {
  const KXSessionCallbacks* callbacks = session ? KXSessionGetCallbacksWithTypeID(BQGetTypeID(session)) : nullptr;
  if (!callbacks || !argumentsAreValid) return RukSignalErrorAt(KXErrorParameter);
  return (callbacks->*slot)(session, arguments...);
}

}  // namespace

KXStatus KXSessionRegisterCallbacksForTypeID(const KXSessionCallbacks* callbacks, BQTypeID typeID) {
  if (!callbacks) return RukSignalErrorAt(KXErrorParameter);
  return Guarded([&] {
    SessionClasses& classes = NeverDestroyed<SessionClasses>();
    const std::lock_guard lock(classes.mutex);
    if (IsComplete(*callbacks)) classes.callbacks.try_emplace(typeID, callbacks);
    return KXSuccess;
  });
}

const KXSessionCallbacks* KXSessionGetCallbacksWithTypeID(BQTypeID typeID) {
  SessionClasses& classes = NeverDestroyed<SessionClasses>();
  const std::lock_guard lock(classes.mutex);
  const auto found = classes.callbacks.find(typeID);
  return found != classes.callbacks.end() ? found->second : nullptr;
}

KXStatus KXSessionCopySupportedPropertyDictionary(KXSessionRef session, BQDictionaryRef* dictionaryOut) {
  return Dispatch(&KXSessionCallbacks::copySupportedPropertyDictionary, dictionaryOut, session, dictionaryOut);
}

KXStatus KXSessionSetProperty(KXSessionRef session, BQStringRef key, BQTypeRef value) {
  return Dispatch(&KXSessionCallbacks::setProperty, IsValid(key), session, key, value);
}

KXStatus KXSessionCopyProperty(KXSessionRef session, BQStringRef key, BQAllocatorRef allocator, BQTypeRef* valueOut) {
  return Dispatch(&KXSessionCallbacks::copyProperty, IsValid(key) && valueOut, session, key, allocator, valueOut);
}

KXStatus KXSessionSetProperties(KXSessionRef session, BQDictionaryRef properties) {
  return Dispatch(&KXSessionCallbacks::setProperties, IsValid(properties), session, properties);
}

KXStatus KXSessionCopySerializableProperties(KXSessionRef session, BQAllocatorRef allocator,
                                             BQDictionaryRef* dictionaryOut) {
  return Dispatch(&KXSessionCallbacks::copySerializableProperties, dictionaryOut, session, allocator, dictionaryOut);
}
