/*
 * Presents one run of bytes as a reference-counted block. The bytes are allocated here, supplied
 * by the caller, or shared with another block. A shared part retains the block it was cut from, so
 * a part of a part keeps the whole chain alive. Calls that take an offset go through CheckRange
 * before they touch the bytes.
 */
#include <kestrix/platform/zendra.h>

#include <algorithm>

#include "platform/cxx/values.h"

using namespace kestrix;

struct ZDBlockBuffer : Instance<ZDBlockBuffer> {
  static constexpr char kClassName[] = "ZDBlockBuffer";

  ~ZDBlockBuffer() {
    // The members are destroyed after this body, so the allocator is still held while it frees the
    // bytes. A part leaves ownsBytes false and frees nothing.
    if (ownsBytes) BQAllocatorDeallocate(blockAllocator, bytes.data());
  }

  std::span<uint8_t> bytes;
  bool ownsBytes = false;
  Ref<BQAllocatorRef> blockAllocator;
  Ref<ZDBlockBufferRef> whole;  // The block whose bytes this one shares.
};

namespace {

BQStatus CheckRange(ZDBlockBufferRef block, size_t offset, size_t length) {
  if (!IsValid(block)) return BQErrorParameter;
  const size_t size = block->bytes.size();
  // Subtracting only after the offset has passed avoids wraparound. With 10 bytes and offset 8,
  // length 2 passes and length 3 does not.
  return offset <= size && length <= size - offset ? BQSuccess : ZDErrorOutOfRange;
}

}  // namespace

BQTypeID ZDBlockBufferGetTypeID() { return ZDBlockBuffer::TypeID(); }

BQStatus ZDBlockBufferCreateWithMemoryBlock(BQAllocatorRef allocator, void* memory, size_t length,
                                            BQAllocatorRef blockAllocator, ZDBlockBufferRef* blockOut) {
  return CreateInto(blockOut, [&](Ref<ZDBlockBufferRef>& block) {
    block = Make<ZDBlockBuffer>(allocator);
    // Asks for at least one byte, so that null means failure even for an empty block.
    void* bytes = memory ? memory : BQAllocatorAllocate(blockAllocator, std::max<size_t>(length, 1));
    if (!bytes) return BQErrorAllocationFailed;
    block->bytes = {static_cast<uint8_t*>(bytes), length};
    // Memory passed without a valid allocator stays the caller's and must outlive the block and
    // its parts.
    block->ownsBytes = !memory || IsValid(blockAllocator);
    block->blockAllocator = Retain(blockAllocator);
    return BQSuccess;
  });
}

BQStatus ZDBlockBufferCreateContiguous(BQAllocatorRef allocator, ZDBlockBufferRef block, size_t offset, size_t length,
                                       ZDBlockBufferRef* blockOut) {
  return CreateInto(blockOut, [&](Ref<ZDBlockBufferRef>& part) {
    KX_RETURN_IF_FAILED(CheckRange(block, offset, length));
    part = Make<ZDBlockBuffer>(allocator);
    // A length of 0 means everything from the offset on: offset 4 of 10 bytes gives 6.
    part->bytes = block->bytes.subspan(offset, length != 0 ? length : std::dynamic_extent);
    part->whole = Retain(block);
    return BQSuccess;
  });
}

bool ZDBlockBufferIsRangeContiguous(ZDBlockBufferRef block, size_t offset, size_t length) {
  return CheckRange(block, offset, length) == BQSuccess;
}

size_t ZDBlockBufferGetDataLength(ZDBlockBufferRef block) { return IsValid(block) ? block->bytes.size() : 0; }

BQStatus ZDBlockBufferGetDataPointer(ZDBlockBufferRef block, size_t offset, size_t* lengthOut, size_t* totalLengthOut,
                                     uint8_t** dataOut) {
  // An offset equal to the size passes, giving a length of 0 and a pointer one past the end.
  KX_RETURN_IF_FAILED(CheckRange(block, offset, 0));
  if (lengthOut) *lengthOut = block->bytes.size() - offset;
  if (totalLengthOut) *totalLengthOut = block->bytes.size();
  if (dataOut) *dataOut = block->bytes.data() + offset;
  return BQSuccess;
}

BQStatus ZDBlockBufferCopyDataBytes(ZDBlockBufferRef block, size_t offset, size_t length, void* destination) {
  if (!destination) return BQErrorParameter;
  KX_RETURN_IF_FAILED(CheckRange(block, offset, length));
  std::ranges::copy(block->bytes.subspan(offset, length), static_cast<uint8_t*>(destination));
  return BQSuccess;
}

ZDBlockBufferRef RukBlockBufferRetain(ZDBlockBufferRef block) { return Retain(block).Detach(); }

void RukBlockBufferRelease(ZDBlockBufferRef block) { BQRelease(block); }
