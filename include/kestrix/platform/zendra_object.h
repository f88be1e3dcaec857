/* Zendra: objects whose behaviour is a table of functions, which is what plug-ins are made of. */

#ifndef KESTRIX_PLATFORM_ZENDRA_OBJECT_H
#define KESTRIX_PLATFORM_ZENDRA_OBJECT_H

#include <kestrix/platform/brasq.h>

typedef struct ZDBaseObject* ZDBaseObjectRef;
typedef const struct ZDClass* ZDClassID;

/* The life-cycle and property methods. Any of them may be null. */
typedef struct ZDBaseClassRecord {
  uint32_t version; /* 1 */
  size_t derivedStorageSize;
  bool (*equal)(ZDBaseObjectRef object, ZDBaseObjectRef other);
  /* Stops all activity. After it the object must not call back into whoever used it. */
  BQStatus (*invalidate)(ZDBaseObjectRef object);
  /* Runs at the last release and frees what the derived storage holds. */
  void (*finalize)(ZDBaseObjectRef object);
  BQStringRef (*copyDebugDescription)(ZDBaseObjectRef object);
  BQStatus (*copyProperty)(ZDBaseObjectRef object, BQStringRef key, BQAllocatorRef allocator, BQTypeRef* valueOut);
  BQStatus (*setProperty)(ZDBaseObjectRef object, BQStringRef key, BQTypeRef value);
  const void* reserved;
} ZDBaseClassRecord;

/* Constant for a class; it and its records must outlive the objects. */
typedef struct ZDMethodTable {
  const void* reserved;
  const ZDBaseClassRecord* baseClass;
  const void* derivedClass; /* The record that the object's abstract class defines. */
} ZDMethodTable;

/* An abstract class. Its functions may be null. */
typedef struct ZDClassDescriptor {
  uint32_t version; /* 1 */
  const char* name;
  BQStringRef (*copyDebugDescription)(ZDBaseObjectRef object);
  BQStringRef (*copyFormattingDescription)(ZDBaseObjectRef object);
} ZDClassDescriptor;

/* The root of all abstract classes. */
KX_EXPORT ZDClassID ZDBaseGetClassID(void);
/* Makes a class that lives as long as the process. The descriptor's name must live as long. */
KX_EXPORT BQStatus RukBaseClassRegisterClass(const ZDClassDescriptor* descriptor, ZDClassID parent,
                                             ZDClassID* classOut);
KX_EXPORT BQTypeID ZDBaseClassGetBQTypeID(ZDClassID classID);

/* An object with zeroed derived storage, aligned as by malloc. Stores null on failure. */
KX_EXPORT BQStatus ZDDerivedObjectCreate(BQAllocatorRef allocator, const ZDMethodTable* methods, ZDClassID classID,
                                         ZDBaseObjectRef* objectOut);
KX_EXPORT const ZDMethodTable* ZDBaseObjectGetVTable(ZDBaseObjectRef object);
KX_EXPORT void* ZDBaseObjectGetDerivedStorage(ZDBaseObjectRef object);

/* Returns its argument. Failures pass through here where they arise, so one breakpoint catches them all. */
KX_EXPORT BQStatus RukSignalErrorAt(BQStatus status);

#endif
