/* Zendra: notifications. Listeners are called on the posting thread, in the order in which they were added, with no
 * lock held. Every function may be called from any thread, also from a listener. */

#ifndef KESTRIX_PLATFORM_ZENDRA_NOTIFICATION_H
#define KESTRIX_PLATFORM_ZENDRA_NOTIFICATION_H

#include <kestrix/platform/brasq.h>

typedef struct ZDNotificationCenter* ZDNotificationCenterRef;
typedef void (*ZDNotificationCallback)(void* refCon, BQStringRef name, const void* object, BQTypeRef payload);

KX_EXPORT ZDNotificationCenterRef ZDNotificationCenterGetDefaultLocalCenter(void);

/* A null name or object matches all. The object is only compared, never retained. */
KX_EXPORT BQStatus ZDNotificationCenterAddListener(ZDNotificationCenterRef center, ZDNotificationCallback callback,
                                                   void* refCon, BQStringRef name, const void* object);
/* Removes every listener with this callback and refCon, and waits for their calls on other threads to end. */
KX_EXPORT BQStatus ZDNotificationCenterRemoveListener(ZDNotificationCenterRef center, ZDNotificationCallback callback,
                                                      void* refCon);
KX_EXPORT BQStatus ZDNotificationCenterPostNotification(ZDNotificationCenterRef center, BQStringRef name,
                                                        const void* object, BQTypeRef payload);

/* The barrier waits until what other threads have posted for a registered object has been delivered. */
KX_EXPORT BQStatus ZDNotificationCenterRegisterForBarrierSupport(ZDNotificationCenterRef center, const void* object);
KX_EXPORT BQStatus ZDNotificationCenterUnregisterForBarrierSupport(ZDNotificationCenterRef center, const void* object);
KX_EXPORT BQStatus ZDNotificationCenterBarrier(ZDNotificationCenterRef center, const void* object);

#endif
