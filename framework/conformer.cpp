// The pixel-buffer conformer.

#include <kestrix/pixel_buffers.h>
#include <kestrix/pixel_transfer_session.h>

#include "framework/pools.h"

using namespace kestrix;

// The transfer session is made once, at creation, and serves every later conversion. The pool
// stays empty until the first conversion and is replaced when its buffers no longer match what is
// asked for.
struct KXPixelBufferConformer : Instance<KXPixelBufferConformer> {
  static constexpr char kClassName[] = "KXPixelBufferConformer";

  std::string Description() const {
    const std::string target =
        targetAttributes ? RukBQCopyCompactDescription(targetAttributes) : "<No attributes, conformer is pass thru>";
    return Format("<KXPixelBufferConformerRef %p>\n\tTarget Attributes:\n\t\t%s", static_cast<const void*>(this),
                  target.c_str());
  }

  Ref<WXPixelBufferPoolRef> pool;  // Made for the last source that needed conversion.
  Ref<KXPixelTransferSessionRef> transferSession;
  Ref<BQDictionaryRef> targetAttributes;
};

namespace {

// Converting to the same or a higher rank loses no chroma detail. 0 for a format outside the chain.
int ChromaRank(uint32_t format) {
  // Only the order of the ranks matters. They rise from 4:2:0 through 4:2:2 and 4:4:4 to RGB.
  switch (format) {
    case kWXPixelFormat_420v:
    case kWXPixelFormat_y420:
      return 1;
    case kWXPixelFormat_2vuy:
    case kWXPixelFormat_yuvs:
      return 2;
    case kWXPixelFormat_r408:
    case kWXPixelFormat_v408:
      return 3;
    case kWXPixelFormat_ARGB:
    case kWXPixelFormat_ABGR:
    case kWXPixelFormat_BGRA:
    case kWXPixelFormat_RGBA:
      return 4;
    default:
      return 0;
  }
}

// Takes the first listed format that equals the source or keeps its chroma, so the order of the
// list outweighs an exact match. For a 2vuy source of rank 2 and the list 420v, BGRA, 2vuy, 420v
// has rank 1 and is only remembered, and BGRA with rank 4 is returned. If nothing qualifies, the
// first numeric entry is used, and 0 if there is none.
uint32_t PixelBufferConformer_ChooseTargetFormat(const Ref<BQTypeRef>& formats, uint32_t source) {
  std::optional<uint32_t> first;
  for (const BQTypeRef choice : ChoicesOf(formats)) {
    const std::optional<uint32_t> format = ToNumber<uint32_t>(choice);
    if (!format) continue;
    // A source of rank 0 can match only itself. Without that test each format would pass as at
    // least rank 0.
    if (*format == source || (ChromaRank(source) > 0 && ChromaRank(*format) >= ChromaRank(source))) return *format;
    if (!first) first = format;
  }
  return first.value_or(0);
}

// The target attributes with one format and one size. What they leave open comes from the attributes that the source
// was made with, and failing those from the source itself.
KXStatus PixelBufferConformer_BuildPoolAttributes(BQDictionaryRef target, WXPixelBufferRef source,
                                                  Ref<BQMutableDictionaryRef>& attributes) {
  // Works on a copy, so the client's attributes keep their full list of choices for the next
  // source.
  attributes = MutableCopy(target);
  const uint32_t sourceFormat = WXPixelBufferGetPixelFormatType(source);
  const Ref<BQTypeRef> formats = PixelFormatsOf(target);
  // The list must shrink to one format before the loop below, which fills in only keys that are
  // absent.
  if (formats)
    Set(attributes, kWXPixelBufferPixelFormatTypeKey, PixelBufferConformer_ChooseTargetFormat(formats, sourceFormat));

  const BQDictionaryRef made = WXPixelBufferGetAttributes(source);
  const struct {
    BQStringRef key;
    int32_t own;
  } entries[] = {{kWXPixelBufferPixelFormatTypeKey, static_cast<int32_t>(sourceFormat)},
                 {kWXPixelBufferWidthKey, WXPixelBufferGetWidth(source)},
                 {kWXPixelBufferHeightKey, WXPixelBufferGetHeight(source)}};
  // A target that fixes only the width at 640 keeps it, and takes its height and format from the
  // source.
  for (const auto& [key, own] : entries) {
    AddIfAbsent(attributes, key, Get(made, key));
    AddIfAbsent(attributes, key, own);
  }
  // A size may be given as several choices, but a pool makes buffers of one size, so the first
  // choice is kept. A size without any choice ends in an error.
  for (const BQStringRef key : {kWXPixelBufferWidthKey, kWXPixelBufferHeightKey}) {
    const BQTypeRef size = FirstChoice(Get(attributes, key));
    if (!size) return RukSignalErrorAt(KXErrorVideoDecoderMalfunction);
    Set(attributes, key, size);
  }
  return KXSuccess;
}

// Tests a fresh buffer from the existing pool, not the attributes the pool was made with, so
// different attributes that its buffers also satisfy don't cost a new pool. Only one pool is kept:
// sources that alternate between two sizes, with the target leaving the size open, replace it at
// every change.
KXStatus CreateTargetBuffer(KXPixelBufferConformer& conformer, BQDictionaryRef attributes,
                            Ref<WXPixelBufferRef>& buffer) {
  if (conformer.pool) {
    KX_RETURN_IF_FAILED(WXPixelBufferPoolCreatePixelBuffer(nullptr, conformer.pool, buffer.Out()));
    if (WXPixelBufferIsCompatibleWithAttributes(buffer, attributes)) return KXSuccess;
  }
  KX_RETURN_IF_FAILED(WXPixelBufferPoolCreate(nullptr, nullptr, attributes, conformer.pool.Out()));
  return WXPixelBufferPoolCreatePixelBuffer(nullptr, conformer.pool, buffer.Out());
}

}  // namespace

BQTypeID KXPixelBufferConformerGetTypeID() { return KXPixelBufferConformer::TypeID(); }

// The allocator is ignored. Null attributes are accepted, but a non-null value that is not valid
// is refused.
KXStatus KXPixelBufferConformerCreateWithAttributes(BQAllocatorRef, BQDictionaryRef attributes,
                                                    KXPixelBufferConformerRef* conformerOut) {
  return CreateInto(conformerOut, [&](Ref<KXPixelBufferConformerRef>& conformer) {
    if (!IsValidOrNull(attributes)) return RukSignalErrorAt(KXErrorParameter);
    conformer = Make<KXPixelBufferConformer>(nullptr);
    conformer->targetAttributes = Retain(attributes);
    return KXPixelTransferSessionCreate(nullptr, conformer->transferSession.Out());
  });
}

// The caller gets a borrowed reference, which the conformer may let go of when other attributes
// are set.
BQDictionaryRef KXPixelBufferConformerGetAttributes(KXPixelBufferConformerRef conformer) {
  return IsValid(conformer) ? conformer->targetAttributes.Get() : nullptr;
}

// Leaves the pool alone: the next conversion finds its buffers incompatible and replaces it then.
// Equal attributes change nothing, so a reference handed out earlier stays held.
void KXPixelBufferConformerSetAttributes(KXPixelBufferConformerRef conformer, BQDictionaryRef attributes) {
  if (!IsValid(conformer) || !IsValidOrNull(attributes) || RukBQEqual(attributes, conformer->targetAttributes)) return;
  conformer->targetAttributes = Retain(attributes);
}

bool KXPixelBufferConformerIsConformantPixelBuffer(KXPixelBufferConformerRef conformer, WXPixelBufferRef buffer) {
  return IsValid(conformer) && WXPixelBufferIsCompatibleWithAttributes(buffer, conformer->targetAttributes);
}

// A null source succeeds with a null result. A conformant source is returned itself with one more
// reference, so the caller then shares its pixels with the source and must not treat the result as
// a private copy.
KXStatus KXPixelBufferConformerCopyConformedPixelBuffer(KXPixelBufferConformerRef conformer,
                                                        WXPixelBufferRef sourceBuffer, WXPixelBufferRef* bufferOut) {
  return CreateInto(bufferOut, [&](Ref<WXPixelBufferRef>& buffer) {
    if (!IsValid(conformer) || !IsValidOrNull(sourceBuffer)) return RukSignalErrorAt(KXErrorParameter);
    if (!sourceBuffer || KXPixelBufferConformerIsConformantPixelBuffer(conformer, sourceBuffer)) {
      buffer = Retain(sourceBuffer);
      return KXSuccess;
    }
    Ref<BQMutableDictionaryRef> attributes;
    KX_RETURN_IF_FAILED(
        PixelBufferConformer_BuildPoolAttributes(conformer->targetAttributes, sourceBuffer, attributes));
    KX_RETURN_IF_FAILED(CreateTargetBuffer(*conformer, attributes, buffer));
    return KXPixelTransferSessionTransferImage(conformer->transferSession, sourceBuffer, buffer);
  });
}
