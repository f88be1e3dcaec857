// Making and reading Brasq values in C++. Whatever allocates throws std::bad_alloc, so it belongs inside Guarded.
// Whatever reads takes null and objects of the wrong class as "nothing there".

#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/brasq/string.h"
#include "platform/cxx/barrier.h"
#include "platform/cxx/cast.h"
#include "platform/cxx/ref.h"

namespace kestrix {

constexpr uint32_t FourCC(const char (&code)[5]) { return KX_FOURCC(code[0], code[1], code[2], code[3]); }

// The four characters, or the digits of a code up to 40.
std::string FourCCText(uint32_t code);

// ---- Numbers, booleans, strings and data ----

// uint32_t stands for a four-character code or a mask and travels as the int32_t with the same bits.
template <class T>
concept Number = std::floating_point<T> || std::signed_integral<T> || std::same_as<T, uint32_t>;

template <Number T>
inline constexpr BQNumberType kNumberType = std::same_as<T, float>    ? kBQNumberFloat32
                                            : std::same_as<T, double> ? kBQNumberFloat64
                                            : sizeof(T) == 1          ? kBQNumberInt8
                                            : sizeof(T) == 2          ? kBQNumberInt16
                                            : sizeof(T) == 4          ? kBQNumberInt32
                                                                      : kBQNumberInt64;

// Takes over what a Create function returned, unless that is null.
template <class T>
Ref<T*> AdoptOrThrow(T* object) {
  if (!object) throw std::bad_alloc();
  return Adopt(object);
}

template <Number T>
Ref<BQNumberRef> MakeNumber(T value, BQAllocatorRef allocator = nullptr) {
  return AdoptOrThrow(BQNumberCreate(allocator, kNumberType<T>, &value));
}

inline Ref<BQNumberRef> MakeGeometryNumber(float value) {
  return AdoptOrThrow(BQNumberCreate(nullptr, kBQNumberGeometryFloat, &value));
}

template <Number T>
std::optional<T> ToNumber(BQTypeRef value) {
  const BQNumberRef number = Cast<BQNumberRef>(value);
  if (!number) return std::nullopt;
  T result{};
  BQNumberGetValue(number, kNumberType<T>, &result);
  return result;
}

inline BQBooleanRef BooleanOf(bool value) { return value ? kBQBooleanTrue : kBQBooleanFalse; }
inline bool IsTrue(BQTypeRef value) { return value == kBQBooleanTrue; }

inline std::optional<bool> ToBoolean(BQTypeRef value) {
  if (!Cast<BQBooleanRef>(value)) return std::nullopt;
  return IsTrue(value);
}

// Equality of two values that may be null.
inline bool RukBQEqual(BQTypeRef a, BQTypeRef b) { return BQEqual(a, b); }
bool IsOneOf(BQTypeRef value, std::initializer_list<BQTypeRef> choices);

Ref<BQStringRef> MakeString(std::string_view text, BQAllocatorRef allocator = nullptr);
std::string_view TextOf(BQTypeRef string);
bool EqualIgnoringCase(BQTypeRef a, BQTypeRef b);

Ref<BQDataRef> MakeData(std::span<const uint8_t> bytes, BQAllocatorRef allocator = nullptr);
std::span<const uint8_t> BytesOf(BQTypeRef data);

// An argument that may be given as an object, a bool or a number.
class Boxed {
 public:
  Boxed(std::nullptr_t) {}
  template <class T>
  requires(!std::is_arithmetic_v<T>) Boxed(T* object) : object_(Retain(object)) {}
  template <class P>
  Boxed(Ref<P> object) : object_(std::move(object)) {}
  template <std::same_as<bool> T>
  Boxed(T value) : Boxed(BooleanOf(value)) {}
  template <Number T>
  Boxed(T value) : Boxed(MakeNumber(value)) {}

  BQTypeRef Get() const { return object_; }

 private:
  Ref<BQTypeRef> object_;
};

// Hands a value to the caller of a CopyProperty function.
inline BQStatus HandOut(const Boxed& value, BQTypeRef* valueOut) {
  *valueOut = BQRetain(value.Get());
  return BQSuccess;
}

// ---- Arrays ----

Ref<BQMutableArrayRef> MakeArray(std::initializer_list<Boxed> items = {});
void Append(BQMutableArrayRef array, const Boxed& item);
std::span<const Ref<BQTypeRef>> ItemsOf(BQTypeRef array);

// The choices of a value that is one object or an array of them. The span may point at the argument.
inline std::span<const Ref<BQTypeRef>> ChoicesOf(const Ref<BQTypeRef>& value) {
  return !value || Cast<BQArrayRef>(value) ? ItemsOf(value) : std::span(&value, 1);
}
bool Contains(BQTypeRef oneOrMany, BQTypeRef choice);
BQTypeRef FirstChoice(BQTypeRef oneOrMany);

// ---- Dictionaries. A null value means that there is no entry. ----

struct DictionaryEntry {
  Ref<BQTypeRef> key;
  Ref<BQTypeRef> value;
};

struct KeyAndValue {
  BQTypeRef key;
  Boxed value;
};

Ref<BQMutableDictionaryRef> MakeDictionary(std::initializer_list<KeyAndValue> entries = {},
                                           BQAllocatorRef allocator = nullptr);
// A copy of null is empty.
Ref<BQMutableDictionaryRef> MutableCopy(BQDictionaryRef dictionary, BQAllocatorRef allocator = nullptr);
// The entries of both, either of which may be null; for a key that both have, the first wins.
Ref<BQMutableDictionaryRef> RukBQCreateCombinedDictionary(BQDictionaryRef first, BQDictionaryRef second);
BQDictionaryRef EmptyDictionary();

void Set(BQMutableDictionaryRef dictionary, BQTypeRef key, const Boxed& value);
void AddIfAbsent(BQMutableDictionaryRef dictionary, BQTypeRef key, const Boxed& value);
std::span<const DictionaryEntry> EntriesOf(BQTypeRef dictionary);

inline BQTypeRef Get(BQTypeRef dictionary, BQTypeRef key) {
  return BQDictionaryGetValue(static_cast<BQDictionaryRef>(dictionary), key);
}

template <class P>
P GetAs(BQTypeRef dictionary, BQTypeRef key) {
  return Cast<P>(Get(dictionary, key));
}

template <Number T>
std::optional<T> GetNumber(BQTypeRef dictionary, BQTypeRef key) {
  return ToNumber<T>(Get(dictionary, key));
}

}  // namespace kestrix
