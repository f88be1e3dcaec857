// Matching buffers against attributes, and attributes against each other.

#include <algorithm>

#include "platform/cxx/values.h"
#include "platform/wexa/pixel_buffer.h"

using namespace kestrix;

namespace {

enum class Demand { kNone, kOneOf, kAtLeast };

// What an attribute asks of a buffer, and what the buffer has.
struct Rule {
  const BQStringRef& key;
  Demand demand;
  int32_t (*actual)(const PixelGeometry&);
};

using Geometry = const PixelGeometry&;
constexpr Rule kRules[] = {
    {kWXPixelBufferPixelFormatTypeKey, Demand::kOneOf, [](Geometry g) { return static_cast<int32_t>(g.format); }},
    {kWXPixelBufferWidthKey, Demand::kOneOf, [](Geometry g) { return g.width; }},
    {kWXPixelBufferHeightKey, Demand::kOneOf, [](Geometry g) { return g.height; }},
    {kWXPixelBufferExactBytesPerRowKey, Demand::kOneOf, [](Geometry g) { return g.planes[0].bytesPerRow; }},
    {kWXPixelBufferExtendedPixelsLeftKey, Demand::kAtLeast, [](Geometry g) { return g.extended.left; }},
    {kWXPixelBufferExtendedPixelsRightKey, Demand::kAtLeast, [](Geometry g) { return g.extended.right; }},
    {kWXPixelBufferExtendedPixelsTopKey, Demand::kAtLeast, [](Geometry g) { return g.extended.top; }},
    {kWXPixelBufferExtendedPixelsBottomKey, Demand::kAtLeast, [](Geometry g) { return g.extended.bottom; }},
};

Demand DemandOf(BQTypeRef key) {
  for (const Rule& rule : kRules) {
    if (BQEqual(rule.key, key)) return rule.demand;
  }
  return Demand::kNone;
}

bool Meets(const PixelGeometry& geometry, const Rule& rule, const Ref<BQTypeRef>& wanted) {
  const int32_t actual = rule.actual(geometry);
  if (rule.demand == Demand::kAtLeast) return actual >= ToNumber<int32_t>(wanted).value_or(INT32_MAX);
  return std::ranges::any_of(ChoicesOf(wanted), [&](BQTypeRef choice) { return ToNumber<int32_t>(choice) == actual; });
}

// The numbers that both allow: null for none, the number itself for one.
Ref<BQTypeRef> CommonChoices(const Ref<BQTypeRef>& first, BQTypeRef second) {
  const Ref<BQMutableArrayRef> common = MakeArray();
  for (const BQTypeRef choice : ChoicesOf(first)) {
    if (Cast<BQNumberRef>(choice) && Contains(second, choice)) Append(common, choice);
  }
  return Retain(BQArrayGetCount(common) > 1 ? common.Get() : FirstChoice(common));
}

// Null when the two values contradict each other.
Ref<BQTypeRef> Merge(Demand demand, const Ref<BQTypeRef>& earlier, const Ref<BQTypeRef>& later) {
  if (demand == Demand::kNone) return earlier;
  if (demand == Demand::kOneOf) return CommonChoices(earlier, later);
  const auto earlierCount = ToNumber<int32_t>(earlier);
  const auto laterCount = ToNumber<int32_t>(later);
  if (!earlierCount || !laterCount) return nullptr;
  return *laterCount > *earlierCount ? later : earlier;
}

// One side's exact row step may be too short for the other's extended pixels.
bool RowsAreLongEnough(BQDictionaryRef attributes) {
  const auto format = ToNumber<uint32_t>(FirstChoice(Get(attributes, kWXPixelBufferPixelFormatTypeKey)));
  const auto width = ToNumber<int32_t>(FirstChoice(Get(attributes, kWXPixelBufferWidthKey)));
  PixelGeometry geometry;
  return !format || !width || PlanPixelGeometry(*format, *width, 1, attributes, geometry) != WXErrorInvalidAttributes;
}

}  // namespace

bool WXPixelBufferIsCompatibleWithAttributes(WXPixelBufferRef buffer, BQDictionaryRef attributes) {
  const PixelBuffer* pixelBuffer = Cast<PixelBuffer*>(buffer);
  return pixelBuffer && IsValidOrNull(attributes) && std::ranges::all_of(kRules, [&](const Rule& rule) {
           const Ref<BQTypeRef> wanted = Retain(Get(attributes, rule.key));
           return !wanted || Meets(pixelBuffer->geometry, rule, wanted);
         });
}

BQStatus WXPixelBufferCreateResolvedAttributesDictionary(BQAllocatorRef allocator, BQArrayRef attributesList,
                                                         BQDictionaryRef* resolvedOut) {
  return CreateInto(resolvedOut, [&](Ref<BQDictionaryRef>& result) {
    if (!IsValid(attributesList)) return BQErrorParameter;
    const Ref<BQMutableDictionaryRef> resolved = MakeDictionary({}, allocator);
    for (const BQTypeRef attributes : ItemsOf(attributesList)) {
      if (!Cast<BQDictionaryRef>(attributes)) return BQErrorParameter;
      for (const DictionaryEntry& entry : EntriesOf(attributes)) {
        const Ref<BQTypeRef> earlier = Retain(Get(resolved, entry.key));
        const Ref<BQTypeRef> merged = Merge(DemandOf(entry.key), earlier ? earlier : entry.value, entry.value);
        if (!merged) return WXErrorInvalidAttributes;
        Set(resolved, entry.key, merged);
      }
    }
    result = resolved;
    return RowsAreLongEnough(resolved) ? BQSuccess : WXErrorInvalidAttributes;
  });
}
