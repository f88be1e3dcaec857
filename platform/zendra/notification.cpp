/*
 * Delivers notifications to listeners on the posting thread, through one process-wide center. A
 * single mutex guards the listeners, the barrier objects and the list of deliveries under way, and
 * it is released around each callback so that callbacks can call the center again. Listeners and
 * posts draw serial numbers from one counter, which tells what came before what. Removal and the
 * barrier use the delivery list to wait until other threads have left the callbacks concerned.
 */
#include <kestrix/platform/zendra_notification.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/cxx/never_destroyed.h"
#include "platform/cxx/values.h"
#include "platform/zendra/activity.h"

using namespace kestrix;

struct ZDNotificationCenter {
  struct Listener {
    uint64_t serial;
    ZDNotificationCallback callback;
    void* refCon;
    Ref<BQStringRef> name;
    const void* object;
  };

  // A notification on its way, and the listener that it is at.
  struct Delivery {
    uint64_t serial;
    const void* object;
    ZDNotificationCallback callback;
    void* refCon;
  };

  template <class Predicate>
  void WaitForOtherThreads(std::unique_lock<std::mutex>& lock, Predicate&& matches) {
    // Deliveries on the calling thread are left out: a callback that removes its own listener
    // would otherwise wait for itself to return.
    progressed.wait(lock, [&] {
      return !deliveries.Any([&](const auto& other) { return !other.IsOnThisThread() && matches(other.tag); });
    });
  }

  std::mutex mutex;
  std::condition_variable progressed;
  uint64_t nextSerial = 1;
  std::vector<Listener> listeners;  // By serial.
  std::vector<const void*> barrierObjects;
  ActivityList<Delivery> deliveries;
};

namespace {

using Center = ZDNotificationCenter;

// Compares addresses without reading through the pointer, so null or a foreign pointer is simply
// refused.
bool IsCenter(ZDNotificationCenterRef center) { return center == ZDNotificationCenterGetDefaultLocalCenter(); }

}  // namespace

ZDNotificationCenterRef ZDNotificationCenterGetDefaultLocalCenter() { return &NeverDestroyed<Center>(); }

BQStatus ZDNotificationCenterAddListener(ZDNotificationCenterRef center, ZDNotificationCallback callback, void* refCon,
                                         BQStringRef name, const void* object) {
  if (!IsCenter(center) || !callback || !IsValidOrNull(name)) return BQErrorParameter;
  return Guarded([&] {
    const std::lock_guard lock(center->mutex);
    // Serials only grow and new listeners go to the end, which keeps the list sorted by serial.
    center->listeners.push_back({center->nextSerial++, callback, refCon, Retain(name), object});
    return BQSuccess;
  });
}

BQStatus ZDNotificationCenterRemoveListener(ZDNotificationCenterRef center, ZDNotificationCallback callback,
                                            void* refCon) {
  if (!IsCenter(center) || !callback) return BQErrorParameter;
  const auto isThisListener = [&](const auto& other) { return other.callback == callback && other.refCon == refCon; };
  std::unique_lock lock(center->mutex);
  // Drops every registration of this callback and refCon, whatever its name or object. Erasing
  // comes before waiting, so no delivery can newly pick the listener during the wait. Finding none
  // still succeeds.
  std::erase_if(center->listeners, isThisListener);
  center->WaitForOtherThreads(lock, isThisListener);
  return BQSuccess;
}

BQStatus ZDNotificationCenterPostNotification(ZDNotificationCenterRef center, BQStringRef name, const void* object,
                                              BQTypeRef payload) {
  if (!IsCenter(center) || !IsValid(name)) return BQErrorParameter;
  std::unique_lock lock(center->mutex);
  ActivityList<Center::Delivery>::Activity delivery{{center->nextSerial++, object}};
  center->deliveries.Begin(delivery);

  // Listeners come and go while the lock is open, so the place in the list is kept as a serial number.
  uint64_t lastServed = 0;
  const auto isNext = [&](const Center::Listener& listener) {
    // A null name or object in a listener matches anything. If listeners 1 and 2 exist, a post
    // takes serial 3, and a listener added during its callbacks gets 4 and is not called. Should
    // listener 1 be removed meanwhile, the search for a serial above 1 still finds 2.
    return listener.serial > lastServed && listener.serial < delivery.tag.serial &&
           (!listener.name || BQEqual(listener.name, name)) && (!listener.object || listener.object == object);
  };
  for (;;) {
    const auto next = std::ranges::find_if(center->listeners, isNext);
    if (next == center->listeners.end()) break;
    lastServed = next->serial;
    // Published under the lock, so that a concurrent removal can see which listener is being
    // called.
    delivery.tag.callback = next->callback;
    delivery.tag.refCon = next->refCon;
    lock.unlock();
    delivery.tag.callback(delivery.tag.refCon, name, object, payload);
    lock.lock();
    // Waiters need the mutex to look again, so they see this delivery either at its next listener
    // or already ended.
    center->progressed.notify_all();
  }
  center->deliveries.End(delivery);
  return BQSuccess;
}

BQStatus ZDNotificationCenterRegisterForBarrierSupport(ZDNotificationCenterRef center, const void* object) {
  if (!IsCenter(center) || !object) return BQErrorParameter;
  return Guarded([&] {
    const std::lock_guard lock(center->mutex);
    center->barrierObjects.push_back(object);
    return BQSuccess;
  });
}

BQStatus ZDNotificationCenterUnregisterForBarrierSupport(ZDNotificationCenterRef center, const void* object) {
  if (!IsCenter(center)) return BQErrorParameter;
  const std::lock_guard lock(center->mutex);
  // Erases all entries for the object, including those from repeated registration.
  return std::erase(center->barrierObjects, object) > 0 ? BQSuccess : BQErrorParameter;
}

BQStatus ZDNotificationCenterBarrier(ZDNotificationCenterRef center, const void* object) {
  if (!IsCenter(center)) return BQErrorParameter;
  std::unique_lock lock(center->mutex);
  if (std::ranges::count(center->barrierObjects, object) == 0) return BQErrorParameter;
  // Only posts that began before this point count, so a steady stream of new ones cannot prolong
  // the wait.
  const uint64_t now = center->nextSerial;
  center->WaitForOtherThreads(lock, [&](const auto& other) { return other.object == object && other.serial < now; });
  return BQSuccess;
}
