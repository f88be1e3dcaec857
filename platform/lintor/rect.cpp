#include <kestrix/platform/lintor.h>

#include <cmath>

#include "platform/cxx/values.h"

using namespace kestrix;

namespace {

constexpr struct {
  BQStringRef key;
  float LNRect::*field;
} kEntries[] = {
    {"X"_bq, &LNRect::x}, {"Y"_bq, &LNRect::y}, {"Width"_bq, &LNRect::width}, {"Height"_bq, &LNRect::height}};

}  // namespace

LNRect LNRectStandardize(LNRect rect) {
  return {rect.width < 0 ? rect.x + rect.width : rect.x, rect.height < 0 ? rect.y + rect.height : rect.y,
          std::fabs(rect.width), std::fabs(rect.height)};
}

LNRect LNRectIntegral(LNRect rect) {
  rect = LNRectStandardize(rect);
  const float left = std::floor(rect.x);
  const float top = std::floor(rect.y);
  return {left, top, std::ceil(rect.x + rect.width) - left, std::ceil(rect.y + rect.height) - top};
}

BQDictionaryRef LNRectCreateDictionaryRepresentation(LNRect rect) {
  return GuardedCreate([&] {
    Ref<BQMutableDictionaryRef> dictionary = MakeDictionary();
    for (const auto& entry : kEntries) Set(dictionary, entry.key, MakeGeometryNumber(rect.*entry.field));
    return dictionary;
  });
}

bool LNRectMakeWithDictionaryRepresentation(BQDictionaryRef dictionary, LNRect* rectOut) {
  if (!rectOut) return false;
  LNRect rect{};
  for (const auto& entry : kEntries) {
    const std::optional<float> value = GetNumber<float>(dictionary, entry.key);
    if (!value) return false;
    rect.*entry.field = *value;
  }
  *rectOut = rect;
  return true;
}
