// Base objects as the framework sees them.

#pragma once

#include <kestrix/platform/zendra_object.h>

#include "platform/brasq/object.h"

// An abstract class. It lives as long as the process.
struct ZDClass : kestrix::RuntimeClass {
  ZDClassDescriptor descriptor;
};

namespace kestrix {

// A class for the caller to keep; unlike registering one, this cannot fail.
ZDClass MakeBaseClass(const ZDClassDescriptor& descriptor, ZDClassID parent);

// Keeps the companion alive until the object has been finalised.
void ZDBaseObjectKeepAlive(ZDBaseObjectRef object, BQTypeRef companion);

}  // namespace kestrix
