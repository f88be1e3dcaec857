// Formats, samples and pictures for tests. A failure throws std::bad_alloc.

#pragma once

#include <kestrix/kestrix.h>

#include <span>
#include <vector>

#include "platform/cxx/media.h"

namespace kestrix::test {

// Frame n of a test stream is shown at n / kFrameRate seconds.
inline constexpr int32_t kFrameRate = 30;
inline ZDTime FrameTime(int64_t frame) { return ZDTimeMake(frame, kFrameRate); }

Ref<ZDFormatDescriptionRef> MakeFormat(uint32_t codecType, ZDVideoDimensions size,
                                       BQDictionaryRef extensions = nullptr);

// Extensions that hold one atom, such as "avcC"_bq.
Ref<BQMutableDictionaryRef> AtomExtensions(BQStringRef name, std::span<const uint8_t> payload);

// The sample's block is exactly as long as the bytes, so the address sanitizer sees a read past their end.
Ref<ZDSampleBufferRef> MakeSampleOf(ZDFormatDescriptionRef format, std::span<const uint8_t> bytes, int64_t frame = 0);

// Attributes that ask for one pixel format and nothing else.
Ref<BQMutableDictionaryRef> WithPixelFormat(uint32_t pixelFormat);

Ref<WXPixelBufferRef> MakePixelBuffer(uint32_t pixelFormat, ZDVideoDimensions size,
                                      BQDictionaryRef attributes = nullptr);

// The visible rows of each plane, back to back. Bytes that are too few are used again from their start.
std::vector<uint8_t> VisibleBytes(WXPixelBufferRef buffer);
void SetVisibleBytes(WXPixelBufferRef buffer, std::span<const uint8_t> bytes);

// A property of a session; null when it has no value or the call fails.
Ref<BQTypeRef> PropertyOf(KXSessionRef session, BQStringRef key);
KXStatus SetProperty(KXSessionRef session, BQStringRef key, const Boxed& value);

}  // namespace kestrix::test
