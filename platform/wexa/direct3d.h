// Where Direct3D textures come from. A buffer of a pool stands for one picture and has no memory of its own; a texture
// cache puts a texture of the device behind it, and takes that back for reuse when the picture is released.

#pragma once

#include <kestrix/platform/wexa_direct3d.h>

#include <cstdint>

struct IDirect3DDevice9;

using WXDirect3DBufferPoolRef = struct WXDirect3DBufferPool*;
using WXDirect3DBufferRef = struct WXDirect3DBuffer*;
using WXDirect3DTextureCacheRef = struct WXDirect3DTextureCache*;

// The buffer attributes must give a pixel format, a width and a height. No pool attributes are defined.
BQStatus WXDirect3DBufferPoolCreate(BQAllocatorRef allocator, BQDictionaryRef poolAttributes,
                                    BQDictionaryRef bufferAttributes, IDirect3DDevice9* device,
                                    WXDirect3DBufferPoolRef* poolOut);
BQStatus WXDirect3DBufferPoolCreateDirect3DBuffer(BQAllocatorRef allocator, WXDirect3DBufferPoolRef pool,
                                                  WXDirect3DBufferRef* bufferOut);

// The textures are render targets of the given D3DFORMAT, with any further D3DUSAGE flags. No attributes are defined.
BQStatus WXDirect3DTextureCacheCreate(BQAllocatorRef allocator, BQDictionaryRef cacheAttributes,
                                      IDirect3DDevice9* device, uint32_t format, uint32_t usage,
                                      WXDirect3DTextureCacheRef* cacheOut);

// The texture has the buffer's visible size. BQErrorAllocationFailed also when the device makes none.
BQStatus WXDirect3DTextureCacheCreateTextureFromImage(BQAllocatorRef allocator, WXDirect3DTextureCacheRef cache,
                                                      WXDirect3DBufferRef buffer, BQDictionaryRef textureAttributes,
                                                      WXDirect3DTextureRef* textureOut);

// Gives the device back the textures that have lain unused for a second. No options are defined.
void WXDirect3DTextureCacheFlush(WXDirect3DTextureCacheRef cache, uint32_t options);

namespace kestrix {

struct PixelGeometry;

// The format and size of a texture, without planes; null for any other buffer.
const PixelGeometry* TextureGeometryOf(WXImageBufferRef buffer);

}  // namespace kestrix
