// The constant strings that describe properties.

#include <kestrix/session_keys.h>

#include "platform/brasq/string.h"

KX_DEFINE_STRING(kKXPropertyTypeKey, "PropertyType");
KX_DEFINE_STRING(kKXPropertyType_Boolean, "Boolean");
KX_DEFINE_STRING(kKXPropertyType_Enumeration, "Enumeration");
KX_DEFINE_STRING(kKXPropertyType_Number, "Number");

KX_DEFINE_STRING(kKXPropertyReadWriteStatusKey, "ReadWriteStatus");
KX_DEFINE_STRING(kKXPropertyReadWriteStatus_ReadOnly, "ReadOnly");
KX_DEFINE_STRING(kKXPropertyReadWriteStatus_ReadWrite, "ReadWrite");

KX_DEFINE_STRING(kKXPropertySupportedValueListKey, "SupportedValueList");
KX_DEFINE_STRING(kKXPropertySupportedValueMinimumKey, "SupportedValueMinimum");
KX_DEFINE_STRING(kKXPropertySupportedValueMaximumKey, "SupportedValueMaximum");
KX_DEFINE_STRING(kKXPropertyShouldBeSerializedKey, "ShouldBeSerialized");
KX_DEFINE_STRING(kKXPropertyDocumentationKey, "Documentation");
KX_DEFINE_STRING(kKXPropertyUserInterfaceKey, "UserInterface");

KX_DEFINE_STRING(kKXNotification_PropertyChanged, "PropertyChanged");
