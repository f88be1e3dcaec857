// Strings, numbers, booleans and data.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/cxx/values.h"

using namespace kestrix;

struct BQNumber : Instance<BQNumber> {
  static constexpr char kClassName[] = "BQNumber";

  BQNumber(BQNumberType numberType, int64_t value) : type(numberType), integer(value), real(value) {}
  BQNumber(BQNumberType numberType, double value) : type(numberType), integer(Truncate(value)), real(value) {}

  bool IsReal() const { return type >= kBQNumberFloat32; }
  bool IsWhole() const { return !IsReal() || (real < kIntegerLimit && real == static_cast<double>(integer)); }

  bool Equals(const BQNumber& other) const {
    if (IsWhole() != other.IsWhole()) return false;
    return IsWhole() ? integer == other.integer : real == other.real;
  }
  std::string Description() const { return IsReal() ? Format("%g", real) : std::to_string(integer); }

  BQNumberType type;
  int64_t integer;
  double real;

 private:
  static constexpr double kIntegerLimit = 0x1p63;

  static int64_t Truncate(double value) {
    if (std::isnan(value)) return 0;
    return value >= kIntegerLimit ? INT64_MAX : static_cast<int64_t>(std::max(value, -kIntegerLimit));
  }
};

struct BQBoolean : Instance<BQBoolean> {
  static constexpr char kClassName[] = "BQBoolean";

  constexpr BQBoolean() = default;
  std::string Description() const { return this == kBQBooleanTrue ? "true" : "false"; }
};

struct BQData : Instance<BQData> {
  static constexpr char kClassName[] = "BQData";

  bool Equals(const BQData& other) const { return std::ranges::equal(bytes, other.bytes); }
  std::string Description() const { return Format("<%lu bytes>", static_cast<unsigned long>(bytes.size())); }

  std::span<const uint8_t> bytes;  // The object's tail.
};

namespace {

constinit BQBoolean trueObject;
constinit BQBoolean falseObject;

// Calls the visitor with a value of the C type that a number type stands for. An unknown type gives an empty result.
template <class Visitor>
auto WithCType(BQNumberType type, Visitor&& visit) -> decltype(visit(0.0)) {
  switch (type) {
    case kBQNumberInt8:
      return visit(int8_t{});
    case kBQNumberInt16:
      return visit(int16_t{});
    case kBQNumberInt32:
      return visit(int32_t{});
    case kBQNumberInt64:
      return visit(int64_t{});
    case kBQNumberFloat32:
    case kBQNumberGeometryFloat:
      return visit(float{});
    case kBQNumberFloat64:
      return visit(double{});
  }
  return {};
}

// True when nothing is lost.
template <class T>
bool Convert(const BQNumber& number, T& result) {
  if constexpr (std::is_integral_v<T>) {
    using Limits = std::numeric_limits<T>;
    result = static_cast<T>(std::clamp<int64_t>(number.integer, Limits::min(), Limits::max()));
    return number.IsWhole() && result == number.integer;
  } else {
    result = static_cast<T>(number.real);
    return number.Equals(BQNumber(kBQNumberFloat64, double{result}));
  }
}

char LowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

namespace kestrix {

std::string FourCCText(uint32_t code) {
  constexpr uint32_t kLargestNumericCode = 40;
  if (code <= kLargestNumericCode) return std::to_string(code);
  return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
          static_cast<char>(code)};
}

Ref<BQStringRef> MakeString(std::string_view text, BQAllocatorRef allocator) {
  const Ref<BQString*> string = MakeWithTail<BQString>(allocator, text.size() + 1);
  char* tail = reinterpret_cast<char*>(string.Get() + 1);
  *std::ranges::copy(text, tail).out = '\0';
  string->text = {tail, text.size()};
  return string;
}

std::string_view TextOf(BQTypeRef value) {
  const BQStringRef string = Cast<BQStringRef>(value);
  return string ? string->text : "";
}

bool EqualIgnoringCase(BQTypeRef a, BQTypeRef b) {
  return Cast<BQStringRef>(a) && Cast<BQStringRef>(b) &&
         std::ranges::equal(TextOf(a), TextOf(b), {}, LowerCase, LowerCase);
}

Ref<BQDataRef> MakeData(std::span<const uint8_t> bytes, BQAllocatorRef allocator) {
  const Ref<BQData*> data = MakeWithTail<BQData>(allocator, bytes.size());
  uint8_t* tail = reinterpret_cast<uint8_t*>(data.Get() + 1);
  std::ranges::copy(bytes, tail);
  data->bytes = {tail, bytes.size()};
  return data;
}

std::span<const uint8_t> BytesOf(BQTypeRef value) {
  const BQDataRef data = Cast<BQDataRef>(value);
  return data ? data->bytes : std::span<const uint8_t>();
}

bool IsOneOf(BQTypeRef value, std::initializer_list<BQTypeRef> choices) {
  return std::ranges::any_of(choices, [&](BQTypeRef choice) { return BQEqual(value, choice); });
}

}  // namespace kestrix

BQTypeID BQStringGetTypeID() { return BQString::TypeID(); }

BQStringRef BQStringCreateWithCString(BQAllocatorRef allocator, const char* text) {
  return text ? GuardedCreate([&] { return MakeString(text, allocator); }) : nullptr;
}

const char* BQStringGetCStringPtr(BQStringRef string) { return IsValid(string) ? string->text.data() : nullptr; }

bool BQStringGetCString(BQStringRef string, char* buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return false;
  const bool fits = IsValid(string) && string->text.size() < bufferSize;
  *std::ranges::copy(fits ? string->text : "", buffer).out = '\0';
  return fits;
}

BQTypeID BQNumberGetTypeID() { return BQNumber::TypeID(); }

BQNumberRef BQNumberCreate(BQAllocatorRef allocator, BQNumberType type, const void* value) {
  if (!value) return nullptr;
  return WithCType(type, [&]<class T>(T given) {
    std::memcpy(&given, value, sizeof given);
    const std::conditional_t<std::is_integral_v<T>, int64_t, double> widened = given;
    return GuardedCreate([&] { return Make<BQNumber>(allocator, type, widened); });
  });
}

BQNumberType BQNumberGetType(BQNumberRef number) { return IsValid(number) ? number->type : BQNumberType{}; }

bool BQNumberGetValue(BQNumberRef number, BQNumberType type, void* valueOut) {
  if (!IsValid(number) || !valueOut) return false;
  return WithCType(type, [&](auto result) {
    const bool exact = Convert(*number, result);
    std::memcpy(valueOut, &result, sizeof result);
    return exact;
  });
}

constinit const BQBooleanRef kBQBooleanTrue = &trueObject;
constinit const BQBooleanRef kBQBooleanFalse = &falseObject;

BQTypeID BQBooleanGetTypeID() { return BQBoolean::TypeID(); }

bool BQBooleanGetValue(BQBooleanRef boolean) { return boolean == kBQBooleanTrue; }

BQTypeID BQDataGetTypeID() { return BQData::TypeID(); }

BQDataRef BQDataCreate(BQAllocatorRef allocator, const void* bytes, size_t length) {
  if (!bytes && length != 0) return nullptr;
  return GuardedCreate([&] { return MakeData({static_cast<const uint8_t*>(bytes), length}, allocator); });
}

BQDataRef BQDataCreateCopy(BQAllocatorRef allocator, BQDataRef data) {
  return IsValid(data) ? BQDataCreate(allocator, data->bytes.data(), data->bytes.size()) : nullptr;
}

size_t BQDataGetLength(BQDataRef data) { return BytesOf(data).size(); }

const uint8_t* BQDataGetBytePtr(BQDataRef data) { return BytesOf(data).data(); }
