#include "framework/registry.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "codecs/built_in_codecs.h"
#include "platform/brasq/preferences.h"
#include "platform/cxx/never_destroyed.h"
#include "platform/zendra/base_object.h"

namespace kestrix {
namespace {

constexpr BQStringRef kRatingKey = "KXRating"_bq;
constexpr BQStringRef kAllowSandboxedDecodeKey = "KXAllowSandboxedDecode"_bq;
constexpr BQStringRef kIsHardwareAcceleratedKey = "KXIsHardwareAccelerated"_bq;
constexpr BQStringRef kRequiredEntriesKey = "KXRequiredSpecificationEntries"_bq;

struct KindTraits {
  const char* noun;
  BQStringRef itemClass;
  const char* hardwarePreference;
  const BQStringRef& enableHardwareKey;
  const BQStringRef& requireHardwareKey;
  KXStatus notFound;
  ZDClassID (*abstractClass)();
  std::span<const BuiltInCodec> (*builtIns)();
};

constexpr KindTraits kTraits[] = {
    {"Decoder", "com.tarvisk.kestrix.videodecoder"_bq, "hardwareVideoDecoder",
     kKXVideoDecoderSpecification_EnableHardwareAcceleratedVideoDecoder,
     kKXVideoDecoderSpecification_RequireHardwareAcceleratedVideoDecoder, KXErrorCouldNotFindVideoDecoder,
     KXVideoDecoderGetClassID, BuiltInDecoders},
    {"Encoder", "com.tarvisk.kestrix.videoencoder"_bq, "hardwareVideoEncoder",
     kKXVideoEncoderSpecification_EnableHardwareAcceleratedVideoEncoder,
     kKXVideoEncoderSpecification_RequireHardwareAcceleratedVideoEncoder, KXErrorCouldNotFindVideoEncoder,
     KXVideoEncoderGetClassID, BuiltInEncoders},
};

const KindTraits& TraitsOf(CodecKind kind) { return kTraits[static_cast<int>(kind)]; }

// Registrations wait while the built-ins go in, so that they stay together.
struct CodecRegistry {
  RukRegistry items;
  std::mutex builtInsMutex;
  size_t builtInsAdded = 0;  // a failed allocation leaves the rest to the next call
};

CodecRegistry& RegistryOf(CodecKind kind) {
  return NeverDestroyed<std::array<CodecRegistry, 2>>()[static_cast<int>(kind)];
}

// Always four bytes, also when some are zero, as for the raw encoder's 24 and 32.
Ref<BQStringRef> CodecTypeString(uint32_t codecType) {
  const char bytes[] = {static_cast<char>(codecType >> 24), static_cast<char>(codecType >> 16),
                        static_cast<char>(codecType >> 8), static_cast<char>(codecType)};
  return MakeString({bytes, sizeof bytes});
}

// ---- Registration ----

struct ItemNames {
  Ref<BQStringRef> name;
  Ref<BQStringRef> codecName;
  Ref<BQStringRef> encoderID;
};

RukRegistryItem MakeItem(CodecKind kind, const ItemNames& names, BQDictionaryRef matchingInfo,
                         KXCreateInstanceFunction createInstance) {
  const Ref<BQMutableDictionaryRef> description = MakeDictionary({{kZDClassID, TraitsOf(kind).itemClass},
                                                                  {kZDClassImplementationName, names.name},
                                                                  {kZDClassImplementationVersion, 1},
                                                                  {kZDMatchingInfo, matchingInfo}});
  if (kind == CodecKind::kEncoder) {
    Set(description, kZDClassImplementationID, names.encoderID);
    Set(description, kCodecNameKey, names.codecName);
    Set(description, kEncoderNameKey, names.name);
  }
  return {description, createInstance};
}

RukRegistryItem MakeBuiltInItem(CodecKind kind, const BuiltInCodec& codec) {
  const Ref<BQMutableDictionaryRef> info =
      MakeDictionary({{kCodecTypeKey, CodecTypeString(codec.codecType)}, {kRatingKey, codec.rating}});
  if (codec.flags & kBuiltInForbidsSandbox) Set(info, kAllowSandboxedDecodeKey, false);
  if (codec.flags & kBuiltInIsHardware) Set(info, kIsHardwareAcceleratedKey, true);
  if (codec.flags & kBuiltInIsHidden) Set(info, kHideKey, true);
  if (codec.requiredKey) Set(info, kRequiredEntriesKey, MakeDictionary({{*codec.requiredKey, true}}));

  const auto string = [](const char* text) { return text ? MakeString(text) : nullptr; };
  return MakeItem(kind, {string(codec.name), string(codec.codecName), string(codec.encoderID)}, info,
                  codec.createInstance);
}

KXStatus Register(CodecKind kind, uint32_t codecType, BQDictionaryRef info, KXCreateInstanceFunction createInstance) {
  if (!createInstance || !IsValidOrNull(info)) return RukSignalErrorAt(KXErrorParameter);
  return Guarded([&] {
    const Ref<BQStringRef> type = CodecTypeString(codecType);
    const Ref<BQMutableDictionaryRef> matchingInfo = MutableCopy(info);
    AddIfAbsent(matchingInfo, kCodecTypeKey, type);
    AddIfAbsent(matchingInfo, kRatingKey, 0);
    if (kind == CodecKind::kDecoder) AddIfAbsent(matchingInfo, kAllowSandboxedDecodeKey, false);

    const std::string name =
        Format("Dynamically Registered %s Video %s", FourCCText(codecType).c_str(), TraitsOf(kind).noun);
    const RukRegistryItem item = MakeItem(kind, {MakeString(name), type}, matchingInfo, createInstance);
    CodecRegistry& registry = RegistryOf(kind);
    const std::lock_guard lock(registry.builtInsMutex);
    registry.items.RukRegistryAddItem(item);
    return KXSuccess;
  });
}

// ---- Selection ----

Ref<BQDictionaryRef> ApplyPreferenceOverride(CodecKind kind, BQDictionaryRef specification) {
  const KindTraits& traits = TraitsOf(kind);
  const Ref<BQMutableDictionaryRef> result = MutableCopy(specification);
  const std::string_view preference = BQPreferencesGetAppValue(traits.hardwarePreference);
  const bool force = preference == "force";
  if (force || (specification && preference == "disable")) {
    Set(result, traits.enableHardwareKey, force ? kBQBooleanTrue : nullptr);
    if (kind == CodecKind::kEncoder) {
      std::fprintf(stderr, "KXVideoEncoderSelection: %s hardware video encoder due to a preference setting.\n",
                   force ? "Force-enabling" : "Disabling");
    }
  }
  if (IsTrue(Get(specification, traits.requireHardwareKey)) && !Get(specification, traits.enableHardwareKey)) {
    Set(result, traits.enableHardwareKey, true);
  }
  return result;
}

bool Matches(const RukRegistryItem& item, CodecKind kind, BQStringRef codecType, BQDictionaryRef specification) {
  const Ref<BQDictionaryRef> info = item.RukRegistryItemCopyMatchingInfo();
  const BQTypeRef types = Get(info, kCodecTypeKey);
  if (kind == CodecKind::kDecoder ? !Contains(types, codecType) : !BQEqual(types, codecType)) return false;

  if (const BQTypeRef encoderID = Get(specification, kEncoderIDKey); encoderID && kind == CodecKind::kEncoder) {
    return BQEqual(Get(item.description, kZDClassImplementationID), encoderID);
  }
  if (IsTrue(Get(specification, TraitsOf(kind).requireHardwareKey)) && !IsTrue(Get(info, kIsHardwareAcceleratedKey))) {
    return false;
  }
  return std::ranges::all_of(EntriesOf(Get(info, kRequiredEntriesKey)), [&](const DictionaryEntry& required) {
    return BQEqual(Get(specification, required.key), required.value);
  });
}

// Highest rating first, unrated codecs last, and equals in the order of their registration.
std::vector<RukRegistryItem> Candidates(const CodecRequest& request) {
  const Ref<BQDictionaryRef> specification = ApplyPreferenceOverride(request.kind, request.specification);
  const Ref<BQStringRef> codecType = CodecTypeString(request.codecType);
  std::vector<RukRegistryItem> candidates =
      InitializedRegistry(request.kind).RukRegistryCopyFilteredItemList([&](auto& item) {
        return Matches(item, request.kind, codecType, specification);
      });
  // The projection runs at every comparison, so it borrows the info, which the item's description holds.
  std::ranges::stable_sort(candidates, std::greater(), [](const RukRegistryItem& item) {
    return GetNumber<int32_t>(GetAs<BQDictionaryRef>(item.description, kZDMatchingInfo), kRatingKey);
  });
  return candidates;
}

KXStatus SelectAndCreate(const CodecRequest& request, ZDBaseObjectRef* codecOut) {
  if (!IsValidOrNull(request.specification)) return RukSignalErrorAt(KXErrorParameter);
  if (!codecOut)
    return Guarded([&] { return Candidates(request).empty() ? TraitsOf(request.kind).notFound : KXSuccess; });
  return CreateInto(codecOut, [&](Ref<ZDBaseObjectRef>& chosen) {
    return StartBestCodec(request, [&](Ref<ZDBaseObjectRef> codec) {
      chosen = std::move(codec);
      return KXSuccess;
    });
  });
}

}  // namespace

const RukRegistry& InitializedRegistry(CodecKind kind) {
  CodecRegistry& registry = RegistryOf(kind);
  const std::lock_guard lock(registry.builtInsMutex);
  const auto codecs = TraitsOf(kind).builtIns();
  for (; registry.builtInsAdded < std::size(codecs); ++registry.builtInsAdded) {
    registry.items.RukRegistryAddItem(MakeBuiltInItem(kind, codecs[registry.builtInsAdded]));
  }
  return registry.items;
}

KXStatus CreateCodec(const RukRegistryItem& item, const CodecRequest& request, Ref<ZDBaseObjectRef>& codec) {
  KX_RETURN_IF_FAILED(item.factory(request.codecType, request.allocator, codec.Out()));
  const bool usable = codec && Object::From(codec)->IsKindOf(*TraitsOf(request.kind).abstractClass()) &&
                      ZDBaseObjectGetVTable(codec)->derivedClass;
  return usable ? KXSuccess : KXErrorCouldNotCreateInstance;
}

KXStatus StartBestCodec(const CodecRequest& request, const std::function<KXStatus(Ref<ZDBaseObjectRef>)>& start) {
  KXStatus firstRefusal = KXSuccess;
  KXStatus creationFailure = TraitsOf(request.kind).notFound;
  for (const RukRegistryItem& candidate : Candidates(request)) {
    Ref<ZDBaseObjectRef> codec;
    if (const KXStatus status = CreateCodec(candidate, request, codec); status != KXSuccess) {
      creationFailure = status;
      continue;
    }
    const KXStatus status = start(std::move(codec));
    if (status == KXSuccess) return status;
    if (firstRefusal == KXSuccess) firstRefusal = status;
  }
  return RukSignalErrorAt(firstRefusal != KXSuccess ? firstRefusal : creationFailure);
}

}  // namespace kestrix

using namespace kestrix;

KXStatus KXRegisterVideoDecoder(uint32_t codecType, KXCreateInstanceFunction createInstance) {
  return KXRegisterVideoDecoderWithInfo(codecType, nullptr, createInstance);
}

KXStatus KXRegisterVideoDecoderWithInfo(uint32_t codecType, BQDictionaryRef info,
                                        KXCreateInstanceFunction createInstance) {
  return Register(CodecKind::kDecoder, codecType, info, createInstance);
}

KXStatus KXRegisterVideoEncoder(uint32_t codecType, KXCreateInstanceFunction createInstance) {
  return KXRegisterVideoEncoderWithInfo(codecType, nullptr, createInstance);
}

KXStatus KXRegisterVideoEncoderWithInfo(uint32_t codecType, BQDictionaryRef info,
                                        KXCreateInstanceFunction createInstance) {
  return Register(CodecKind::kEncoder, codecType, info, createInstance);
}

KXStatus KXSelectAndCreateVideoDecoderInstance(uint32_t codecType, BQAllocatorRef allocator,
                                               BQDictionaryRef specification, KXVideoDecoderRef* decoderOut) {
  return SelectAndCreate({CodecKind::kDecoder, codecType, specification, allocator}, decoderOut);
}

KXStatus KXSelectAndCreateVideoEncoderInstance(uint32_t codecType, BQAllocatorRef allocator,
                                               BQDictionaryRef specification, KXVideoEncoderRef* encoderOut) {
  return SelectAndCreate({CodecKind::kEncoder, codecType, specification, allocator}, encoderOut);
}
