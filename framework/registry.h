// Choosing a codec. Decoders and encoders have a registry each, and one implementation.

#pragma once

#include <kestrix/registry.h>

#include <functional>

#include "platform/zendra/registry.h"

namespace kestrix {

enum class CodecKind { kDecoder, kEncoder };

// Entries of an item's matching info and description, and of an encoder specification.
inline constexpr BQStringRef kCodecTypeKey = "KXCodecType"_bq;
inline constexpr BQStringRef kHideKey = "Hide"_bq;
inline constexpr BQStringRef kCodecNameKey = "KXCodecName"_bq;
inline constexpr BQStringRef kEncoderNameKey = "KXEncoderName"_bq;
inline constexpr BQStringRef kEncoderIDKey = "EncoderID"_bq;

struct CodecRequest {
  CodecKind kind;
  uint32_t codecType;
  BQDictionaryRef specification;  // May be null.
  BQAllocatorRef allocator;
};

// All of these throw std::bad_alloc.

// The registry, with the built-in codecs in it.
const RukRegistry& InitializedRegistry(CodecKind kind);

// Calls an item's creation function and checks that what it made is a codec of the kind.
KXStatus CreateCodec(const RukRegistryItem& item, const CodecRequest& request, Ref<ZDBaseObjectRef>& codec);

// Creates the matching codecs, best first, until start succeeds for one. When none does, the result is the first
// failure of start, or else the last failure to create, or else the kind's "could not find".
KXStatus StartBestCodec(const CodecRequest& request, const std::function<KXStatus(Ref<ZDBaseObjectRef>)>& start);

}  // namespace kestrix
