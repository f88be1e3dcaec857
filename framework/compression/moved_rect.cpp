// The dictionary form of a rectangle with a displacement.

#include <kestrix/compression_session.h>

#include "platform/cxx/values.h"

using namespace kestrix;

BQDictionaryRef KXCreateDictionaryRepresentationForMovedRect(LNRect rect, float dx, float dy) {
  return GuardedCreate([&] {
    return RukBQCreateCombinedDictionary(
        AdoptOrThrow(LNRectCreateDictionaryRepresentation(rect)),
        MakeDictionary({{"DX"_bq, MakeGeometryNumber(dx)}, {"DY"_bq, MakeGeometryNumber(dy)}}));
  });
}

LNRect KXMakeMovedRectWithDictionaryRepresentation(BQDictionaryRef dictionary, float* dxOut, float* dyOut) {
  const std::optional<float> dx = GetNumber<float>(dictionary, "DX"_bq);
  const std::optional<float> dy = GetNumber<float>(dictionary, "DY"_bq);
  LNRect rect{};
  if (!dx || !dy || !LNRectMakeWithDictionaryRepresentation(dictionary, &rect)) return {};
  if (dxOut) *dxOut = *dx;
  if (dyOut) *dyOut = *dy;
  return rect;
}
