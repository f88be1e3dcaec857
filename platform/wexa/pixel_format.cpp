/*
 * Answers how the pixels of a format are laid out, from a constant table of built-in formats and a
 * list of formats registered at run time. Lookups try the table first and then the list, so a
 * registration cannot replace a built-in format. Describe turns a built-in layout into a
 * dictionary, and Parse turns a caller's dictionary into a layout. Registered entries are added
 * under a mutex and never removed, which lets pointers to them be used after the lock is released.
 */
#include "platform/wexa/pixel_format.h"

#include <algorithm>
#include <forward_list>
#include <mutex>

#include "platform/cxx/never_destroyed.h"
#include "platform/cxx/values.h"

namespace kestrix {
namespace {

// A plane of blocks that are one row high, as long as their black.
constexpr PlaneBlockRecord Blocks(int32_t width, std::initializer_list<uint8_t> black, int32_t horizontal = 1,
                                  int32_t vertical = 1) {
  // The block's size follows from its black bytes: the four bytes of kCbYCrY make 32 bits for 2
  // pixels. A list longer than blackBlock fails to compile in the constants here.
  PlaneBlockRecord plane{width, 1, static_cast<int32_t>(8 * black.size()), horizontal, vertical};
  std::ranges::copy(black, plane.blackBlock.begin());
  return plane;
}

// The planes keep the order of the list, which is also the order in which PlanPixelGeometry places
// them in memory.
constexpr PixelFormatLayout Layout(uint32_t format, std::initializer_list<PlaneBlockRecord> planes) {
  PixelFormatLayout layout{format, static_cast<int32_t>(planes.size())};
  std::ranges::copy(planes, layout.planes.begin());
  return layout;
}

constexpr PlaneBlockRecord kVideoLuma = Blocks(1, {16});
constexpr PlaneBlockRecord kFullLuma = Blocks(1, {0});
constexpr PlaneBlockRecord kChroma420 = Blocks(1, {128}, 2, 2);
constexpr PlaneBlockRecord kChromaPairs420 = Blocks(1, {128, 128}, 2, 2);
constexpr PlaneBlockRecord kChromaPairs422 = Blocks(1, {128, 128}, 2, 1);
constexpr PlaneBlockRecord kChromaPairs444 = Blocks(1, {128, 128});
constexpr PlaneBlockRecord kCbYCrY = Blocks(2, {128, 16, 128, 16});

// Black is opaque in every format that has alpha.
constexpr PixelFormatLayout kBuiltInFormats[] = {
    Layout(kWXPixelFormat_420v, {kVideoLuma, kChromaPairs420}),
    Layout(kWXPixelFormat_420f, {kFullLuma, kChromaPairs420}),
    Layout(kWXPixelFormat_422v, {kVideoLuma, kChromaPairs422}),
    Layout(kWXPixelFormat_422f, {kFullLuma, kChromaPairs422}),
    Layout(kWXPixelFormat_444v, {kVideoLuma, kChromaPairs444}),
    Layout(kWXPixelFormat_444f, {kFullLuma, kChromaPairs444}),
    Layout(kWXPixelFormat_y420, {kVideoLuma, kChroma420, kChroma420}),
    Layout(kWXPixelFormat_f420, {kFullLuma, kChroma420, kChroma420}),
    Layout(kWXPixelFormat_2vuy, {kCbYCrY}),
    Layout(kWXPixelFormat_a2vy, {kCbYCrY, Blocks(1, {255})}),
    Layout(kWXPixelFormat_yuvs, {Blocks(2, {16, 128, 16, 128})}),
    Layout(kWXPixelFormat_yuvf, {Blocks(2, {0, 128, 0, 128})}),
    Layout(kWXPixelFormat_yuvu, {Blocks(2, {0, 0, 0, 0})}),
    Layout(kWXPixelFormat_v210, {Blocks(6, {0, 2, 1, 32, 64, 0, 8, 4, 0, 2, 1, 32, 64, 0, 8, 4})}),
    Layout(kWXPixelFormat_v216, {Blocks(2, {0, 128, 0, 16, 0, 128, 0, 16})}),
    Layout(kWXPixelFormat_v408, {Blocks(1, {128, 16, 128, 255})}),
    Layout(kWXPixelFormat_y408, {Blocks(1, {255, 16, 128, 128})}),
    Layout(kWXPixelFormat_r408, {Blocks(1, {255, 0, 128, 128})}),
    Layout(kWXPixelFormat_y416, {Blocks(1, {255, 255, 0, 16, 0, 128, 0, 128})}),
    Layout(kWXPixelFormat_r4fl, {Blocks(1, {0, 0, 128, 63, 0, 0, 0, 0, 0, 0, 0, 63, 0, 0, 0, 63})}),  // 1, 0, 0.5, 0.5
    Layout(kWXPixelFormat_ARGB, {Blocks(1, {255, 0, 0, 0})}),
    Layout(kWXPixelFormat_ABGR, {Blocks(1, {255, 0, 0, 0})}),
    Layout(kWXPixelFormat_BGRA, {Blocks(1, {0, 0, 0, 255})}),
    Layout(kWXPixelFormat_RGBA, {Blocks(1, {0, 0, 0, 255})}),
    Layout(kWXPixelFormat_RGB, {Blocks(1, {0, 0, 0})}),
    Layout(kWXPixelFormat_L565, {Blocks(1, {0, 0})}),
    Layout(kWXPixelFormat_R10k, {Blocks(1, {0, 0, 0, 0})}),
    Layout(kWXPixelFormat_b64a, {Blocks(1, {255, 255, 0, 0, 0, 0, 0, 0})}),
    Layout(kWXPixelFormat_L008, {kFullLuma}),
    Layout(kWXPixelFormat_InvertedGray, {Blocks(1, {255})}),
};

// Drives both DescribePlane and AddPlane, so what one writes the other reads. The keys are held by
// reference and read at the time of use, so the table does not depend on their having been
// initialized before it.
const struct {
  const BQStringRef& key;
  int32_t PlaneBlockRecord::*field;
} kPlaneNumbers[] = {
    {kWXPixelFormatBitsPerBlock, &PlaneBlockRecord::bitsPerBlock},
    {kWXPixelFormatBlockWidth, &PlaneBlockRecord::blockWidth},
    {kWXPixelFormatBlockHeight, &PlaneBlockRecord::blockHeight},
    {kWXPixelFormatHorizontalSubsampling, &PlaneBlockRecord::horizontalSubsampling},
    {kWXPixelFormatVerticalSubsampling, &PlaneBlockRecord::verticalSubsampling},
};

// Keeps every product of a plane's numbers far inside 32 bits.
constexpr int32_t kMaxPlaneNumber = 4096;

// The layout is parsed once at registration; the description is kept to be handed out again.
struct RegisteredFormat {
  PixelFormatLayout layout;
  Ref<BQDictionaryRef> description;
};

// A forward_list never moves its nodes, so a layout's address stays valid while other formats are
// added.
struct RegisteredFormats {
  std::mutex mutex;
  std::forward_list<RegisteredFormat> formats;
};

const RegisteredFormat* FindRegistered(uint32_t format) {
  RegisteredFormats& registered = NeverDestroyed<RegisteredFormats>();
  const std::lock_guard lock(registered.mutex);
  // New entries go to the front, so the last match is the oldest. Two threads may both register
  // the same format; taking the oldest keeps the answer the same after the second entry arrives.
  const RegisteredFormat* oldest = nullptr;
  for (const RegisteredFormat& entry : registered.formats) {
    if (entry.layout.format == format) oldest = &entry;
  }
  return oldest;
}

const PixelFormatLayout* FindBuiltIn(uint32_t format) {
  const auto found = std::ranges::find(kBuiltInFormats, format, &PixelFormatLayout::format);
  return found != std::end(kBuiltInFormats) ? found : nullptr;
}

Ref<BQMutableDictionaryRef> DescribePlane(const PlaneBlockRecord& plane) {
  Ref<BQMutableDictionaryRef> description = MakeDictionary();
  for (const auto& number : kPlaneNumbers) Set(description, number.key, plane.*number.field);
  // Cuts the fixed 16-byte array down to the block, for example to 4 bytes for a 32-bit block.
  // Built-in blocks, the only ones described here, fit in the array.
  Set(description, kWXPixelFormatBlackBlock, MakeData(std::span(plane.blackBlock).first(plane.BytesPerBlock())));
  return description;
}

Ref<BQDictionaryRef> Describe(const PixelFormatLayout& layout, BQAllocatorRef allocator) {
  const Ref<BQMutableDictionaryRef> description = MakeDictionary({{kWXPixelFormatConstant, layout.format}}, allocator);
  // A single plane is described at the top level and several planes in an array, the two shapes
  // that Parse accepts.
  if (layout.planeCount == 1) return RukBQCreateCombinedDictionary(description, DescribePlane(layout.planes[0]));
  const Ref<BQMutableArrayRef> planes = MakeArray();
  for (int i = 0; i < layout.planeCount; ++i) Append(planes, DescribePlane(layout.planes[i]));
  Set(description, kWXPixelFormatPlanes, planes);
  return description;
}

bool AddPlane(BQTypeRef description, PixelFormatLayout& layout) {
  // Keeps the index below within the array; a description with a fifth plane is rejected as a
  // whole.
  if (layout.planeCount == kMaxPlanes) return false;
  PlaneBlockRecord& plane = layout.planes[layout.planeCount++];
  for (const auto& number : kPlaneNumbers) {
    int32_t& value = plane.*number.field;
    // A missing number keeps the default of the record. That is 1 for all of them but
    // bitsPerBlock, whose default of 0 fails the range check, so a description has to give it.
    value = GetNumber<int32_t>(description, number.key).value_or(value);
    if (value < 1 || value > kMaxPlaneNumber) return false;
  }
  const std::span<const uint8_t> black = BytesOf(Get(description, kWXPixelFormatBlackBlock));
  // A block of 256 bits takes 32 bytes and does not fit in 16, so the format is accepted but
  // marked as having no black. Black bytes that are shorter than the block leave zeros behind
  // them.
  if (std::max<size_t>(black.size(), plane.BytesPerBlock()) > plane.blackBlock.size()) {
    layout.hasBlack = false;
  } else {
    std::ranges::copy(black, plane.blackBlock.begin());
  }
  // BytesPerBlock divides by 8 and drops the remainder, so a block of 12 bits would count as one
  // byte and the planned rows would be too short.
  return plane.bitsPerBlock % 8 == 0;
}

// Where there are planes, numbers at the top level only sum them up and describe none of them.
bool Parse(BQDictionaryRef description, PixelFormatLayout& layout) {
  const std::span<const Ref<BQTypeRef>> planes = ItemsOf(Get(description, kWXPixelFormatPlanes));
  if (planes.empty()) return AddPlane(description, layout);
  return std::ranges::all_of(planes, [&](BQTypeRef plane) { return AddPlane(plane, layout); });
}

}  // namespace

const PixelFormatLayout* FindPixelFormatLayout(uint32_t format) {
  // Finding a built-in format takes no lock.
  if (const PixelFormatLayout* layout = FindBuiltIn(format)) return layout;
  const RegisteredFormat* registered = FindRegistered(format);
  return registered ? &registered->layout : nullptr;
}

}  // namespace kestrix

using namespace kestrix;

BQDictionaryRef WXPixelFormatDescriptionCreateWithPixelFormatType(BQAllocatorRef allocator, uint32_t format) {
  return GuardedCreate([&]() -> Ref<BQDictionaryRef> {
    // A built-in description is built anew for each call, while a registered one is the stored
    // dictionary itself, for which the allocator plays no part.
    if (const PixelFormatLayout* layout = FindBuiltIn(format)) return Describe(*layout, allocator);
    const RegisteredFormat* registered = FindRegistered(format);
    return registered ? registered->description : nullptr;
  });
}

BQStatus WXPixelFormatDescriptionRegisterDescriptionWithPixelFormatType(BQDictionaryRef description, uint32_t format) {
  PixelFormatLayout layout{format};
  // Parsing comes first, so a malformed description is an error even for a format that is already
  // known. A good one for a known format succeeds and changes nothing.
  if (!Parse(description, layout)) return BQErrorParameter;
  // Has to stay outside the lock below, because FindRegistered locks the same mutex, which is not
  // recursive.
  if (FindPixelFormatLayout(format)) return BQSuccess;
  return Guarded([&] {
    RegisteredFormats& registered = NeverDestroyed<RegisteredFormats>();
    const std::lock_guard lock(registered.mutex);
    registered.formats.push_front({layout, MutableCopy(description)});
    return BQSuccess;
  });
}
