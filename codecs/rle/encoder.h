#pragma once

#include <kestrix/plugin.h>

#include <optional>

namespace kestrix {

// Animation at 32 bits per pixel, without loss. The first frame is a key frame and the others are differences.
KXStatus RLEVideoEncoder_CreateInstance(uint32_t codecType, BQAllocatorRef allocator, KXVideoEncoderRef* encoderOut);

// The customary estimate of a sample's largest size; wide pictures of pure noise exceed it. Depths above 32 stand for
// the gray depths 32 below them. None for a depth that the format does not have.
std::optional<int64_t> RLEVideoEncoder_MaxCompressedSize(int depth, int32_t width, int32_t height);

}  // namespace kestrix
