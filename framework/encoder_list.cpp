/*
 * Lists the registered video encoders and finds one by its ID, to create it or to ask for its
 * properties. Registry items are read through EncoderEntry, a short-lived view that picks out the
 * needed strings. The list is filtered, sorted and turned into dictionaries, while the two
 * functions that take an ID go through FindEncoder and get the codec type from the item it
 * returns.
 */
#include "framework/encoder_list.h"

#include <algorithm>
#include <vector>

#include "framework/video_plugin.h"

namespace kestrix {
namespace {

struct EncoderEntry {
  // The strings are borrowed from the item, so an entry must not outlive it; FindEncoder therefore
  // returns the item and not the entry. Strings that are missing are null and have to be checked
  // before use.
  explicit EncoderEntry(const RukRegistryItem& item)
      : type(GetAs<BQStringRef>(item.RukRegistryItemCopyMatchingInfo(), kCodecTypeKey)),
        encoderID(GetAs<BQStringRef>(item.description, kZDClassImplementationID)),
        codecName(GetAs<BQStringRef>(item.description, kCodecNameKey)),
        encoderName(GetAs<BQStringRef>(item.description, kEncoderNameKey)),
        hidden(IsTrue(Get(item.RukRegistryItemCopyMatchingInfo(), kHideKey))) {}

  uint32_t CodecType() const {
    // At most four characters are copied into a zeroed array of five, so a terminator remains. A
    // shorter type such as "abc" leaves the fourth byte zero.
    char code[5] = {};
    TextOf(type).copy(code, 4);
    return FourCC(code);
  }

  BQStringRef type;
  BQStringRef encoderID;
  BQStringRef codecName;
  BQStringRef encoderName;
  bool hidden;
};

std::optional<RukRegistryItem> FindEncoder(BQStringRef encoderID, bool revealHidden) {
  for (const RukRegistryItem& item : InitializedRegistry(CodecKind::kEncoder).RukRegistryCopyItemList()) {
    const EncoderEntry entry(item);
    // An item without a type is passed over because callers go on to compute its codec type. The
    // first match in registry order wins.
    if (entry.type && BQEqual(entry.encoderID, encoderID) && (revealHidden || !entry.hidden)) return item;
  }
  return std::nullopt;
}

}  // namespace

Ref<BQArrayRef> MakeEncoderList(std::span<const RukRegistryItem> items, bool revealHidden) {
  std::vector<EncoderEntry> entries(items.begin(), items.end());
  // Hidden encoders are removed before the counting below, so they do not influence the display
  // names of visible ones.
  std::erase_if(entries, [&](const EncoderEntry& entry) { return entry.hidden && !revealHidden; });
  std::ranges::sort(entries, {}, [](const EncoderEntry& entry) {
    return std::pair(TextOf(entry.codecName), TextOf(entry.encoderName));
  });

  const Ref<BQMutableArrayRef> list = MakeArray();
  for (const EncoderEntry& entry : entries) {
    // An entry lacking any of these strings is not listed, since the dictionary needs them all.
    if (!entry.type || !entry.encoderID || !entry.codecName || !entry.encoderName) continue;
    // Counts the other entries with the same type; the subtraction takes out the entry itself.
    // With two encoders for one type each has 1 rival and is shown by its encoder name, while a
    // lone encoder has 0 and is shown by its codec name.
    const auto rivals =
        std::ranges::count_if(entries, [&](auto& other) { return BQEqual(other.type, entry.type); }) - 1;
    Append(list, MakeDictionary({{"CodecType"_bq, entry.CodecType()},
                                 {kEncoderIDKey, entry.encoderID},
                                 {"CodecName"_bq, entry.codecName},
                                 {"EncoderName"_bq, entry.encoderName},
                                 {"DisplayName"_bq, rivals > 0 ? entry.encoderName : entry.codecName}}));
  }
  return list;
}

}  // namespace kestrix

using namespace kestrix;

KXStatus KXCopyVideoEncoderList(BQDictionaryRef options, BQArrayRef* listOut) {
  return CreateInto(listOut, [&](Ref<BQArrayRef>& list) {
    if (!IsValidOrNull(options)) return RukSignalErrorAt(KXErrorParameter);
    list = MakeEncoderList(InitializedRegistry(CodecKind::kEncoder).RukRegistryCopyItemList(),
                           IsTrue(Get(options, "RevealHiddenEncoders"_bq)));
    return KXSuccess;
  });
}

KXStatus KXCreateVideoEncoderInstanceFromEncoderID(BQStringRef encoderID, BQAllocatorRef allocator,
                                                   KXVideoEncoderRef* encoderOut) {
  // Receives the encoder when the caller passes no place for it and releases it on return. Such a
  // call still tells by its status whether the encoder can be created.
  Ref<KXVideoEncoderRef> unwanted;
  return CreateInto(encoderOut ? encoderOut : unwanted.Out(), [&](Ref<KXVideoEncoderRef>& encoder) {
    if (!IsValid(encoderID)) return RukSignalErrorAt(KXErrorParameter);
    // Hidden encoders are not revealed here, so their IDs get the same error as unknown ones.
    const std::optional<RukRegistryItem> item = FindEncoder(encoderID, false);
    if (!item) return RukSignalErrorAt(KXErrorCouldNotFindVideoEncoder);
    // The codec type alone could fit several encoders, so the ID goes into the specification to
    // single out this one.
    return KXSelectAndCreateVideoEncoderInstance(EncoderEntry(*item).CodecType(), allocator,
                                                 MakeDictionary({{kEncoderIDKey, encoderID}}), encoder.Out());
  });
}

KXStatus KXCopySupportedPropertyForVideoEncoderID(BQStringRef encoderID, BQDictionaryRef* dictionaryOut) {
  return CreateInto(dictionaryOut, [&](Ref<BQDictionaryRef>& supported) {
    if (!IsValid(encoderID)) return RukSignalErrorAt(KXErrorParameter);
    // Unlike the creation by ID above, this query also accepts hidden encoders.
    const std::optional<RukRegistryItem> item = FindEncoder(encoderID, true);
    if (!item) return RukSignalErrorAt(KXErrorCouldNotFindVideoEncoder);

    Ref<ZDBaseObjectRef> codec;
    // The properties come from the encoder itself, so an instance is created just for the
    // question, without starting a session.
    KX_RETURN_IF_FAILED(CreateCodec(*item, {CodecKind::kEncoder, EncoderEntry(*item).CodecType()}, codec));
    VideoEncoder encoder;
    encoder.Attach(std::move(codec));
    // The status is kept in a variable so that the encoder is invalidated after a failed query
    // too.
    const KXStatus status =
        encoder.Call(&KXVideoEncoderClassRecord::KXVideoEncoder_CopySupportedPropertyDictionary, supported.Out());
    encoder.Invalidate();
    return status;
  });
}
