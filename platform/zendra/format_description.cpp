/*
 * Describes a video format by codec type, picture size and an optional dictionary of extensions.
 * The fields are const and set once at creation, so the getters read them without a lock. For an
 * invalid description the getters fall back to zero or null instead of failing.
 */
#include <kestrix/platform/zendra.h>

#include "platform/cxx/values.h"

using namespace kestrix;

struct ZDFormatDescription : Instance<ZDFormatDescription> {
  static constexpr char kClassName[] = "ZDFormatDescription";

  ZDFormatDescription(uint32_t type, ZDVideoDimensions dimensions, Ref<BQDictionaryRef> entries)
      : codecType(type), size(dimensions), extensions(std::move(entries)) {}

  bool Equals(const ZDFormatDescription& other) const {
    // Two separately created descriptions are equal when their contents match; identity plays no
    // part.
    return codecType == other.codecType && size.width == other.size.width && size.height == other.size.height &&
           BQEqual(extensions, other.extensions);
  }

  std::string DebugDescription() const {
    return Format("<ZDFormatDescription %p>{%d x %d '%s', extensions: %s}", static_cast<const void*>(this), size.width,
                  size.height, FourCCText(codecType).c_str(), RukBQCopyCompactDescription(extensions).c_str());
  }

  const uint32_t codecType;
  const ZDVideoDimensions size;
  const Ref<BQDictionaryRef> extensions;
};

BQTypeID ZDFormatDescriptionGetTypeID() { return ZDFormatDescription::TypeID(); }

BQStatus ZDVideoFormatDescriptionCreate(BQAllocatorRef allocator, uint32_t codecType, int32_t width, int32_t height,
                                        BQDictionaryRef extensions, ZDFormatDescriptionRef* descriptionOut) {
  return CreateInto(descriptionOut, [&](Ref<ZDFormatDescriptionRef>& description) {
    // Zero is accepted for either dimension and only negative values are refused. Extensions may
    // be left out.
    if (width < 0 || height < 0 || !IsValidOrNull(extensions)) return BQErrorParameter;
    // The dictionary is copied, so entries that the caller later adds or removes do not change
    // this description.
    description = Make<ZDFormatDescription>(allocator, codecType, ZDVideoDimensions{width, height},
                                            extensions ? MutableCopy(extensions, allocator) : nullptr);
    return BQSuccess;
  });
}

uint32_t ZDFormatDescriptionGetMediaSubType(ZDFormatDescriptionRef description) {
  // The codec type is not checked at creation, so 0 can also come from a valid description.
  return IsValid(description) ? description->codecType : 0;
}

ZDVideoDimensions ZDVideoFormatDescriptionGetDimensions(ZDFormatDescriptionRef description) {
  return IsValid(description) ? description->size : ZDVideoDimensions{};
}

BQDictionaryRef ZDFormatDescriptionGetExtensions(ZDFormatDescriptionRef description) {
  // Hands out the description's own reference without retaining it; a caller that outlives the
  // description has to retain the dictionary. Null also means that no extensions were given.
  return IsValid(description) ? description->extensions.Get() : nullptr;
}

BQTypeRef ZDFormatDescriptionGetExtension(ZDFormatDescriptionRef description, BQStringRef key) {
  return Get(ZDFormatDescriptionGetExtensions(description), key);
}

ZDFormatDescriptionRef RukFormatDescriptionRetain(ZDFormatDescriptionRef description) {
  return Retain(description).Detach();
}

void RukFormatDescriptionRelease(ZDFormatDescriptionRef description) { BQRelease(description); }
