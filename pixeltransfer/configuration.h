// The plan for transferring between two buffers, kept for as long as later buffers match it.

#pragma once

#include <optional>

#include "pixeltransfer/capability.h"
#include "pixeltransfer/conversion_table.h"
#include "pixeltransfer/scaler_stage.h"

namespace kestrix {

struct TransferSettings {
  GeometrySettings geometry;
  CapabilitySettings capabilities;
  Ref<BQTypeRef> downsamplingMode;
  bool enableHighSpeedTransfer = false;
  bool writeBlackPixels = true;
};

class TransferConfiguration {
 public:
  bool Matches(WXPixelBufferRef source, WXPixelBufferRef destination) const;

  // After a change of the settings: nothing matches until the next Build.
  void MarkStale() { valid_ = false; }

  // Throws std::bad_alloc. After any failure nothing matches.
  KXStatus Build(WXPixelBufferRef source, WXPixelBufferRef destination, const TransferSettings& settings);

  KXStatus Run(WXPixelBufferRef source, WXPixelBufferRef destination, const TransferSettings& settings);

  // Corrects the attachments that the destination inherited from the source. Throws std::bad_alloc.
  void Describe(WXPixelBufferRef destination) const;

 private:
  enum class Route {
    kKernel,
    kStage,
    kKernelThenStage,
    kCapability,
    kCapabilityThenKernel,
    kKernelThenCapability,
  };

  // All that the plan takes from the buffers.
  struct Inputs {
    SourceShape source;
    BufferShape destination;
    bool bt709 = false;
    bool chromaSitedLeft = false;

    static Inputs Of(WXPixelBufferRef source, WXPixelBufferRef destination);
    bool operator==(const Inputs& other) const;
  };

  KXStatus ChooseRoute(WXPixelBufferRef source, WXPixelBufferRef destination, const CapabilitySettings& settings);
  KXStatus FindScalingCapability(TransferEnd source, TransferEnd destination, const CapabilitySettings& settings);
  KXStatus PrepareBuiltInRoute();
  KXStatus CreateIntermediateBuffer(uint32_t format, const TransferGeometry& geometry);

  bool Scales() const;
  uint32_t NeededCapabilityFlags() const;
  void RunConverterKernel(TransferEnd source, TransferEnd destination) const;
  void DescribeChroma(WXPixelBufferRef destination) const;

  bool valid_ = false;
  Inputs inputs_;
  TransferRectangles rectangles_;
  bool average_ = false;
  Route route_ = Route::kKernel;
  const ConversionPair* pair_ = nullptr;  // null when a capability does everything
  std::optional<ScalerStage> scalerStage_;
  Ref<WXPixelBufferRef> intermediateBuffer_;
  CapabilityInstance capability_;
};

}  // namespace kestrix
