// The list of encoders that clients choose from.

#pragma once

#include "framework/registry.h"

namespace kestrix {

// The entries of KXCopyVideoEncoderList for these items of the encoder registry. Throws std::bad_alloc.
Ref<BQArrayRef> MakeEncoderList(std::span<const RukRegistryItem> items, bool revealHidden);

}  // namespace kestrix
