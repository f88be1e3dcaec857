// Statuses that several codecs give.

#pragma once

#include <kestrix/status.h>

namespace kestrix {

// The format description lacks the codec's configuration atom.
inline constexpr KXStatus kErrorNoConfiguration = -8971;

}  // namespace kestrix
