/* The keys of the pixel-buffer attributes mediator.
 * The text of each constant is its own name without the prefix, unless it is quoted beside it. */

#ifndef KESTRIX_PIXEL_BUFFER_KEYS_H
#define KESTRIX_PIXEL_BUFFER_KEYS_H

#include <kestrix/platform/brasq.h>

/* Properties of the mediator. */
KX_EXPORT const BQStringRef kKXPixelBufferAttributesMediatorProperty_LayersAreSuppressed;           /* A boolean. */
KX_EXPORT const BQStringRef kKXPixelBufferAttributesMediatorProperty_MediatedPixelBufferAttributes; /* Read-only. */

/* Posted for the mediator when its requests or layers are changed. */
KX_EXPORT const BQStringRef kKXPixelBufferAttributesMediatorNotification_MediatedPixelBufferAttributesChanged;

#endif
