#include "platform/wexa/direct3d.h"

#include <algorithm>
#include <vector>

#include "platform/cxx/values.h"
#include "platform/direct3d/direct3d.h"
#include "platform/wexa/pixel_buffer.h"

using namespace kestrix;

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxIdleTextures = 16;
constexpr std::chrono::seconds kMaxIdleTime{1};

}  // namespace

namespace kestrix {

struct VideoMemory {
  int32_t width = 0;
  int32_t height = 0;
  ComRef<IDirect3DTexture9> texture;
  ComRef<IDirect3DSurface9> surface;
  Clock::time_point idleSince;
};

}  // namespace kestrix

struct WXDirect3DBufferPool : Instance<WXDirect3DBufferPool> {
  static constexpr char kClassName[] = "WXDirect3DBufferPool";

  WXDirect3DBufferPool(const PixelGeometry& plan, IDirect3DDevice9& owner)
      : geometry{plan.format, plan.width, plan.height}, device(ComRef<IDirect3DDevice9>::Share(owner)) {}

  const PixelGeometry geometry;
  const ComRef<IDirect3DDevice9> device;
};

struct WXDirect3DBuffer : Instance<WXDirect3DBuffer> {
  static constexpr char kClassName[] = "WXDirect3DBuffer";

  explicit WXDirect3DBuffer(WXDirect3DBufferPoolRef owner) : pool(Retain(owner)) {}

  const Ref<WXDirect3DBufferPoolRef> pool;
};

struct WXDirect3DTextureCache : Instance<WXDirect3DTextureCache> {
  static constexpr char kClassName[] = "WXDirect3DTextureCache";

  WXDirect3DTextureCache(IDirect3DDevice9& owner, D3DFORMAT format, DWORD usage)
      : device(ComRef<IDirect3DDevice9>::Share(owner)), format_(format), usage_(usage | D3DUSAGE_RENDERTARGET) {
    idle_.reserve(kMaxIdleTextures);
  }

  // Without a surface when the device fails.
  VideoMemory Take(int32_t width, int32_t height) {
    VideoMemory memory{width, height};
    if (TakeIdle(memory)) return memory;
    const bool created = Succeeded(device->CreateTexture(width, height, 1, usage_, format_, D3DPOOL_DEFAULT,
                                                         memory.texture.Out(), nullptr)) &&
                         Succeeded(memory.texture->GetSurfaceLevel(0, memory.surface.Out()));
    return created ? std::move(memory) : VideoMemory{};
  }

  void PutBack(VideoMemory memory) noexcept {
    const std::lock_guard lock(mutex_);
    memory.idleSince = Clock::now();
    if (idle_.size() < kMaxIdleTextures) idle_.push_back(std::move(memory));
  }

  void Flush() {
    const std::lock_guard lock(mutex_);
    const Clock::time_point oldestKept = Clock::now() - kMaxIdleTime;
    std::erase_if(idle_, [&](const VideoMemory& memory) { return memory.idleSince < oldestKept; });
  }

  const ComRef<IDirect3DDevice9> device;

 private:
  // The latest is taken, so that a surplus grows old.
  bool TakeIdle(VideoMemory& wanted) {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(idle_.rbegin(), idle_.rend(), [&](const VideoMemory& memory) {
      return memory.width == wanted.width && memory.height == wanted.height;
    });
    if (found == idle_.rend()) return false;
    wanted = std::move(*found);
    idle_.erase(std::prev(found.base()));
    return true;
  }

  const D3DFORMAT format_;
  const DWORD usage_;
  std::mutex mutex_;
  std::vector<VideoMemory> idle_;
};

struct WXDirect3DTexture : Instance<WXDirect3DTexture, WXBuffer> {
  static constexpr char kClassName[] = "WXDirect3DTexture";

  WXDirect3DTexture(WXDirect3DTextureCacheRef owner, WXDirect3DBufferRef image, VideoMemory pixels)
      : cache(Retain(owner)), buffer(Retain(image)), memory(std::move(pixels)) {}
  ~WXDirect3DTexture() { cache->PutBack(std::move(memory)); }

  const Ref<WXDirect3DTextureCacheRef> cache;
  const Ref<WXDirect3DBufferRef> buffer;
  VideoMemory memory;
};

// Without this, Cast would take the class for the pixel buffer that a plain WXBuffer stands for.
inline BQTypeID TypeIDOf(const WXDirect3DTexture*) { return WXDirect3DTexture::TypeID(); }

BQStatus WXDirect3DBufferPoolCreate(BQAllocatorRef allocator, BQDictionaryRef, BQDictionaryRef bufferAttributes,
                                    IDirect3DDevice9* device, WXDirect3DBufferPoolRef* poolOut) {
  return CreateInto(poolOut, [&](Ref<WXDirect3DBufferPoolRef>& pool) {
    if (!device || !IsValid(bufferAttributes)) return BQErrorParameter;
    PixelGeometry geometry;
    KX_RETURN_IF_FAILED(PlanForAttributes(bufferAttributes, geometry));
    pool = Make<WXDirect3DBufferPool>(allocator, geometry, *device);
    return BQSuccess;
  });
}

BQStatus WXDirect3DBufferPoolCreateDirect3DBuffer(BQAllocatorRef allocator, WXDirect3DBufferPoolRef pool,
                                                  WXDirect3DBufferRef* bufferOut) {
  return CreateInto(bufferOut, [&](Ref<WXDirect3DBufferRef>& buffer) {
    if (!IsValid(pool)) return BQErrorParameter;
    buffer = Make<WXDirect3DBuffer>(allocator, pool);
    return BQSuccess;
  });
}

BQStatus WXDirect3DTextureCacheCreate(BQAllocatorRef allocator, BQDictionaryRef, IDirect3DDevice9* device,
                                      uint32_t format, uint32_t usage, WXDirect3DTextureCacheRef* cacheOut) {
  return CreateInto(cacheOut, [&](Ref<WXDirect3DTextureCacheRef>& cache) {
    if (!device) return BQErrorParameter;
    cache = Make<WXDirect3DTextureCache>(allocator, *device, static_cast<D3DFORMAT>(format), usage);
    return BQSuccess;
  });
}

BQStatus WXDirect3DTextureCacheCreateTextureFromImage(BQAllocatorRef allocator, WXDirect3DTextureCacheRef cache,
                                                      WXDirect3DBufferRef buffer, BQDictionaryRef,
                                                      WXDirect3DTextureRef* textureOut) {
  return CreateInto(textureOut, [&](Ref<WXDirect3DTextureRef>& texture) {
    if (!IsValid(cache) || !IsValid(buffer) || buffer->pool->device.Get() != cache->device.Get()) {
      return BQErrorParameter;
    }
    VideoMemory memory = cache->Take(buffer->pool->geometry.width, buffer->pool->geometry.height);
    if (!memory.surface) return BQErrorAllocationFailed;
    texture = Make<WXDirect3DTexture>(allocator, cache, buffer, std::move(memory));
    return BQSuccess;
  });
}

void WXDirect3DTextureCacheFlush(WXDirect3DTextureCacheRef cache, uint32_t) {
  if (IsValid(cache)) cache->Flush();
}

BQTypeID WXDirect3DTextureGetTypeID() { return WXDirect3DTexture::TypeID(); }

IDirect3DSurface9* WXDirect3DTextureGetSurface(WXDirect3DTextureRef texture) {
  const WXDirect3DTexture* checked = Cast<WXDirect3DTexture*>(texture);
  return checked ? checked->memory.surface.Get() : nullptr;
}

void WXDirect3DTextureRelease(WXDirect3DTextureRef texture) { BQRelease(texture); }

const PixelGeometry* kestrix::TextureGeometryOf(WXImageBufferRef buffer) {
  const WXDirect3DTexture* texture = Cast<WXDirect3DTexture*>(buffer);
  return texture ? &texture->buffer->pool->geometry : nullptr;
}
