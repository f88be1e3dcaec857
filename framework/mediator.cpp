// The pixel-buffer attributes mediator.

#include <kestrix/pixel_buffers.h>
#include <kestrix/platform/zendra_notification.h>

#include <algorithm>
#include <vector>

#include "framework/pools.h"

using namespace kestrix;

// Collects what several stakeholders ask of a pixel buffer, along with a list of layers, and works
// out one set of attributes to suit them. Requests and layers change through ChangeAndNotify,
// which checks the arguments, applies the change and then posts a notification. No result is
// cached: reading the mediated attributes resolves the current requests anew, and falls back to
// Compromise when they contradict each other. Creation registers the mediator with the local
// notification center for barriers, and destruction takes that back.
struct KXPixelBufferAttributesMediator : Instance<KXPixelBufferAttributesMediator> {
  static constexpr char kClassName[] = "KXPixelBufferAtributesMediator";

  ~KXPixelBufferAttributesMediator() {
    // Undoes the registration made in Create. The center is given the bare address, so this has to
    // happen before the object's memory goes away.
    ZDNotificationCenterUnregisterForBarrierSupport(ZDNotificationCenterGetDefaultLocalCenter(), this);
  }

  std::string Description() const;

  // Holds a reference to each layer. Duplicates are kept, so a layer added twice has to be removed
  // twice.
  std::vector<Ref<BQTypeRef>> layers;
  Ref<BQMutableDictionaryRef> requestedAttributes = MakeDictionary();  // By stakeholder, in the order of first request.
  bool layersAreSuppressed = false;
};

std::string KXPixelBufferAttributesMediator::Description() const {
  const auto counted = [](size_t count, const char* noun, const std::string& list) {
    // With the noun "layer", a count of 0 gives ", no layers", 1 gives ", 1 layer: ..." and 2
    // gives ", 2 layers: ...".
    if (count == 0) return Format(", no %ss", noun);
    return Format(", %ld %s%s: %s", static_cast<long>(count), noun, count > 1 ? "s" : "", list.c_str());
  };
  const Ref<BQMutableArrayRef> layerList = MakeArray();
  for (const BQTypeRef layer : layers) Append(layerList, layer);
  return Format("<KXPixelBufferAttributesMediatorRef %p, layers %ssuppressed", static_cast<const void*>(this),
                layersAreSuppressed ? "" : "not ") +
         counted(layers.size(), "layer", RukBQCopyCompactDescription(layerList)) +
         counted(EntriesOf(requestedAttributes).size(), "stakeholder",
                 RukBQCopyCompactDescription(requestedAttributes)) +
         ">";
}

namespace {

using Mediator = KXPixelBufferAttributesMediator;

BQDictionaryRef LayerCompatibilityAttributes() {
  // Built on the first call and then shared. Detach gives up the reference, so the dictionary
  // lives until the process ends, and callers that hand it on as their own result retain it first.
  static const BQDictionaryRef attributes = MakeDictionary({{kWXPixelBufferSharletFlimraCompatibilityKey, true},
                                                            {kWXPixelBufferSharletPropertiesKey, EmptyDictionary()}})
                                                .Detach();
  return attributes;
}

Ref<BQDictionaryRef> Without(BQTypeRef attributes, std::initializer_list<BQStringRef> keys) {
  // Works on a copy because the dictionary passed in may be a stakeholder's stored request.
  const Ref<BQMutableDictionaryRef> copy = MutableCopy(Cast<BQDictionaryRef>(attributes));
  for (const BQStringRef key : keys) BQDictionaryRemoveValue(copy, key);
  return copy;
}

Ref<BQTypeRef> PixelBufferAttributesMediator_FormatFitsLayers(BQTypeRef formats) {
  // Resolving the formats together with the layer attributes leaves those that a layer can show.
  return PixelFormatsOf(ResolveAttributes(
      MakeArray({LayerCompatibilityAttributes(), MakeDictionary({{kWXPixelBufferPixelFormatTypeKey, formats}})})));
}

// When no buffer satisfies everybody: any format that somebody asked for, with what the rest of the requests agree on.
Ref<BQDictionaryRef> Compromise(const Mediator& mediator, bool useLayers) {
  const Ref<BQMutableArrayRef> formats = MakeArray();
  const Ref<BQMutableArrayRef> remainders = MakeArray();
  for (const DictionaryEntry& request : EntriesOf(mediator.requestedAttributes)) {
    Ref<BQTypeRef> wanted = PixelFormatsOf(request.value);
    if (useLayers) wanted = PixelBufferAttributesMediator_FormatFitsLayers(wanted);
    for (const BQTypeRef format : ChoicesOf(wanted)) Append(formats, format);
    // The format is taken out because it has been collected above; left in, it could again keep
    // the remaining attributes from agreeing.
    Append(remainders, Without(request.value, {kWXPixelBufferPixelFormatTypeKey}));
  }
  if (ItemsOf(formats).empty()) return Retain(LayerCompatibilityAttributes());

  const BQAllocatorRef allocator = mediator.Allocator();
  // With layers, the base is the layer attributes alone and the remainders are not used. Without
  // layers, it is what the remainders agree on.
  const Ref<BQMutableDictionaryRef> result = MutableCopy(
      useLayers ? Retain(LayerCompatibilityAttributes()) : ResolveAttributes(remainders, allocator), allocator);
  Set(result, kWXPixelBufferPixelFormatTypeKey, formats);
  return result;
}

Ref<BQDictionaryRef> PixelBufferAttributesMediator_ComputeMediatedAttributes(const Mediator& mediator) {
  // With no requests the answer is the layer attributes, whether or not there are layers.
  if (EntriesOf(mediator.requestedAttributes).empty()) return Retain(LayerCompatibilityAttributes());
  const bool useLayers = !mediator.layers.empty() && !mediator.layersAreSuppressed;
  const Ref<BQMutableArrayRef> requests = MakeArray({useLayers ? LayerCompatibilityAttributes() : nullptr});
  for (const DictionaryEntry& request : EntriesOf(mediator.requestedAttributes)) Append(requests, request.value);

  Ref<BQDictionaryRef> resolved = ResolveAttributes(requests, mediator.Allocator());
  // A null result means that the requests contradict each other, for example when two of them name
  // different single formats.
  if (!resolved) return Compromise(mediator, useLayers);
  if (!useLayers) return resolved;
  // The size and row length still take part in the resolving above and are dropped only from the
  // result. A request for 1920 by 1080 can thus cause a compromise, yet the answer for layers
  // fixes no size.
  return Without(resolved, {kWXPixelBufferWidthKey, kWXPixelBufferHeightKey, kWXPixelBufferExactBytesPerRowKey});
}

template <class Change>
KXStatus ChangeAndNotify(Mediator* mediator, bool argumentsAreValid, Change&& change) {
  if (!IsValid(mediator) || !argumentsAreValid) return RukSignalErrorAt(KXErrorParameter);
  return Guarded([&] {
    change();
    // Comes after the change, so that an observer reading the property sees the new state. If the
    // change throws, nothing is posted; if posting fails, its status is returned but the change
    // stays.
    return ZDNotificationCenterPostNotification(
        ZDNotificationCenterGetDefaultLocalCenter(),
        kKXPixelBufferAttributesMediatorNotification_MediatedPixelBufferAttributesChanged, mediator, nullptr);
  });
}

}  // namespace

BQTypeID KXPixelBufferAttributesMediatorGetTypeID() { return Mediator::TypeID(); }

KXStatus KXPixelBufferAttributesMediatorCreate(BQAllocatorRef allocator, Mediator** mediatorOut) {
  return CreateInto(mediatorOut, [&](Ref<Mediator*>& mediator) {
    mediator = Make<Mediator>(allocator);
    return ZDNotificationCenterRegisterForBarrierSupport(ZDNotificationCenterGetDefaultLocalCenter(), mediator);
  });
}

KXStatus KXPixelBufferAttributesMediatorCopyProperty(Mediator* mediator, BQStringRef key, BQAllocatorRef,
                                                     BQTypeRef* valueOut) {
  return CreateInto(valueOut, [&](Ref<BQTypeRef>& value) {
    if (!IsValid(mediator) || !IsValid(key)) return RukSignalErrorAt(KXErrorParameter);
    if (BQEqual(key, kKXPixelBufferAttributesMediatorProperty_LayersAreSuppressed)) {
      value = Retain(BooleanOf(mediator->layersAreSuppressed));
    } else if (BQEqual(key, kKXPixelBufferAttributesMediatorProperty_MediatedPixelBufferAttributes)) {
      value = PixelBufferAttributesMediator_ComputeMediatedAttributes(*mediator);
    }
    // An unknown key leaves the value null, which is how it is reported as unsupported.
    return value ? KXSuccess : KXErrorPropertyNotSupported;
  });
}

KXStatus KXPixelBufferAttributesMediatorSetProperty(Mediator* mediator, BQStringRef key, BQTypeRef value) {
  if (!IsValid(mediator) || !IsValid(key)) return RukSignalErrorAt(KXErrorParameter);
  // The key is tested before the value, so an unknown key gives this error whatever the value is.
  if (!BQEqual(key, kKXPixelBufferAttributesMediatorProperty_LayersAreSuppressed)) return KXErrorPropertyNotSupported;
  if (!ToBoolean(value)) return RukSignalErrorAt(KXErrorParameter);
  mediator->layersAreSuppressed = IsTrue(value);
  return KXSuccess;
}

KXStatus KXPixelBufferAttributesMediatorSetRequestedPixelBufferAttributesForKey(Mediator* mediator,
                                                                                BQDictionaryRef attributes,
                                                                                BQTypeRef stakeholderKey) {
  // A second request under the same key replaces the first, so each stakeholder counts once.
  return ChangeAndNotify(mediator, IsValid(attributes) && stakeholderKey,
                         [&] { Set(mediator->requestedAttributes, stakeholderKey, attributes); });
}

KXStatus KXPixelBufferAttributesMediatorRemoveRequestedPixelBufferAttributesForKey(Mediator* mediator,
                                                                                   BQTypeRef stakeholderKey) {
  return ChangeAndNotify(mediator, stakeholderKey,
                         [&] { BQDictionaryRemoveValue(mediator->requestedAttributes, stakeholderKey); });
}

KXStatus KXPixelBufferAttributesMediatorAddLayer(Mediator* mediator, BQTypeRef layer) {
  return ChangeAndNotify(mediator, layer, [&] { mediator->layers.push_back(Retain(layer)); });
}

KXStatus KXPixelBufferAttributesMediatorRemoveLayer(Mediator* mediator, BQTypeRef layer) {
  return ChangeAndNotify(mediator, layer, [&] {
    // Finds the first equal layer only. Erasing needs the check against end(), and the
    // notification is posted even when nothing was found.
    const auto found = std::ranges::find_if(mediator->layers, [&](BQTypeRef other) { return BQEqual(other, layer); });
    if (found != mediator->layers.end()) mediator->layers.erase(found);
  });
}

KXStatus KXPixelBufferAttributesMediatorNotificationBarrier(Mediator* mediator) {
  return ZDNotificationCenterBarrier(ZDNotificationCenterGetDefaultLocalCenter(), mediator);
}
