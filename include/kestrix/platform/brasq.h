/* Brasq: reference-counted objects and the values that describe things (strings, numbers, arrays, dictionaries).
 *
 * Ownership, here and in the whole library: a function with Create or Copy in its name hands the caller a reference,
 * to be let go with BQRelease; a function with Get lends one. Collections retain what they hold.
 *
 * Threading: any object may be retained, released and read from several threads at once. Changing a mutable array or
 * dictionary must not overlap with any other use of it.
 *
 * Failures: a function that returns a new object returns null when memory runs out. A null or wrongly typed object is
 * never dereferenced: the answer is null, 0, false or BQErrorParameter. */

#ifndef KESTRIX_PLATFORM_BRASQ_H
#define KESTRIX_PLATFORM_BRASQ_H

#include <kestrix/export.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

/* The result of an operation: 0 for success. */
typedef int32_t BQStatus;
KX_CONSTANT(BQStatus, BQSuccess, 0);
KX_CONSTANT(BQStatus, BQErrorParameter, -12902);
KX_CONSTANT(BQStatus, BQErrorAllocationFailed, -12904);

typedef const void* BQTypeRef; /* Any object. */
typedef uintptr_t BQTypeID;    /* Identifies a class; never 0. */

typedef const struct BQAllocator* BQAllocatorRef;
typedef const struct BQString* BQStringRef;
typedef const struct BQNumber* BQNumberRef;
typedef const struct BQBoolean* BQBooleanRef;
typedef const struct BQData* BQDataRef;
typedef const struct BQArray* BQArrayRef;
typedef struct BQArray* BQMutableArrayRef;
typedef const struct BQDictionary* BQDictionaryRef;
typedef struct BQDictionary* BQMutableDictionaryRef;

/* ---- Objects. All of these accept null. ---- */

KX_EXPORT BQTypeRef BQRetain(BQTypeRef object);
KX_EXPORT void BQRelease(BQTypeRef object);
KX_EXPORT BQTypeID BQGetTypeID(BQTypeRef object);
KX_EXPORT BQAllocatorRef BQGetAllocator(BQTypeRef object);
/* Values, collections and format descriptions compare by content, other objects by identity. Two nulls are equal. */
KX_EXPORT bool BQEqual(BQTypeRef a, BQTypeRef b);
/* A text for debugging. */
KX_EXPORT BQStringRef BQCopyDescription(BQTypeRef object);
/* The short text that stands for the object inside the description of another. */
KX_EXPORT BQStringRef BQCopyFormattingDescription(BQTypeRef object);

/* ---- Allocators. Wherever one is asked for, null means the default allocator. ---- */

typedef struct BQAllocatorContext {
  void* info;
  /* Returns memory aligned as by malloc, or null. Both functions are called from any thread. */
  void* (*allocate)(void* info, size_t size);
  void (*deallocate)(void* info, void* memory);
} BQAllocatorContext;

KX_EXPORT BQTypeID BQAllocatorGetTypeID(void);
KX_EXPORT BQAllocatorRef BQAllocatorCreate(const BQAllocatorContext* context);
KX_EXPORT void* BQAllocatorAllocate(BQAllocatorRef allocator, size_t size);
KX_EXPORT void BQAllocatorDeallocate(BQAllocatorRef allocator, void* memory);

/* ---- Strings: immutable UTF-8. ---- */

KX_EXPORT BQTypeID BQStringGetTypeID(void);
KX_EXPORT BQStringRef BQStringCreateWithCString(BQAllocatorRef allocator, const char* text);
/* The zero-terminated text, valid as long as the string. */
KX_EXPORT const char* BQStringGetCStringPtr(BQStringRef string);
/* Copies the text with its terminator. When it does not fit, stores the empty text and returns false. */
KX_EXPORT bool BQStringGetCString(BQStringRef string, char* buffer, size_t bufferSize);

/* ---- Numbers and booleans. ---- */

typedef enum BQNumberType {
  kBQNumberInt8 = 1,
  kBQNumberInt16,
  kBQNumberInt32,
  kBQNumberInt64,
  kBQNumberFloat32,
  kBQNumberFloat64,
  kBQNumberGeometryFloat = 16 /* A 32-bit float that is a coordinate. */
} BQNumberType;

KX_EXPORT BQTypeID BQNumberGetTypeID(void);
KX_EXPORT BQNumberRef BQNumberCreate(BQAllocatorRef allocator, BQNumberType type, const void* value);
KX_EXPORT BQNumberType BQNumberGetType(BQNumberRef number);
/* Stores the value as the given type; fractions are cut off and integers saturate. True when nothing was lost. */
KX_EXPORT bool BQNumberGetValue(BQNumberRef number, BQNumberType type, void* valueOut);

KX_EXPORT const BQBooleanRef kBQBooleanTrue;
KX_EXPORT const BQBooleanRef kBQBooleanFalse;
KX_EXPORT BQTypeID BQBooleanGetTypeID(void);
KX_EXPORT bool BQBooleanGetValue(BQBooleanRef boolean);

/* ---- Data: immutable bytes. ---- */

KX_EXPORT BQTypeID BQDataGetTypeID(void);
KX_EXPORT BQDataRef BQDataCreate(BQAllocatorRef allocator, const void* bytes, size_t length);
KX_EXPORT BQDataRef BQDataCreateCopy(BQAllocatorRef allocator, BQDataRef data);
KX_EXPORT size_t BQDataGetLength(BQDataRef data);
KX_EXPORT const uint8_t* BQDataGetBytePtr(BQDataRef data);

/* ---- Arrays of objects. ---- */

KX_EXPORT BQTypeID BQArrayGetTypeID(void);
KX_EXPORT BQMutableArrayRef BQArrayCreateMutable(BQAllocatorRef allocator);
KX_EXPORT size_t BQArrayGetCount(BQArrayRef array);
/* Null when the index is out of range. */
KX_EXPORT BQTypeRef BQArrayGetValueAtIndex(BQArrayRef array, size_t index);
KX_EXPORT BQStatus BQArrayAppendValue(BQMutableArrayRef array, BQTypeRef value);

/* ---- Dictionaries. Keys are matched with BQEqual; entries keep the order in which they were added. ---- */

KX_EXPORT BQTypeID BQDictionaryGetTypeID(void);
KX_EXPORT BQMutableDictionaryRef BQDictionaryCreateMutable(BQAllocatorRef allocator);
/* A shallow copy. */
KX_EXPORT BQMutableDictionaryRef BQDictionaryCreateMutableCopy(BQAllocatorRef allocator, BQDictionaryRef dictionary);
KX_EXPORT size_t BQDictionaryGetCount(BQDictionaryRef dictionary);
KX_EXPORT BQTypeRef BQDictionaryGetKeyAtIndex(BQDictionaryRef dictionary, size_t index);
KX_EXPORT BQTypeRef BQDictionaryGetValue(BQDictionaryRef dictionary, BQTypeRef key);
/* Adds or replaces an entry. */
KX_EXPORT BQStatus BQDictionarySetValue(BQMutableDictionaryRef dictionary, BQTypeRef key, BQTypeRef value);
/* Adds an entry unless the key is already there. */
KX_EXPORT BQStatus BQDictionaryAddValue(BQMutableDictionaryRef dictionary, BQTypeRef key, BQTypeRef value);
KX_EXPORT void BQDictionaryRemoveValue(BQMutableDictionaryRef dictionary, BQTypeRef key);

#endif
