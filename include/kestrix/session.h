/* The property functions that every kind of session answers.
 *
 * Each gives KXErrorParameter when the object is not a session or when an argument other than a value or an allocator
 * is null; otherwise the status is that of the session's own function. */

#ifndef KESTRIX_SESSION_H
#define KESTRIX_SESSION_H

#include <kestrix/session_keys.h>
#include <kestrix/status.h>

typedef BQTypeRef KXSessionRef;

/* Maps each property key to a description, a dictionary of kKXProperty keys that may be empty. */
KX_EXPORT KXStatus KXSessionCopySupportedPropertyDictionary(KXSessionRef session, BQDictionaryRef* dictionaryOut);
KX_EXPORT KXStatus KXSessionSetProperty(KXSessionRef session, BQStringRef key, BQTypeRef value);
/* A property without a value gives success and null. */
KX_EXPORT KXStatus KXSessionCopyProperty(KXSessionRef session, BQStringRef key, BQAllocatorRef allocator,
                                         BQTypeRef* valueOut);
/* Sets every entry, also after a failure, and returns the first failure. */
KX_EXPORT KXStatus KXSessionSetProperties(KXSessionRef session, BQDictionaryRef properties);
KX_EXPORT KXStatus KXSessionCopySerializableProperties(KXSessionRef session, BQAllocatorRef allocator,
                                                       BQDictionaryRef* dictionaryOut);

/* What makes the objects of a class sessions. */
typedef struct KXSessionCallbacks {
  uint32_t version; /* 0 */
  KXStatus (*copySupportedPropertyDictionary)(KXSessionRef session, BQDictionaryRef* dictionaryOut);
  KXStatus (*setProperty)(KXSessionRef session, BQStringRef key, BQTypeRef value);
  KXStatus (*copyProperty)(KXSessionRef session, BQStringRef key, BQAllocatorRef allocator, BQTypeRef* valueOut);
  KXStatus (*setProperties)(KXSessionRef session, BQDictionaryRef properties);
  KXStatus (*copySerializableProperties)(KXSessionRef session, BQAllocatorRef allocator,
                                         BQDictionaryRef* dictionaryOut);
} KXSessionCallbacks;

/* The record is not copied and must live as long as the process. One of another version or with an empty slot is
 * ignored, and so is a second one for a type; neither is an error. May be called from any thread. */
KX_EXPORT KXStatus KXSessionRegisterCallbacksForTypeID(const KXSessionCallbacks* callbacks, BQTypeID typeID);
KX_EXPORT const KXSessionCallbacks* KXSessionGetCallbacksWithTypeID(BQTypeID typeID);

#endif
