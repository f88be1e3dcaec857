/* The keys that describe properties.
 * The text of each constant is its own name without the prefix and "Key", unless it is quoted beside it. */

#ifndef KESTRIX_SESSION_KEYS_H
#define KESTRIX_SESSION_KEYS_H

#include <kestrix/platform/brasq.h>

/* Entries of a property's description. */
KX_EXPORT const BQStringRef kKXPropertyTypeKey;
KX_EXPORT const BQStringRef kKXPropertyType_Boolean;
KX_EXPORT const BQStringRef kKXPropertyType_Enumeration;
KX_EXPORT const BQStringRef kKXPropertyType_Number;

KX_EXPORT const BQStringRef kKXPropertyReadWriteStatusKey;
KX_EXPORT const BQStringRef kKXPropertyReadWriteStatus_ReadOnly;
KX_EXPORT const BQStringRef kKXPropertyReadWriteStatus_ReadWrite;

KX_EXPORT const BQStringRef kKXPropertySupportedValueListKey;    /* An array. */
KX_EXPORT const BQStringRef kKXPropertySupportedValueMinimumKey; /* A number. */
KX_EXPORT const BQStringRef kKXPropertySupportedValueMaximumKey; /* A number. */
KX_EXPORT const BQStringRef kKXPropertyShouldBeSerializedKey;    /* A boolean. */
KX_EXPORT const BQStringRef kKXPropertyDocumentationKey;         /* A string. */
KX_EXPORT const BQStringRef kKXPropertyUserInterfaceKey;         /* A dictionary. */

/* A notification for codecs to post; the library itself does not. */
KX_EXPORT const BQStringRef kKXNotification_PropertyChanged;

#endif
