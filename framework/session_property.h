// The properties that a session answers itself, as a table.

#pragma once

#include "framework/call_gate.h"
#include "platform/cxx/properties.h"

namespace kestrix {

template <class Session>
struct SessionProperty {
  const BQStringRef& key;
  KXStatus (*copy)(Session& session, BQStringRef key, BQAllocatorRef allocator, Ref<BQTypeRef>& value);
  KXStatus (*set)(Session& session, BQStringRef key, BQTypeRef value) = nullptr;  // Null when read-only.
};

// The last step of a copy function.
inline KXStatus Answer(Ref<BQTypeRef>& value, const Boxed& answer) { return HandOut(answer, value.Out()); }

// The five property functions of a session class, given its table and the member that holds its codec. A key goes to
// the table, or else to the codec if that lists it.
template <class Session, const auto& Table, auto Codec>
struct SessionProperties {
  static const SessionProperty<Session>* Find(BQStringRef key) {
    for (const SessionProperty<Session>& property : Table) {
      if (BQEqual(property.key, key)) return &property;
    }
    return nullptr;
  }

  // The session gives no type, access or range for its keys.
  static BQDictionaryRef Dictionary() {
    static const BQDictionaryRef dictionary = [] {
      Ref<BQMutableDictionaryRef> keys = MakeDictionary();
      for (const SessionProperty<Session>& property : Table) Set(keys, property.key, EmptyDictionary());
      return keys.Detach();
    }();
    return dictionary;
  }

  static KXStatus CopySupportedPropertyDictionary(Session* session, BQDictionaryRef* dictionaryOut) {
    return CopyThroughGate(session, dictionaryOut, [&](Ref<BQDictionaryRef>& supported) {
      return (session->*Codec).CombineSupportedProperties(Dictionary(), supported);
    });
  }

  static KXStatus SetProperty(Session* session, BQStringRef key, BQTypeRef value) {
    return CallThroughGate(session, [&] {
      if (!IsValid(key)) return KXErrorParameter;
      if (const auto* property = Find(key)) {
        return property->set ? property->set(*session, key, value) : KXErrorPropertyReadOnly;
      }
      return (session->*Codec).Supports(key) ? (session->*Codec).SetProperty(key, value) : KXErrorPropertyNotSupported;
    });
  }

  static KXStatus CopyProperty(Session* session, BQStringRef key, BQAllocatorRef allocator, BQTypeRef* valueOut) {
    return CopyThroughGate(session, valueOut, [&](Ref<BQTypeRef>& value) {
      if (!IsValid(key)) return KXErrorParameter;
      if (const auto* property = Find(key)) return property->copy(*session, key, allocator, value);
      if (!(session->*Codec).Supports(key)) return KXErrorPropertyNotSupported;
      return (session->*Codec).CopyProperty(key, allocator, value);
    });
  }

  static KXStatus SetProperties(Session* session, BQDictionaryRef properties) {
    return CallThroughGate(session, [&] {
      const auto setOne = [&](BQStringRef key, BQTypeRef value) { return SetProperty(session, key, value); };
      return (session->*Codec).SetProperties(properties, Dictionary(), setOne);
    });
  }

  static KXStatus CopySerializableProperties(Session* session, BQAllocatorRef allocator,
                                             BQDictionaryRef* dictionaryOut) {
    return CopyThroughGate(session, dictionaryOut, [&](Ref<BQDictionaryRef>& properties) {
      return (session->*Codec).CopySerializableProperties(allocator, properties);
    });
  }
};

}  // namespace kestrix
