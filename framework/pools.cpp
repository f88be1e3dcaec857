/*
 * Turns the attributes that a client and a codec ask for into pixel buffer pools, one shared pool
 * where possible and otherwise two. DescribePools decides which, fills in missing formats and
 * sizes and orders the formats so that a conversion between the pools changes little. ReplacePool
 * then creates each pool and swaps it into the caller's variable. SessionPools::Refresh does this
 * for a session when its pools are stale, and the exported functions do it directly for callers.
 */
#include "framework/pools.h"

#include <algorithm>
#include <cmath>

namespace kestrix {
namespace {

// ---- Lists of pixel formats ----

enum class FormatFamily { kVideoRangeYCbCr, kFullRangeYCbCr, kRGB, kOther };

FormatFamily PixelBufferPools_FormatFamily(BQTypeRef format) {
  // A value that is not a number becomes 0 and ends up in kOther.
  switch (ToNumber<uint32_t>(format).value_or(0)) {
    case kWXPixelFormat_2vuy:
    case kWXPixelFormat_yuvs:
    case kWXPixelFormat_420v:
    case kWXPixelFormat_422v:
    case kWXPixelFormat_444v:
    case kWXPixelFormat_y420:
      return FormatFamily::kVideoRangeYCbCr;
    case kWXPixelFormat_yuvf:
    case kWXPixelFormat_420f:
    case kWXPixelFormat_422f:
    case kWXPixelFormat_444f:
    case kWXPixelFormat_f420:
      return FormatFamily::kFullRangeYCbCr;
    case kWXPixelFormat_ARGB:
    case kWXPixelFormat_BGRA:
      return FormatFamily::kRGB;
    default:
      return FormatFamily::kOther;
  }
}

bool PixelBufferPools_FormatFitsAttributes(const Boxed& format, BQDictionaryRef attributes) {
  // The reference converts to true when resolving gave a dictionary, so a contradiction reads as
  // false.
  return ResolveAttributes(MakeArray({MakeDictionary({{kWXPixelBufferPixelFormatTypeKey, format}}), attributes}));
}

// For attributes without a format: those of the other side that fit, or else a 32-bit RGB format.
Ref<BQTypeRef> DefaultFormats(BQDictionaryRef attributes, const Ref<BQTypeRef>& otherFormats) {
  const Ref<BQMutableArrayRef> fitting = MakeArray();
  for (const BQTypeRef format : ChoicesOf(otherFormats)) {
    if (PixelBufferPools_FormatFitsAttributes(format, attributes)) Append(fitting, format);
  }
  // Keeps the form of the other side's value: a list yields the fitting part of the list, and a
  // single format is returned as it is.
  if (!ItemsOf(fitting).empty()) return Cast<BQArrayRef>(otherFormats) ? Ref<BQTypeRef>(fitting) : otherFormats;
  // BGRA is chosen only when it fits and ARGB does not. When neither fits the result is ARGB, so
  // there is always a format.
  const bool onlyBGRAFits = !PixelBufferPools_FormatFitsAttributes(kWXPixelFormat_ARGB, attributes) &&
                            PixelBufferPools_FormatFitsAttributes(kWXPixelFormat_BGRA, attributes);
  return MakeNumber(onlyBGRAFits ? kWXPixelFormat_BGRA : kWXPixelFormat_ARGB);
}

// Moves the listed formats that are among the preferred to the front, in the order of the preferred. True when that
// changed the list.
bool PixelBufferPools_PreferCommonFormats(BQMutableDictionaryRef attributes, const Ref<BQTypeRef>& preferred) {
  const Ref<BQTypeRef> formats = PixelFormatsOf(attributes);
  // A single format, or none, leaves nothing to reorder.
  if (ItemsOf(formats).size() < 2) return false;
  const Ref<BQMutableArrayRef> ordered = MakeArray();
  // With formats 420v, BGRA, 420f and preferred 420f, BGRA the result is 420f, BGRA, 420v. The
  // second test keeps a format that is preferred twice from being listed twice.
  for (const BQTypeRef format : ChoicesOf(preferred)) {
    if (Contains(formats, format) && !Contains(ordered, format)) Append(ordered, format);
  }
  for (const BQTypeRef format : ItemsOf(formats)) {
    if (!Contains(preferred, format)) Append(ordered, format);
  }
  Set(attributes, kWXPixelBufferPixelFormatTypeKey, ordered);
  return !BQEqual(ordered, formats);
}

// Puts the other side's choice first, or else its family, so that the conversion keeps range and colour model.
void PixelBufferPools_ReorderForOtherSide(BQMutableDictionaryRef attributes, BQDictionaryRef other) {
  const Ref<BQTypeRef> formats = PixelFormatsOf(attributes);
  const BQTypeRef wanted = FirstChoice(PixelFormatsOf(other));
  const Ref<BQMutableArrayRef> preferred = MakeArray();
  if (Contains(formats, wanted)) {
    Append(preferred, wanted);
  } else if (PixelBufferPools_FormatFamily(wanted) != FormatFamily::kOther) {
    // If the other side wants 420f and the formats are BGRA, 420v, 444f, then 444f moves to the
    // front as the only full-range YCbCr format.
    for (const BQTypeRef format : ItemsOf(formats)) {
      if (PixelBufferPools_FormatFamily(format) == PixelBufferPools_FormatFamily(wanted)) Append(preferred, format);
    }
  }
  PixelBufferPools_PreferCommonFormats(attributes, preferred);
}

// ---- Descriptions ----

// A copy of the attributes in which the format and the size are filled in.
Ref<BQMutableDictionaryRef> PixelBufferPools_CompleteAttributes(BQDictionaryRef attributes, BQDictionaryRef other,
                                                                const PoolRequest& request) {
  Ref<BQMutableDictionaryRef> completed = MutableCopy(attributes, request.allocator);
  if (!PixelFormatsOf(attributes)) {
    Set(completed, kWXPixelBufferPixelFormatTypeKey, DefaultFormats(attributes, PixelFormatsOf(other)));
  }
  const auto completeSize = [&](BQStringRef key, int32_t fallback) {
    // The order gives the precedence: the attributes' own value, then the other side's, then the
    // requested size. A width of 1920 on the other side therefore wins over a requested 1280.
    AddIfAbsent(completed, key, Get(other, key));
    AddIfAbsent(completed, key, fallback);
  };
  completeSize(kWXPixelBufferWidthKey, request.size.width);
  completeSize(kWXPixelBufferHeightKey, request.size.height);
  return completed;
}

bool ColorsConflict(BQDictionaryRef client, BQDictionaryRef codec) {
  constexpr double kGammaTolerance = 0.01;
  const auto clientGamma = GetNumber<double>(client, kWXImageBufferGammaLevelKey);
  const auto codecGamma = GetNumber<double>(codec, kWXImageBufferGammaLevelKey);
  const auto clientMatrix = GetAs<BQStringRef>(client, kWXImageBufferYCbCrMatrixKey);
  const auto codecMatrix = GetAs<BQStringRef>(codec, kWXImageBufferYCbCrMatrixKey);
  // A value that only one side gives is no conflict. Gammas of 2.2 and 2.205 count as equal, while
  // 2.2 and 1.8 conflict.
  return (clientGamma && codecGamma && std::abs(*clientGamma - *codecGamma) >= kGammaTolerance) ||
         (clientMatrix && codecMatrix && !BQEqual(clientMatrix, codecMatrix));
}

struct PoolDescriptions {
  Ref<BQMutableDictionaryRef> client;
  Ref<BQMutableDictionaryRef> codec;  // Null when the client's pool serves both.
};

PoolDescriptions DescribePools(const PoolRequest& request) {
  const BQDictionaryRef client = request.clientAttributes;
  const BQDictionaryRef codec = request.codecAttributes;
  // A colour conflict rules out a shared pool without resolving; otherwise a null result does.
  if (const auto shared = ColorsConflict(client, codec) ? nullptr : ResolveAttributes(MakeArray({client, codec}))) {
    const Ref<BQMutableDictionaryRef> completed = PixelBufferPools_CompleteAttributes(shared, nullptr, request);
    // Narrows the list to its first format, so that both sides get buffers of one and the same
    // format.
    Set(completed, kWXPixelBufferPixelFormatTypeKey, FirstChoice(PixelFormatsOf(completed)));
    return {completed, nullptr};
  }

  PoolDescriptions pools;
  // The order matters: the client is completed from the codec's own attributes and reordered, and
  // only then is the codec completed from the finished client.
  pools.client = PixelBufferPools_CompleteAttributes(client, codec, request);
  const bool clientWasReordered = PixelBufferPools_PreferCommonFormats(pools.client, PixelFormatsOf(codec));
  const bool firstFormatsAgree = BQEqual(FirstChoice(PixelFormatsOf(pools.client)), FirstChoice(PixelFormatsOf(codec)));
  pools.codec = PixelBufferPools_CompleteAttributes(codec, pools.client, request);
  // Skipped only when the reordering of the client already made both first choices equal. With
  // client BGRA, 420v and codec 420v, 444v the client becomes 420v, BGRA and the codec's order
  // stays.
  if (!clientWasReordered || !firstFormatsAgree)
    PixelBufferPools_PreferCommonFormats(pools.codec, PixelFormatsOf(pools.client));
  // Without a reordered client it falls to the codec to move towards the client's first choice, or
  // at least its family.
  if (!clientWasReordered) PixelBufferPools_ReorderForOtherSide(pools.codec, pools.client);
  return pools;
}

// Where the caller wants one of the pools. Both pointers may be null.
struct PoolVariable {
  WXPixelBufferPoolRef* pool;
  bool* flag = nullptr;
};

// Without attributes the variable is emptied.
KXStatus ReplacePool(BQAllocatorRef allocator, BQDictionaryRef poolAttributes, BQDictionaryRef bufferAttributes,
                     PoolVariable variable) {
  if (!variable.pool) return KXSuccess;
  Ref<WXPixelBufferPoolRef> pool;
  if (bufferAttributes) {
    // The new pool is made before the old one is touched, so a failure leaves the caller's
    // variable and flag as they were.
    const KXStatus status = WXPixelBufferPoolCreate(allocator, poolAttributes, bufferAttributes, pool.Out());
    if (status != KXSuccess) return RukSignalErrorAt(status);
    if (variable.flag) *variable.flag = false;
  }
  // The variable owns its pool: the old one is released and the new reference passes to the
  // caller. Without attributes the new value is null.
  BQRelease(std::exchange(*variable.pool, pool.Detach()));
  return KXSuccess;
}

KXStatus PixelBufferPools_Build(const PoolRequest& request, PoolVariable client, PoolVariable codec) {
  const PoolDescriptions descriptions = DescribePools(request);
  // The client's pool is replaced first. If it fails, the codec's variable is untouched; if the
  // codec's fails, the client's has already changed.
  KX_RETURN_IF_FAILED(ReplacePool(request.allocator, request.clientPoolAttributes, descriptions.client, client));
  // The pool attributes apply to the client's pool only. A null codec description empties the
  // codec's variable, which tells the caller that the client's pool serves both.
  return ReplacePool(request.allocator, nullptr, descriptions.codec, codec);
}

}  // namespace

Ref<BQDictionaryRef> ResolveAttributes(BQArrayRef attributesList, BQAllocatorRef allocator) {
  Ref<BQDictionaryRef> resolved;
  const BQStatus status = WXPixelBufferCreateResolvedAttributesDictionary(allocator, attributesList, resolved.Out());
  // Running out of memory has to throw, because callers take a null result to mean that the
  // attributes contradict each other.
  if (status == BQErrorAllocationFailed) throw std::bad_alloc();
  return resolved;
}

KXStatus SessionPools::Refresh(const PoolRequest& request) {
  if (!stale) return KXSuccess;
  // Built into locals, so that a failure halfway leaves the session with its old pair of pools and
  // still stale.
  Ref<WXPixelBufferPoolRef> newClient;
  Ref<WXPixelBufferPoolRef> newCodec;
  KX_RETURN_IF_FAILED(PixelBufferPools_Build(request, {newClient.Out()}, {newCodec.Out()}));
  client = newClient;
  // An empty codec pool means sharing, so both members then hold the same pool.
  codec = newCodec ? newCodec : newClient;
  stale = false;
  return KXSuccess;
}

}  // namespace kestrix

using namespace kestrix;

KXStatus KXBuildPixelBufferPools(BQAllocatorRef allocator, BQDictionaryRef clientAttributes,
                                 BQDictionaryRef codecAttributes, int32_t width, int32_t height,
                                 WXPixelBufferPoolRef* clientPoolInOut, WXPixelBufferPoolRef* codecPoolInOut) {
  return KXBuildPixelBufferPools2(allocator, clientAttributes, codecAttributes, nullptr, width, height, nullptr,
                                  clientPoolInOut, codecPoolInOut, nullptr, nullptr);
}

KXStatus KXBuildPixelBufferPools2(BQAllocatorRef allocator, BQDictionaryRef clientAttributes,
                                  BQDictionaryRef codecAttributes, BQDictionaryRef poolAttributes, int32_t width,
                                  int32_t height, const void*, WXPixelBufferPoolRef* clientPoolInOut,
                                  WXPixelBufferPoolRef* codecPoolInOut, bool* clientPoolFlagOut,
                                  bool* codecPoolFlagOut) {
  // The client's variable is required, while the codec's may be null and is then skipped. Null
  // attributes are accepted on either side.
  if (!clientPoolInOut || !IsValidOrNull(clientAttributes) || !IsValidOrNull(codecAttributes)) {
    return RukSignalErrorAt(KXErrorParameter);
  }
  return Guarded([&] {
    return PixelBufferPools_Build({allocator, clientAttributes, codecAttributes, poolAttributes, {width, height}},
                                  {clientPoolInOut, clientPoolFlagOut}, {codecPoolInOut, codecPoolFlagOut});
  });
}
