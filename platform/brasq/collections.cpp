// Arrays and dictionaries.

#include <algorithm>
#include <vector>

#include "platform/cxx/values.h"

using namespace kestrix;

struct BQArray : Instance<BQArray> {
  static constexpr char kClassName[] = "BQArray";

  // Order counts, so [1, 2] and [2, 1] differ. Arrays of different lengths are unequal without a
  // look at the items, and nested collections are compared by their own Equals through BQEqual.
  bool Equals(const BQArray& other) const { return std::ranges::equal(items, other.items, BQEqual); }

  std::string Description() const {
    std::string text;
    for (const Ref<BQTypeRef>& item : items) text += (text.empty() ? "" : ", ") + RukBQCopyCompactDescription(item);
    return "[" + text + "]";
  }

  // Holds one reference to each item and no nulls, since Append, the one place that adds items,
  // leaves nulls out.
  std::vector<Ref<BQTypeRef>> items;
};

// Dictionaries describe things and have few entries, so a plain list beats a hash table.
struct BQDictionary : Instance<BQDictionary> {
  static constexpr char kClassName[] = "BQDictionary";

  // The count of entries when the key is absent.
  size_t IndexOf(BQTypeRef key) const {
    // Keys are matched with BQEqual, not by address. The first match is enough because Set adds no
    // second entry for a key it finds.
    const auto matches = [&](const DictionaryEntry& entry) { return BQEqual(entry.key, key); };
    return std::ranges::find_if(entries, matches) - entries.begin();
  }

  BQTypeRef ValueOf(BQTypeRef key) const {
    const size_t index = IndexOf(key);
    // Null can only mean an absent key, as Set stores no null values. The result is not retained
    // and lasts only as long as something holds the value.
    return index < entries.size() ? entries[index].value.Get() : nullptr;
  }

  bool Equals(const BQDictionary& other) const {
    // Looking in one direction is enough, because the counts are equal and keys do not repeat. For
    // {a: 1} and {b: 1} the counts agree, but ValueOf(a) is null in the other, and 1 does not
    // equal null. The order of entries plays no part.
    const auto inOther = [&](const DictionaryEntry& entry) { return BQEqual(entry.value, other.ValueOf(entry.key)); };
    return entries.size() == other.entries.size() && std::ranges::all_of(entries, inOther);
  }

  std::string Description() const {
    std::string text;
    for (const DictionaryEntry& entry : entries) {
      if (!text.empty()) text += ", ";
      text += RukBQCopyCompactDescription(entry.key) + ": " + RukBQCopyCompactDescription(entry.value);
    }
    return "{" + text + "}";
  }

  // Kept in the order in which keys were first added; replacing a value leaves its entry in place.
  std::vector<DictionaryEntry> entries;
};

namespace kestrix {

Ref<BQMutableArrayRef> MakeArray(std::initializer_list<Boxed> items) {
  Ref<BQMutableArrayRef> array = Make<BQArray>(nullptr);
  array->items.reserve(items.size());
  // Null items are skipped by Append, so the array may be shorter than the list.
  for (const Boxed& item : items) Append(array, item);
  return array;
}

void Append(BQMutableArrayRef array, const Boxed& item) {
  if (item.Get()) array->items.push_back(Retain(item.Get()));
}

// A value that is no array gives an empty span, so callers can loop without a check. The span
// points into the array and must not be used after an append or the array's last release.
std::span<const Ref<BQTypeRef>> ItemsOf(BQTypeRef value) {
  const BQArrayRef array = Cast<BQArrayRef>(value);
  return array ? array->items : std::span<const Ref<BQTypeRef>>();
}

bool Contains(BQTypeRef oneOrMany, BQTypeRef choice) {
  return std::ranges::any_of(ChoicesOf(Retain(oneOrMany)), [&](BQTypeRef item) { return BQEqual(item, choice); });
}

// An array yields its first item, or null if it is empty; any other value stands for itself. The
// result is not retained.
BQTypeRef FirstChoice(BQTypeRef oneOrMany) {
  const BQArrayRef array = Cast<BQArrayRef>(oneOrMany);
  return array ? BQArrayGetValueAtIndex(array, 0) : oneOrMany;
}

Ref<BQMutableDictionaryRef> MakeDictionary(std::initializer_list<KeyAndValue> entries, BQAllocatorRef allocator) {
  Ref<BQMutableDictionaryRef> dictionary = Make<BQDictionary>(allocator);
  dictionary->entries.reserve(entries.size());
  // Entries take effect in turn, so a later one wins: a: 1 followed by a: 2 leaves {a: 2}, and a:
  // 1 followed by a null value for a leaves nothing.
  for (const KeyAndValue& entry : entries) Set(dictionary, entry.key, entry.value);
  return dictionary;
}

Ref<BQMutableDictionaryRef> MutableCopy(BQDictionaryRef dictionary, BQAllocatorRef allocator) {
  Ref<BQMutableDictionaryRef> copy = Make<BQDictionary>(allocator);
  // A shallow copy: both dictionaries then hold references to the same keys and values. An invalid
  // source gives an empty copy.
  if (IsValid(dictionary)) copy->entries = dictionary->entries;
  return copy;
}

Ref<BQMutableDictionaryRef> RukBQCreateCombinedDictionary(BQDictionaryRef first, BQDictionaryRef second) {
  Ref<BQMutableDictionaryRef> combined = MutableCopy(first);
  // The first dictionary wins where both have a key: {a: 1} and {a: 2, b: 3} combine to {a: 1, b:
  // 3}.
  for (const DictionaryEntry& entry : EntriesOf(second)) AddIfAbsent(combined, entry.key, entry.value);
  return combined;
}

BQDictionaryRef EmptyDictionary() {
  // Detach leaves the reference without an owner, so the dictionary is never destroyed. All
  // callers share it, so it must not be changed through a cast.
  static const BQDictionaryRef empty = MakeDictionary().Detach();
  return empty;
}

// A null value means removal, and does nothing if the key is absent. When a value is replaced, the
// key object already stored stays.
void Set(BQMutableDictionaryRef dictionary, BQTypeRef key, const Boxed& value) {
  std::vector<DictionaryEntry>& entries = dictionary->entries;
  const size_t index = dictionary->IndexOf(key);
  if (index == entries.size()) {
    if (value.Get()) entries.push_back({Retain(key), Retain(value.Get())});
  } else if (value.Get()) {
    entries[index].value = Retain(value.Get());
  } else {
    // Later entries move up by one, so code that walks a dictionary by index must not remove
    // entries as it goes.
    entries.erase(entries.begin() + index);
  }
}

void AddIfAbsent(BQMutableDictionaryRef dictionary, BQTypeRef key, const Boxed& value) {
  if (!dictionary->ValueOf(key)) Set(dictionary, key, value);
}

std::span<const DictionaryEntry> EntriesOf(BQTypeRef value) {
  const BQDictionaryRef dictionary = Cast<BQDictionaryRef>(value);
  return dictionary ? dictionary->entries : std::span<const DictionaryEntry>();
}

}  // namespace kestrix

BQTypeID BQArrayGetTypeID() { return BQArray::TypeID(); }

BQMutableArrayRef BQArrayCreateMutable(BQAllocatorRef allocator) {
  return GuardedCreate([&] { return Make<BQArray>(allocator); });
}

size_t BQArrayGetCount(BQArrayRef array) { return ItemsOf(array).size(); }

BQTypeRef BQArrayGetValueAtIndex(BQArrayRef array, size_t index) {
  // The count of an invalid array is 0, so this one comparison also keeps a bad reference from
  // being dereferenced.
  return index < BQArrayGetCount(array) ? array->items[index].Get() : nullptr;
}

BQStatus BQArrayAppendValue(BQMutableArrayRef array, BQTypeRef value) {
  // Null is an error here, whereas Append would skip it silently.
  if (!IsValid(array) || !value) return BQErrorParameter;
  return Guarded([&] {
    Append(array, value);
    return BQSuccess;
  });
}

BQTypeID BQDictionaryGetTypeID() { return BQDictionary::TypeID(); }

BQMutableDictionaryRef BQDictionaryCreateMutable(BQAllocatorRef allocator) {
  return GuardedCreate([&] { return Make<BQDictionary>(allocator); });
}

BQMutableDictionaryRef BQDictionaryCreateMutableCopy(BQAllocatorRef allocator, BQDictionaryRef dictionary) {
  // An invalid source gives null here, not the empty dictionary that MutableCopy would make.
  return IsValid(dictionary) ? GuardedCreate([&] { return MutableCopy(dictionary, allocator); }) : nullptr;
}

size_t BQDictionaryGetCount(BQDictionaryRef dictionary) { return EntriesOf(dictionary).size(); }

BQTypeRef BQDictionaryGetKeyAtIndex(BQDictionaryRef dictionary, size_t index) {
  return index < BQDictionaryGetCount(dictionary) ? dictionary->entries[index].key.Get() : nullptr;
}

BQTypeRef BQDictionaryGetValue(BQDictionaryRef dictionary, BQTypeRef key) {
  return IsValid(dictionary) ? dictionary->ValueOf(key) : nullptr;
}

BQStatus BQDictionarySetValue(BQMutableDictionaryRef dictionary, BQTypeRef key, BQTypeRef value) {
  // A null value is refused, because Set would take it as a removal.
  if (!IsValid(dictionary) || !key || !value) return BQErrorParameter;
  return Guarded([&] {
    Set(dictionary, key, value);
    return BQSuccess;
  });
}

BQStatus BQDictionaryAddValue(BQMutableDictionaryRef dictionary, BQTypeRef key, BQTypeRef value) {
  // A key that is present counts as success and keeps its value. For an invalid dictionary the
  // lookup gives null, and BQDictionarySetValue then reports the error.
  return BQDictionaryGetValue(dictionary, key) ? BQSuccess : BQDictionarySetValue(dictionary, key, value);
}

void BQDictionaryRemoveValue(BQMutableDictionaryRef dictionary, BQTypeRef key) {
  if (IsValid(dictionary)) Set(dictionary, key, nullptr);
}
