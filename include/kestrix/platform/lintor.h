/* Lintor: rectangles. */

#ifndef KESTRIX_PLATFORM_LINTOR_H
#define KESTRIX_PLATFORM_LINTOR_H

#include <kestrix/platform/brasq.h>

typedef struct LNRect {
  float x, y, width, height;
} LNRect;

/* The same area with a width and height that are not negative. */
KX_EXPORT LNRect LNRectStandardize(LNRect rect);
/* The smallest rectangle with whole coordinates that contains the given one. */
KX_EXPORT LNRect LNRectIntegral(LNRect rect);

/* The dictionary form has the numbers "X", "Y", "Width" and "Height". Reading fails unless all four are there. */
KX_EXPORT BQDictionaryRef LNRectCreateDictionaryRepresentation(LNRect rect);
KX_EXPORT bool LNRectMakeWithDictionaryRepresentation(BQDictionaryRef dictionary, LNRect* rectOut);

#endif
