/*
 * Bundles a data block, a format description and a list of samples, each with its timing and size.
 * The samples lie back to back in the block, so a sample's offset is the sum of the sizes before
 * it. Samples, block and description are fixed at creation and read without a lock, while the
 * attachments are created on demand under a mutex. Walking the samples hands each one to a
 * callback as a buffer of its own that shares the original bytes.
 */
#include <kestrix/platform/zendra.h>

#include <mutex>
#include <vector>

#include "platform/cxx/values.h"

using namespace kestrix;

struct ZDSampleBuffer : Instance<ZDSampleBuffer> {
  static constexpr char kClassName[] = "ZDSampleBuffer";

  struct Sample {
    ZDSampleTiming timing;
    size_t size;
  };

  Ref<ZDBlockBufferRef> block;
  Ref<ZDFormatDescriptionRef> description;
  std::vector<Sample> samples;

  std::mutex attachmentsMutex;
  Ref<BQArrayRef> sampleAttachments;  // Both are null until needed.
  Ref<BQMutableDictionaryRef> bufferAttachments;
};

namespace {

ZDSampleTiming FirstTiming(ZDSampleBufferRef sample) {
  // An invalid or empty buffer yields zeroed times, whose missing valid flag makes them invalid
  // times.
  return IsValid(sample) && !sample->samples.empty() ? sample->samples.front().timing : ZDSampleTiming{};
}

// The sample with this index, which starts at the offset, as a buffer of its own.
Ref<ZDSampleBufferRef> SingleSample(ZDSampleBuffer& buffer, size_t index, size_t offset) {
  Ref<ZDSampleBufferRef> single = Make<ZDSampleBuffer>(buffer.Allocator());
  single->description = buffer.description;
  single->samples = {buffer.samples[index]};
  // An empty sample gets no block, because ZDBlockBufferCreateContiguous takes length 0 as the
  // rest of the block. A size above 0 implies that the buffer has a block, since creation checks
  // sizes against its length.
  if (const size_t size = buffer.samples[index].size; size > 0) {
    ThrowIfFailed(ZDBlockBufferCreateContiguous(buffer.Allocator(), buffer.block, offset, size, single->block.Out()));
  }
  // Only the source needs locking; no other thread knows the new buffer yet.
  const std::lock_guard lock(buffer.attachmentsMutex);
  if (buffer.sampleAttachments) single->sampleAttachments = MakeArray({ItemsOf(buffer.sampleAttachments)[index]});
  // A copy, so attachments set on the single sample do not show up in the original buffer.
  if (buffer.bufferAttachments) single->bufferAttachments = MutableCopy(buffer.bufferAttachments);
  return single;
}

}  // namespace

BQTypeID ZDSampleBufferGetTypeID() { return ZDSampleBuffer::TypeID(); }

BQStatus ZDSampleBufferCreate(BQAllocatorRef allocator, ZDBlockBufferRef block, ZDFormatDescriptionRef description,
                              size_t sampleCount, const ZDSampleTiming* timings, const size_t* sizes,
                              ZDSampleBufferRef* sampleOut) {
  return CreateInto(sampleOut, [&](Ref<ZDSampleBufferRef>& buffer) {
    if (!IsValidOrNull(block) || !IsValidOrNull(description)) return BQErrorParameter;
    buffer = Make<ZDSampleBuffer>(allocator);
    buffer->block = Retain(block);
    buffer->description = Retain(description);
    buffer->samples.reserve(sampleCount);

    const size_t length = ZDBlockBufferGetDataLength(block);
    size_t used = 0;
    for (size_t i = 0; i < sampleCount; ++i) {
      // Without sizes the block is divided evenly and the remainder stays unused: 10 bytes in 3
      // samples gives 3 each and leaves 1. With no samples the loop does not run, so nothing is
      // divided by zero.
      const size_t size = sizes ? sizes[i] : length / sampleCount;
      // The sum used never exceeds length, so the subtraction cannot wrap. For 10 bytes and sizes
      // 6 and 5, the second fails because 5 is more than the 4 left.
      if (size > length - used) return ZDErrorOutOfRange;
      used += size;
      buffer->samples.push_back({timings ? timings[i] : ZDSampleTiming{}, size});
    }
    return BQSuccess;
  });
}

void RukSampleBufferRelease(ZDSampleBufferRef sample) { BQRelease(sample); }

size_t ZDSampleBufferGetNumSamples(ZDSampleBufferRef sample) { return IsValid(sample) ? sample->samples.size() : 0; }

ZDBlockBufferRef ZDSampleBufferGetDataBuffer(ZDSampleBufferRef sample) {
  return IsValid(sample) ? sample->block.Get() : nullptr;
}

ZDFormatDescriptionRef ZDSampleBufferGetFormatDescription(ZDSampleBufferRef sample) {
  return IsValid(sample) ? sample->description.Get() : nullptr;
}

ZDTime ZDSampleBufferGetOutputPresentationTimeStamp(ZDSampleBufferRef sample) {
  return FirstTiming(sample).presentationTimeStamp;
}

ZDTime ZDSampleBufferGetOutputDuration(ZDSampleBufferRef sample) { return FirstTiming(sample).duration; }

ZDTime ZDSampleBufferGetDecodeTimeStamp(ZDSampleBufferRef sample) { return FirstTiming(sample).decodeTimeStamp; }

BQArrayRef ZDSampleBufferGetSampleAttachmentsArray(ZDSampleBufferRef sample, bool create) {
  if (!IsValid(sample)) return nullptr;
  return GuardedOr<BQArrayRef>(nullptr, [&] {
    const std::lock_guard lock(sample->attachmentsMutex);
    if (create && !sample->sampleAttachments) {
      // Filled completely before it is stored, so an exception halfway leaves the member null. The
      // order matches the samples, which SingleSample relies on when it picks by index.
      const Ref<BQMutableArrayRef> dictionaries = MakeArray();
      for (size_t i = 0; i < sample->samples.size(); ++i) Append(dictionaries, MakeDictionary());
      sample->sampleAttachments = dictionaries;
    }
    // Not retained for the caller. Once created the array is not replaced, so the pointer lasts as
    // long as the buffer. Null means invalid input, failed creation, or no array when create is
    // false.
    return sample->sampleAttachments.Get();
  });
}

BQStatus ZDSampleBufferSetAttachment(ZDSampleBufferRef sample, BQStringRef key, BQTypeRef value) {
  if (!IsValid(sample) || !IsValid(key)) return BQErrorParameter;
  return Guarded([&] {
    const std::lock_guard lock(sample->attachmentsMutex);
    // The dictionary appears with the first attachment, so buffers without any carry none.
    if (!sample->bufferAttachments) sample->bufferAttachments = MakeDictionary();
    return BQDictionarySetValue(sample->bufferAttachments, key, value);
  });
}

BQTypeRef ZDSampleBufferGetAttachment(ZDSampleBufferRef sample, BQStringRef key) {
  if (!IsValid(sample)) return nullptr;
  const std::lock_guard lock(sample->attachmentsMutex);
  return Get(sample->bufferAttachments, key);
}

BQStatus ZDSampleBufferCallForEachSample(ZDSampleBufferRef sample, BQStatus (*callback)(ZDSampleBufferRef, void*),
                                         void* refCon) {
  if (!IsValid(sample) || !callback) return BQErrorParameter;
  return Guarded([&] {
    size_t offset = 0;
    for (size_t i = 0; i < sample->samples.size(); ++i) {
      // The buffer passed is a temporary, and a callback that wants to keep it must retain it. The
      // first failing status ends the walk and is returned.
      KX_RETURN_IF_FAILED(callback(SingleSample(*sample, i, offset), refCon));
      // Sizes 4, 0 and 6 start at offsets 0, 4 and 4.
      offset += sample->samples[i].size;
    }
    return BQSuccess;
  });
}
