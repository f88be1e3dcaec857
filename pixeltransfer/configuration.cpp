/*
 * Plans and runs a transfer between two pixel buffers. Build records what the plan takes from the
 * buffers, computes the rectangles and picks a route: a client's capability alone, the built-in
 * kernel and scaler stage, or a capability joined to a kernel by an intermediate buffer. Run then
 * follows that route, and Describe corrects the destination's attachments from the same plan. Run
 * and Describe check nothing themselves, so they need a Build that succeeded and buffers for which
 * Matches holds.
 */
#include "pixeltransfer/configuration.h"

#include "pixeltransfer/locked_rect.h"

namespace kestrix {
namespace {

// A kernel starts at a block, and the six pixels in a block of "v210" cannot be taken apart.
bool StartsOnBlock(uint32_t format, const TransferGeometry& geometry) {
  // With a unit of six pixels, x = 6 passes and x = 8 does not. The layout is used unchecked, so
  // the format has to be one that has a layout.
  return geometry.x % FindPixelFormatLayout(format)->planes[0].HorizontalUnit() == 0;
}

// The size alone decides: a rectangle inside the buffer that is as large as the buffer must start
// at its origin. The buffer size here is the one in the geometry, which may have been rounded down
// to even.
bool IsSubRectangle(const TransferGeometry& geometry) {
  return geometry.width != geometry.bufferWidth || geometry.height != geometry.bufferHeight;
}

void AttachChroma(WXPixelBufferRef buffer, BQStringRef subsampling, BQStringRef location) {
  Attach(buffer, kWXImageBufferChromaSubsamplingKey, subsampling);
  Attach(buffer, kWXImageBufferChromaLocationTopFieldKey, location);
  Attach(buffer, kWXImageBufferChromaLocationBottomFieldKey, location);
}

// Averaging puts the samples between two rows, decimating on the upper one; neither moves them sideways.
BQStringRef DownsampledChromaLocation(bool average, bool sitedLeft) {
  if (average) return sitedLeft ? kWXImageBufferChromaLocation_Left : kWXImageBufferChromaLocation_Center;
  return sitedLeft ? kWXImageBufferChromaLocation_TopLeft : kWXImageBufferChromaLocation_Top;
}

}  // namespace

TransferConfiguration::Inputs TransferConfiguration::Inputs::Of(WXPixelBufferRef source, WXPixelBufferRef destination) {
  // The attachments are retained because they are compared with those of later buffers, when this
  // source may be gone. Of the destination only the shape counts, so a change in its attachments
  // does not force a new plan.
  return {{BufferShape::Of(source), Retain(AttachmentOf(source, kWXImageBufferCleanApertureKey)),
           Retain(AttachmentOf(source, kWXImageBufferPixelAspectRatioKey))},
          BufferShape::Of(destination),
          BQEqual(AttachmentOf(source, kWXImageBufferYCbCrMatrixKey), kWXImageBufferYCbCrMatrix_ITU_R_709_2),
          BQEqual(AttachmentOf(source, kWXImageBufferChromaLocationTopFieldKey), kWXImageBufferChromaLocation_Left)};
}

bool TransferConfiguration::Inputs::operator==(const Inputs& other) const {
  return source == other.source && destination == other.destination && bt709 == other.bt709 &&
         chromaSitedLeft == other.chromaSitedLeft && RukBQEqual(source.cleanAperture, other.source.cleanAperture) &&
         RukBQEqual(source.pixelAspectRatio, other.source.pixelAspectRatio);
}

bool TransferConfiguration::Matches(WXPixelBufferRef source, WXPixelBufferRef destination) const {
  // The inputs are compared first, so a capability is asked only about formats that it was chosen
  // for. In the mixed routes it is asked about the pair that it will really see, with the
  // intermediate buffer at one end. The built-in routes depend on the inputs alone.
  if (!valid_ || inputs_ != Inputs::Of(source, destination)) return false;
  switch (route_) {
    case Route::kCapability:
      return capability_.CanTransfer(source, destination);
    case Route::kCapabilityThenKernel:
      return capability_.CanTransfer(source, intermediateBuffer_);
    case Route::kKernelThenCapability:
      return capability_.CanTransfer(intermediateBuffer_, destination);
    default:
      return true;
  }
}

KXStatus TransferConfiguration::Build(WXPixelBufferRef source, WXPixelBufferRef destination,
                                      const TransferSettings& settings) {
  // Cleared before anything that can throw, so that an exception leaves a plan that matches
  // nothing.
  valid_ = false;
  pair_ = nullptr;
  scalerStage_.reset();
  intermediateBuffer_ = nullptr;
  // An instance that allows reuse outlives the old plan, and Find may keep it for the new one.
  capability_.ReleaseUnlessReusable();

  inputs_ = Inputs::Of(source, destination);
  average_ = BQEqual(settings.downsamplingMode, kKXDownsamplingMode_Average);
  KXStatus status = KXErrorParameter;
  if (auto rectangles =
          PixelTransferSession_ComputeRectangles(inputs_.source, inputs_.destination, settings.geometry)) {
    rectangles_ = std::move(*rectangles);
    status = ChooseRoute(source, destination, settings.capabilities);
  }
  valid_ = status == KXSuccess;
  if (!valid_) capability_.Release();
  return status;
}

// The rectangles decide, not the buffers: a 640x480 part of a 1920x1080 source that goes to a
// 640x480 destination is not scaled, though it does need the flag for sub-rectangles.
bool TransferConfiguration::Scales() const {
  return rectangles_.source.width != rectangles_.destination.width ||
         rectangles_.source.height != rectangles_.destination.height;
}

uint32_t TransferConfiguration::NeededCapabilityFlags() const {
  const bool subRectangle = IsSubRectangle(rectangles_.source) || IsSubRectangle(rectangles_.destination);
  return (Scales() ? KXPixelTransferCapabilityCanScale : 0) |
         (subRectangle ? KXPixelTransferCapabilitySubRectangles : 0);
}

KXStatus TransferConfiguration::ChooseRoute(WXPixelBufferRef source, WXPixelBufferRef destination,
                                            const CapabilitySettings& settings) {
  const TransferEnd from{source, rectangles_.source}, to{destination, rectangles_.destination};
  // Returning here leaves `pair_` null, by which Describe knows that no kernel took part.
  if (capability_.Find(from, to, NeededCapabilityFlags(), settings)) {
    route_ = Route::kCapability;
    return KXSuccess;
  }

  pair_ = FindConversionPair(inputs_.source.format, inputs_.destination.format);
  if (!pair_ || !StartsOnBlock(pair_->source, from.geometry) || !StartsOnBlock(pair_->destination, to.geometry))
    return KXErrorPixelTransferNotSupported;

  // With equal formats a scaling capability would have been found by the search above, so only
  // differing formats are worth splitting into two steps.
  if (Scales() && pair_->source != pair_->destination) {
    const KXStatus status = FindScalingCapability(from, to, settings);
    // Only "not supported" falls through to the built-in route; success ends the search, and so
    // does a real failure such as that of creating a buffer.
    if (status != KXErrorPixelTransferNotSupported) return status;
  }
  // A search that finds nothing may leave the former instance in place, and the built-in routes
  // have no use for it.
  capability_.Release();
  return PrepareBuiltInRoute();
}

// A capability that scales in the source's format before the kernel runs, or else in the destination's afterwards.
KXStatus TransferConfiguration::FindScalingCapability(TransferEnd source, TransferEnd destination,
                                                      const CapabilitySettings& settings) {
  if (IsCapabilityRegistered(pair_->source, pair_->source)) {
    // The route is set before the buffer is made because CreateIntermediateBuffer reads it to
    // choose the attributes. The buffer has the destination's geometry, so the capability does all
    // the scaling and the kernel then runs between equal sizes.
    route_ = Route::kCapabilityThenKernel;
    KX_RETURN_IF_FAILED(CreateIntermediateBuffer(pair_->source, destination.geometry));
    KX_RETURN_IF_FAILED(WXBufferPropagateAttachments(source.buffer, intermediateBuffer_));
    if (capability_.Find(source, {intermediateBuffer_, destination.geometry}, NeededCapabilityFlags(), settings))
      return KXSuccess;
  }
  if (IsCapabilityRegistered(pair_->destination, pair_->destination)) {
    route_ = Route::kKernelThenCapability;
    // Here the buffer has the source's geometry: the kernel converts at the source's size and the
    // capability scales the result.
    KX_RETURN_IF_FAILED(CreateIntermediateBuffer(pair_->destination, source.geometry));
    KX_RETURN_IF_FAILED(WXBufferPropagateAttachments(destination.buffer, intermediateBuffer_));
    if (capability_.Find({intermediateBuffer_, source.geometry}, destination, NeededCapabilityFlags(), settings))
      return KXSuccess;
  }
  intermediateBuffer_ = nullptr;
  return KXErrorPixelTransferNotSupported;
}

KXStatus TransferConfiguration::PrepareBuiltInRoute() {
  route_ = !Scales() ? Route::kKernel : pair_->source == pair_->destination ? Route::kStage : Route::kKernelThenStage;
  if (route_ == Route::kKernel) return KXSuccess;
  if (!pair_->scalable) return KXErrorPixelTransferNotSupported;
  // The stage works in the destination's format. The same source rectangle serves for the source
  // itself and for an intermediate buffer, since the latter has the source's dimensions and
  // offsets.
  scalerStage_.emplace(pair_->destination, RectOf(rectangles_.source), RectOf(rectangles_.destination));
  return route_ == Route::kStage ? KXSuccess : CreateIntermediateBuffer(pair_->destination, rectangles_.source);
}

// A buffer that a capability works on is backed by a shared surface, which hardware can reach.
KXStatus TransferConfiguration::CreateIntermediateBuffer(uint32_t format, const TransferGeometry& geometry) {
  Ref<BQDictionaryRef> attributes;
  if (route_ != Route::kKernelThenStage)
    attributes = MakeDictionary({{kWXPixelBufferSharletPropertiesKey, EmptyDictionary()}});
  return WXPixelBufferCreate(nullptr, geometry.bufferWidth, geometry.bufferHeight, format, attributes,
                             intermediateBuffer_.Out());
}

KXStatus TransferConfiguration::Run(WXPixelBufferRef source, WXPixelBufferRef destination,
                                    const TransferSettings& settings) {
  const TransferEnd from{source, rectangles_.source}, to{destination, rectangles_.destination};
  // Two views of the one intermediate buffer: `converted` when the kernel fills it at the source's
  // size, `scaled` when a capability has already brought it to the destination's.
  const TransferEnd converted{intermediateBuffer_, from.geometry}, scaled{intermediateBuffer_, to.geometry};
  KXStatus status = KXSuccess;
  switch (route_) {
    case Route::kKernel:
      RunConverterKernel(from, to);
      break;
    case Route::kStage:
      scalerStage_->Run(source, destination);
      break;
    case Route::kKernelThenStage:
      RunConverterKernel(from, converted);
      scalerStage_->Run(intermediateBuffer_, destination);
      break;
    case Route::kCapability:
      status = capability_.Transfer(from, to, settings.capabilities);
      break;
    case Route::kCapabilityThenKernel:
      // A failure returns at once, so the kernel does not read an unfinished buffer and no black
      // is written.
      KX_RETURN_IF_FAILED(capability_.Transfer(from, scaled, settings.capabilities));
      RunConverterKernel(scaled, to);
      break;
    case Route::kKernelThenCapability:
      RunConverterKernel(from, converted);
      status = capability_.Transfer(converted, to, settings.capabilities);
      break;
  }
  // The fill measures the real buffer, not the rounded one: when a 4:2:0 destination 101 pixels
  // wide is scaled into, the picture ends at 100 and the last column turns black.
  if (settings.writeBlackPixels) PixelTransferSession_FillBlackOutsideRect(destination, RectOf(to.geometry));
  return status;
}

// SSE2 is part of both targets' base instruction set.
void TransferConfiguration::RunConverterKernel(TransferEnd source, TransferEnd destination) const {
  // The kernel is given one size, the source's, so both rectangles must be equally large; each
  // route that comes here sees to that.
  const LockedRect in = LockedRect::ForReading(source.buffer, RectOf(source.geometry));
  const LockedRect out = LockedRect::ForWriting(destination.buffer, RectOf(destination.geometry));
  const ColorMatrix matrix = inputs_.bt709 || pair_->alwaysBt709 ? ColorMatrix::kBt709 : ColorMatrix::kBt601;
  pair_->kernel_SSE2({source.geometry.width, source.geometry.height, in.planes(), out.planes(), matrix, average_});
}

void TransferConfiguration::Describe(WXPixelBufferRef destination) const {
  if (pair_) DescribeChroma(destination);
  Attach(destination, kWXImageBufferCleanApertureKey, rectangles_.outputCleanAperture);
  Attach(destination, kWXImageBufferPixelAspectRatioKey, rectangles_.outputPixelAspectRatio);
}

void TransferConfiguration::DescribeChroma(WXPixelBufferRef destination) const {
  // RunConverterKernel used BT.709 for these pairs whatever the source names, so the inherited
  // matrix tag has to be replaced, even where the chroma tags are kept.
  if (pair_->alwaysBt709) Attach(destination, kWXImageBufferYCbCrMatrixKey, kWXImageBufferYCbCrMatrix_ITU_R_709_2);
  switch (pair_->chroma) {
    case ChromaTags::kKept:
      return;
    case ChromaTags::kRemoved:
      return AttachChroma(destination, nullptr, nullptr);
    case ChromaTags::kCentered422:
      return AttachChroma(destination, kWXImageBufferChromaSubsampling_422, kWXImageBufferChromaLocation_Center);
    case ChromaTags::kCentered420:
      return AttachChroma(destination, kWXImageBufferChromaSubsampling_420, kWXImageBufferChromaLocation_Center);
    // Both arguments were recorded by Build, so the tag agrees with the way the kernel sampled.
    case ChromaTags::kDownsampled420:
      return AttachChroma(destination, kWXImageBufferChromaSubsampling_420,
                          DownsampledChromaLocation(average_, inputs_.chromaSitedLeft));
  }
}

}  // namespace kestrix
