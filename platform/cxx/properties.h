// What sessions and codecs share in answering property calls.

#pragma once

#include <kestrix/session.h>

#include <initializer_list>

#include "platform/cxx/values.h"

namespace kestrix {

// One row of a supported-property table. What is left null is left out of the description.
struct PropertyDescription {
  BQStringRef key;
  BQStringRef type = nullptr;    // kKXPropertyType_*
  BQStringRef access = nullptr;  // kKXPropertyReadWriteStatus_*
  Boxed supportedValues = nullptr;
  Boxed minimum = nullptr;
  Boxed maximum = nullptr;
};

// A supported-property dictionary that lives as long as the process; keep it in a function's static variable, which is
// tried again when this throws std::bad_alloc.
BQDictionaryRef MakePropertyTable(std::initializer_list<PropertyDescription> properties);

// Calls set(key, value) for every entry, also after a failure, and gives the first failure.
template <class Setter>
KXStatus SetEachProperty(BQDictionaryRef properties, Setter&& set) {
  KXStatus first = KXSuccess;
  for (const DictionaryEntry& entry : EntriesOf(properties)) {
    const BQStringRef key = Cast<BQStringRef>(entry.key);
    const KXStatus status = key ? set(key, entry.value.Get()) : KXErrorPropertyNotSupported;
    if (first == KXSuccess) first = status;
  }
  return first;
}

template <auto Function>
struct UntypedSessionFunction;

template <class Session, class... Arguments, KXStatus (*Function)(Session*, Arguments...)>
struct UntypedSessionFunction<Function> {
  static KXStatus Call(KXSessionRef session, Arguments... arguments) {
    return Function(static_cast<Session*>(const_cast<void*>(session)), arguments...);
  }
};

// The record for a session class's five exported property functions, in the record's order. Registering it again does
// no harm, so the class's Create function does that each time and passes on a failure.
template <auto... Functions>
inline constexpr KXSessionCallbacks kSessionCallbacks{0, UntypedSessionFunction<Functions>::Call...};

}  // namespace kestrix
