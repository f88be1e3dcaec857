// Attachments, and the colour spaces made from them.

#include "platform/wexa/buffer.h"

#include "platform/cxx/values.h"

using namespace kestrix;

struct LNColorSpace : Instance<LNColorSpace> {
  static constexpr char kClassName[] = "LNColorSpace";

  explicit LNColorSpace(Ref<BQDictionaryRef> attachments) : definition(std::move(attachments)) {}

  bool Equals(const LNColorSpace& other) const { return BQEqual(definition, other.definition); }
  std::string Description() const { return "<LNColorSpace " + RukBQCopyCompactDescription(definition) + ">"; }

  Ref<BQDictionaryRef> definition;
};

namespace {

constexpr WXAttachmentMode kModes[] = {kWXAttachmentMode_Private, kWXAttachmentMode_Propagate};

void SetLocked(WXBuffer& buffer, BQTypeRef key, BQTypeRef value, WXAttachmentMode mode) {
  if (!buffer.attachments[mode]) buffer.attachments[mode] = MakeDictionary();
  Set(buffer.attachments[mode], key, value);
  BQDictionaryRemoveValue(buffer.attachments[1 - mode], key);
}

}  // namespace

BQTypeRef WXBufferGetAttachment(WXBufferRef buffer, BQStringRef key, WXAttachmentMode* modeOut) {
  if (!IsBuffer(buffer)) return nullptr;
  const std::lock_guard lock(buffer->attachmentsMutex);
  for (const WXAttachmentMode mode : kModes) {
    if (const BQTypeRef value = Get(buffer->attachments[mode], key)) {
      if (modeOut) *modeOut = mode;
      return value;
    }
  }
  return nullptr;
}

BQDictionaryRef WXBufferGetAttachments(WXBufferRef buffer, WXAttachmentMode mode) {
  if (!IsBuffer(buffer) || mode >= std::size(kModes)) return nullptr;
  const std::lock_guard lock(buffer->attachmentsMutex);
  return BQDictionaryGetCount(buffer->attachments[mode]) > 0 ? buffer->attachments[mode].Get() : nullptr;
}

BQStatus WXBufferSetAttachment(WXBufferRef buffer, BQStringRef key, BQTypeRef value, WXAttachmentMode mode) {
  if (!IsBuffer(buffer) || !IsValid(key) || !value || mode >= std::size(kModes)) return BQErrorParameter;
  return Guarded([&] {
    const std::lock_guard lock(buffer->attachmentsMutex);
    SetLocked(*buffer, key, value, mode);
    return BQSuccess;
  });
}

void WXBufferRemoveAttachment(WXBufferRef buffer, BQStringRef key) {
  if (!IsBuffer(buffer)) return;
  const std::lock_guard lock(buffer->attachmentsMutex);
  for (const WXAttachmentMode mode : kModes) BQDictionaryRemoveValue(buffer->attachments[mode], key);
}

BQStatus WXBufferPropagateAttachments(WXBufferRef source, WXBufferRef destination) {
  if (!IsBuffer(source) || !IsBuffer(destination)) return BQErrorParameter;
  if (source == destination) return BQSuccess;
  return Guarded([&] {
    const std::scoped_lock lock(source->attachmentsMutex, destination->attachmentsMutex);
    for (const DictionaryEntry& entry : EntriesOf(source->attachments[kWXAttachmentMode_Propagate])) {
      SetLocked(*destination, entry.key, entry.value, kWXAttachmentMode_Propagate);
    }
    return BQSuccess;
  });
}

LNColorSpaceRef WXImageBufferCreateColorSpaceFromAttachments(BQDictionaryRef attachments) {
  return GuardedCreate([&]() -> Ref<LNColorSpaceRef> {
    const auto entry = [&](BQStringRef key) { return KeyAndValue{key, Get(attachments, key)}; };
    if (Get(attachments, kWXImageBufferICCProfileKey)) {
      return Make<LNColorSpace>(nullptr, MakeDictionary({entry(kWXImageBufferICCProfileKey)}));
    }
    if (!Get(attachments, kWXImageBufferColorPrimariesKey) || !Get(attachments, kWXImageBufferTransferFunctionKey)) {
      return nullptr;
    }
    return Make<LNColorSpace>(
        nullptr, MakeDictionary({entry(kWXImageBufferColorPrimariesKey), entry(kWXImageBufferTransferFunctionKey),
                                 entry(kWXImageBufferGammaLevelKey)}));
  });
}
