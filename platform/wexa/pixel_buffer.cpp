/*
 * Works out where the planes of a picture lie in one block of memory, and creates and answers
 * questions about the buffers that hold them. Creation runs PlanPixelGeometry first, which stacks
 * the planes one behind the other, and then allocates the planned total as PixelMemory. The plan
 * stays with the buffer unchanged, so the getters just read it back through GeometryOf and
 * PlaneOf. A buffer from a pool gives its memory back when it is destroyed, and any other frees
 * it.
 */
#include "platform/wexa/pixel_buffer.h"

#include <cstring>

#include "platform/cxx/values.h"
#include "platform/wexa/direct3d.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kestrix {
namespace {

constexpr int64_t kRowAlignment = 16;
constexpr size_t kCacheLine = 64;
// The margin leaves room below INT32_MAX for aligning the start of a next plane, and for the extra
// bytes that PixelMemory allocates.
constexpr int64_t kMaxBytes = INT32_MAX - kCacheLine;

// Meant for values from zero up and positive divisors: 5 pixels in units of 2 give (5 + 2 - 1) / 2
// = 3.
int64_t DivideRoundingUp(int64_t value, int64_t divisor) { return (value + divisor - 1) / divisor; }
int64_t AlignRow(int64_t bytes) { return DivideRoundingUp(bytes, kRowAlignment) * kRowAlignment; }

// 0 when the key is absent, negative when its value is not a count.
int32_t ReadCount(BQDictionaryRef attributes, BQStringRef key) {
  const BQTypeRef value = Get(attributes, key);
  return value ? ToNumber<int32_t>(value).value_or(-1) : 0;
}

// Puts the next plane behind those that are already planned.
BQStatus AddPlane(const PlaneBlockRecord& blocks, int32_t exactBytesPerRow, PixelGeometry& geometry) {
  const ExtendedPixels& extended = geometry.extended;
  const auto bytesFor = [&](int64_t pixels) {
    return DivideRoundingUp(pixels, blocks.HorizontalUnit()) * blocks.BytesPerBlock();
  };
  // The left padding is a whole number of alignment steps, so it does not disturb the alignment of
  // the picture's first pixel. With 8 extra pixels at one byte each, the picture starts 16 bytes
  // into the row.
  const int64_t leftBytes = AlignRow(bytesFor(extended.left));
  const int64_t usedBytes = leftBytes + bytesFor(int64_t{geometry.width} + extended.right);
  // For a width of 1918 at one byte per pixel and 16 bytes on the left, 1934 bytes are used and
  // the row becomes 1936. An exact row length is taken as it is, even when it is no multiple of
  // 16, but it must hold the used bytes.
  const int64_t bytesPerRow = exactBytesPerRow > 0 ? exactBytesPerRow : AlignRow(usedBytes);
  if (bytesPerRow < usedBytes) return WXErrorInvalidAttributes;

  const int64_t topRows = DivideRoundingUp(extended.top, blocks.VerticalUnit());
  const int64_t rows = topRows + DivideRoundingUp(int64_t{geometry.height} + extended.bottom, blocks.VerticalUnit());
  const int64_t start = AlignRow(geometry.totalBytes);
  // Dividing instead of multiplying avoids overflow, since the product of row length and rows may
  // not fit in 64 bits. There is at least one row because the height is at least 1. Passing this
  // test is what makes the narrowing casts below lossless.
  if (bytesPerRow > (kMaxBytes - start) / rows) return WXErrorInvalidSize;

  // The offset skips the extended rows and the left padding. Width and height are divided by the
  // subsampling but not by the block size, so they count samples: a plane with 6-pixel blocks and
  // no subsampling keeps a width of 1920, not 320.
  geometry.planes[geometry.planeCount++] = {
      static_cast<int32_t>(start + topRows * bytesPerRow + leftBytes), static_cast<int32_t>(bytesPerRow),
      static_cast<int32_t>(DivideRoundingUp(geometry.width, blocks.horizontalSubsampling)),
      static_cast<int32_t>(DivideRoundingUp(geometry.height, blocks.verticalSubsampling))};
  geometry.totalBytes = static_cast<int32_t>(start + rows * bytesPerRow);
  return BQSuccess;
}

// A texture has no planes, and what is no image buffer has no size either.
const PixelGeometry& GeometryOf(WXPixelBufferRef buffer) {
  // Static because the function returns a reference to it.
  static constexpr PixelGeometry kNone;
  if (const PixelBuffer* pixelBuffer = Cast<PixelBuffer*>(buffer)) return pixelBuffer->geometry;
  const PixelGeometry* texture = TextureGeometryOf(buffer);
  return texture ? *texture : kNone;
}

PixelGeometry::Plane PlaneOf(WXPixelBufferRef buffer, int32_t plane) {
  const PixelGeometry& geometry = GeometryOf(buffer);
  return plane >= 0 && plane < geometry.planeCount ? geometry.planes[plane] : PixelGeometry::Plane{};
}

// A large picture otherwise spends more time in page faults than in being decoded.
void PreferHugePages([[maybe_unused]] uint8_t* memory, [[maybe_unused]] size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr size_t kHugePage = size_t{2} << 20;
  // Negating the unsigned address gives the distance to the next boundary. From an address 1 MiB
  // past one, lead is 1 MiB, and of 8 MiB the advice covers the three whole huge pages that
  // follow, 6 MiB.
  const size_t lead = -reinterpret_cast<uintptr_t>(memory) % kHugePage;
  if (size >= lead + kHugePage) madvise(memory + lead, (size - lead) / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
}

}  // namespace

BQStatus PlanPixelGeometry(uint32_t format, int32_t width, int32_t height, BQDictionaryRef attributes,
                           PixelGeometry& geometry) {
  const PixelFormatLayout* layout = FindPixelFormatLayout(format);
  if (!layout) return WXErrorUnknownPixelFormat;
  if (width < 1 || height < 1) return WXErrorInvalidSize;

  const ExtendedPixels extended{ReadCount(attributes, kWXPixelBufferExtendedPixelsLeftKey),
                                ReadCount(attributes, kWXPixelBufferExtendedPixelsRightKey),
                                ReadCount(attributes, kWXPixelBufferExtendedPixelsTopKey),
                                ReadCount(attributes, kWXPixelBufferExtendedPixelsBottomKey)};
  // An explicit zero counts as absent and leaves the row length to AddPlane.
  const int32_t exactBytesPerRow = ReadCount(attributes, kWXPixelBufferExactBytesPerRowKey);
  if (std::min({extended.left, extended.right, extended.top, extended.bottom, exactBytesPerRow}) < 0) {
    return WXErrorInvalidAttributes;
  }

  // Clears the plane count and total of an earlier attempt, so a caller can try several formats
  // with the same geometry.
  geometry = {format, width, height, extended};
  for (int i = 0; i < layout->planeCount; ++i) {
    // The exact row length binds the first plane alone; later planes get an aligned length of
    // their own.
    KX_RETURN_IF_FAILED(AddPlane(layout->planes[i], i == 0 ? exactBytesPerRow : 0, geometry));
  }
  return BQSuccess;
}

// The spare bytes let the data start on a cache line wherever the allocation falls: an address 16
// bytes past a line moves on by 48.
PixelMemory::PixelMemory(size_t size) : storage_(new (std::nothrow) uint8_t[size + kCacheLine - 1]) {
  if (!storage_) throw std::bad_alloc();
  data_ = storage_.get() + -reinterpret_cast<uintptr_t>(storage_.get()) % kCacheLine;
  // Must come before memset, whose writes are the first to touch fresh pages.
  PreferHugePages(data_, size);
  std::memset(data_, 0, size);
}

PixelBuffer::PixelBuffer(const PixelGeometry& plan, Ref<BQDictionaryRef> madeWith, std::unique_ptr<PixelMemory> pixels,
                         WXPixelBufferPoolRef owner)
    : geometry(plan), attributes(std::move(madeWith)), pool(Retain(owner)), memory(std::move(pixels)) {}

// The pool reference is a member and is released after this body, so the pool still exists while
// it takes the memory, even if this buffer held the last reference.
PixelBuffer::~PixelBuffer() {
  if (pool) RecyclePixelMemory(pool, std::move(memory));
}

std::string PixelBuffer::DebugDescription() const {
  return Format("<WXPixelBuffer %p>{%d x %d '%s'}", static_cast<const void*>(this), geometry.width, geometry.height,
                FourCCText(geometry.format).c_str());
}

}  // namespace kestrix

using namespace kestrix;

BQTypeID WXPixelBufferGetTypeID() { return PixelBuffer::TypeID(); }

BQStatus WXPixelBufferCreate(BQAllocatorRef allocator, int32_t width, int32_t height, uint32_t pixelFormat,
                             BQDictionaryRef attributes, WXPixelBufferRef* bufferOut) {
  return CreateInto(bufferOut, [&](Ref<WXPixelBufferRef>& buffer) {
    if (!IsValidOrNull(attributes)) return BQErrorParameter;
    PixelGeometry geometry;
    KX_RETURN_IF_FAILED(PlanPixelGeometry(pixelFormat, width, height, attributes, geometry));
    // Without a pool as owner, the memory is freed together with the buffer.
    buffer = Make<PixelBuffer>(allocator, geometry, attributes ? MutableCopy(attributes) : nullptr,
                               std::make_unique<PixelMemory>(geometry.totalBytes), nullptr);
    return BQSuccess;
  });
}

void WXPixelBufferRelease(WXPixelBufferRef buffer) { BQRelease(buffer); }

// Locking only counts. It neither waits nor excludes other threads, and the address getters do not
// look at the count.
BQStatus WXPixelBufferLockBaseAddress(WXPixelBufferRef buffer, uint32_t) {
  PixelBuffer* pixelBuffer = Cast<PixelBuffer*>(buffer);
  if (!pixelBuffer) return BQErrorParameter;
  ++pixelBuffer->lockCount;
  return BQSuccess;
}

BQStatus WXPixelBufferUnlockBaseAddress(WXPixelBufferRef buffer, uint32_t) {
  PixelBuffer* pixelBuffer = Cast<PixelBuffer*>(buffer);
  if (!pixelBuffer || pixelBuffer->lockCount == 0) return BQErrorParameter;
  --pixelBuffer->lockCount;
  return BQSuccess;
}

uint32_t WXPixelBufferGetPixelFormatType(WXPixelBufferRef buffer) { return GeometryOf(buffer).format; }

int32_t WXPixelBufferGetWidth(WXPixelBufferRef buffer) { return GeometryOf(buffer).width; }

int32_t WXPixelBufferGetHeight(WXPixelBufferRef buffer) { return GeometryOf(buffer).height; }

BQDictionaryRef WXPixelBufferGetAttributes(WXPixelBufferRef buffer) {
  const PixelBuffer* pixelBuffer = Cast<PixelBuffer*>(buffer);
  return pixelBuffer ? pixelBuffer->attributes.Get() : nullptr;
}

void WXPixelBufferGetExtendedPixels(WXPixelBufferRef buffer, int32_t* leftOut, int32_t* rightOut, int32_t* topOut,
                                    int32_t* bottomOut) {
  const ExtendedPixels& extended = GeometryOf(buffer).extended;
  if (leftOut) *leftOut = extended.left;
  if (rightOut) *rightOut = extended.right;
  if (topOut) *topOut = extended.top;
  if (bottomOut) *bottomOut = extended.bottom;
}

// A format with a single plane is not planar, although its plane count is 1.
bool WXPixelBufferIsPlanar(WXPixelBufferRef buffer) { return GeometryOf(buffer).planeCount > 1; }

int32_t WXPixelBufferGetPlaneCount(WXPixelBufferRef buffer) { return GeometryOf(buffer).planeCount; }

void* WXPixelBufferGetBaseAddress(WXPixelBufferRef buffer) { return WXPixelBufferGetBaseAddressOfPlane(buffer, 0); }

int32_t WXPixelBufferGetBytesPerRow(WXPixelBufferRef buffer) { return PlaneOf(buffer, 0).bytesPerRow; }

void* WXPixelBufferGetBaseAddressOfPlane(WXPixelBufferRef buffer, int32_t plane) {
  const PixelGeometry::Plane place = PlaneOf(buffer, plane);
  // A row length of zero is PlaneOf's answer for a plane that does not exist, since planned rows
  // have at least one byte. The cast relies on textures having no planes.
  return place.bytesPerRow > 0 ? static_cast<PixelBuffer*>(buffer)->memory->Data() + place.offset : nullptr;
}

int32_t WXPixelBufferGetBytesPerRowOfPlane(WXPixelBufferRef buffer, int32_t plane) {
  return PlaneOf(buffer, plane).bytesPerRow;
}

int32_t WXPixelBufferGetWidthOfPlane(WXPixelBufferRef buffer, int32_t plane) { return PlaneOf(buffer, plane).width; }

int32_t WXPixelBufferGetHeightOfPlane(WXPixelBufferRef buffer, int32_t plane) { return PlaneOf(buffer, plane).height; }
