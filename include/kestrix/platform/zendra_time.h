/* Zendra: media time, an exact fraction of seconds. */

#ifndef KESTRIX_PLATFORM_ZENDRA_TIME_H
#define KESTRIX_PLATFORM_ZENDRA_TIME_H

#include <kestrix/platform/brasq.h>

typedef struct ZDTime {
  int64_t value; /* In units of 1 / timescale seconds. */
  int32_t timescale;
  uint32_t flags;
  int64_t epoch; /* A time of a later epoch is later, whatever its value. */
} ZDTime;

KX_CONSTANT(uint32_t, kZDTimeFlag_Valid, 1);
KX_CONSTANT(uint32_t, kZDTimeFlag_Rounded, 2);
KX_CONSTANT(uint32_t, kZDTimeFlag_PositiveInfinity, 4);
KX_CONSTANT(uint32_t, kZDTimeFlag_NegativeInfinity, 8);
KX_CONSTANT(uint32_t, kZDTimeFlag_Indefinite, 16);

typedef enum ZDTimeRounding { kZDTimeRounding_HalfAwayFromZero = 1, kZDTimeRounding_TowardZero } ZDTimeRounding;

KX_EXPORT const ZDTime kZDTimeInvalid;
KX_EXPORT const ZDTime kZDTimePositiveInfinity;
KX_EXPORT const ZDTime kZDTimeNegativeInfinity;

/* The invalid time unless the timescale is positive. */
KX_EXPORT ZDTime ZDTimeMake(int64_t value, int32_t timescale);
/* True when the flags say that the time is valid and neither infinite nor indefinite. */
KX_EXPORT bool ZDTimeIsNumeric(ZDTime time);

/* -1, 0 or 1, in the order: negative infinity, numeric times, indefinite, positive infinity, invalid. */
KX_EXPORT int32_t ZDTimeCompare(ZDTime a, ZDTime b);
KX_EXPORT ZDTime ZDTimeMinimum(ZDTime a, ZDTime b);
KX_EXPORT ZDTime ZDTimeMaximum(ZDTime a, ZDTime b);

/* A result that does not fit becomes an infinity; one that is not exact is flagged as rounded. */
KX_EXPORT ZDTime ZDTimeConvertScale(ZDTime time, int32_t timescale, ZDTimeRounding rounding);

/* The dictionary form has the numbers "Value", "Timescale", "Flags" and "Epoch"; any other gives the invalid time. */
KX_EXPORT BQDictionaryRef ZDTimeCopyAsDictionary(ZDTime time, BQAllocatorRef allocator);
KX_EXPORT ZDTime ZDTimeMakeFromDictionary(BQDictionaryRef dictionary);
KX_EXPORT BQStringRef ZDTimeCopyDescription(BQAllocatorRef allocator, ZDTime time);

#endif
