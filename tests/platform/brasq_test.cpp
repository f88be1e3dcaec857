/*
 * Checks the basic value objects: number conversion, equality, dictionary order, string copies and
 * the lifetime of memory from a custom allocator, and then the dictionary form of rectangles.
 * Values are built with the C++ helpers and passed to the C functions, and nested results are
 * compared through their compact description. The tests share no state.
 */
#include <gtest/gtest.h>
#include <kestrix/platform/lintor.h>

#include <cmath>
#include <cstdlib>

#include "platform/cxx/values.h"

namespace kestrix {
namespace {

TEST(Brasq, NumbersConvertWithSaturationAndSayWhatWasLost) {
  const struct {
    Boxed number;
    int32_t expected;
    bool exact;
  } cases[] = {{int8_t{-5}, -5, true},     {7.0, 7, true},
               {-2.75f, -2, false},        {int64_t{1} << 40, INT32_MAX, false},
               {-1e300, INT32_MIN, false}, {0x1p63, INT32_MAX, false},
               {std::nan(""), 0, false}};
  for (const auto& c : cases) {
    int32_t value = 99;
    // The number is written even when the result is false: -2.75 is cut to -2, 2^40 stops at
    // INT32_MAX and NaN gives 0.
    EXPECT_EQ(BQNumberGetValue(Cast<BQNumberRef>(c.number.Get()), kBQNumberInt32, &value), c.exact);
    EXPECT_EQ(value, c.expected);
  }
  EXPECT_EQ(ToNumber<int32_t>("7"_bq), std::nullopt);
  EXPECT_EQ(ToNumber<int32_t>(kBQBooleanTrue), std::nullopt);
}

TEST(Brasq, ValuesAreEqualByContent) {
  const auto nested = [](Boxed leaf) { return MakeDictionary({{"a"_bq, 1}, {"b"_bq, MakeArray({"x"_bq, leaf})}}); };
  // Neither the order of the keys nor the type of a number matters, so 2 equals 2.0.
  EXPECT_TRUE(BQEqual(nested(2), MakeDictionary({{MakeString("b"), MakeArray({"x"_bq, 2.0})}, {"a"_bq, 1}})));
  EXPECT_FALSE(BQEqual(nested(2), nested(2.5)));
  EXPECT_FALSE(BQEqual(MakeDictionary({{"a"_bq, 1}}), nested(2)));
  // As doubles both would round to 2^63, so integers have to be compared as integers.
  EXPECT_FALSE(BQEqual(MakeNumber(INT64_MAX), MakeNumber(INT64_MAX - 1)));
  EXPECT_FALSE(BQEqual(MakeNumber(1), kBQBooleanTrue));
  EXPECT_FALSE(BQEqual(nullptr, EmptyDictionary()));
  EXPECT_EQ(RukBQCopyCompactDescription(nested(true)), "{a: 1, b: [x, true]}");
}

TEST(Brasq, DictionariesKeepTheOrderOfFirstInsertion) {
  const auto dictionary = MakeDictionary({{"a"_bq, 1}, {"b"_bq, 2}, {"c"_bq, 3}});
  // Setting an existing key changes the value but not its place. Adding one succeeds and leaves
  // the old value, 3.
  EXPECT_EQ(BQDictionarySetValue(dictionary, "a"_bq, MakeNumber(4)), BQSuccess);
  EXPECT_EQ(BQDictionaryAddValue(dictionary, "c"_bq, MakeNumber(5)), BQSuccess);
  BQDictionaryRemoveValue(dictionary, "b"_bq);
  EXPECT_EQ(RukBQCopyCompactDescription(dictionary), "{a: 4, c: 3}");
  EXPECT_EQ(BQDictionaryGetKeyAtIndex(dictionary, 2), nullptr);
}

TEST(Brasq, AStringThatDoesNotFitIsNotCopied) {
  char buffer[4] = "xyz";
  // "four" needs five bytes with its terminator. On failure the buffer becomes an empty string
  // instead of a cut one.
  EXPECT_FALSE(BQStringGetCString("four"_bq, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  EXPECT_TRUE(BQStringGetCString("two"_bq, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "two");
}

TEST(Brasq, AnObjectReturnsToItsAllocatorAfterThatWasReleased) {
  int live = 0;
  const BQAllocatorContext context{&live,
                                   [](void* count, size_t size) { return ++*static_cast<int*>(count), malloc(size); },
                                   [](void* count, void* memory) { --*static_cast<int*>(count), free(memory); }};
  // The reference to the allocator ends with this statement, so the string must keep the allocator
  // alive until its own memory has gone back.
  Ref<BQStringRef> string = MakeString("text", Adopt(BQAllocatorCreate(&context)));
  EXPECT_EQ(live, 1);
  string = nullptr;
  EXPECT_EQ(live, 0);
}

TEST(Lintor, RectanglesAreWidenedToWholePixels) {
  LNRect rect{};
  // Columns 6.25 to 10.5 widen to 6 to 11, and rows -0.5 to 1.5 to -1 to 2.
  ASSERT_TRUE(LNRectMakeWithDictionaryRepresentation(
      Adopt(LNRectCreateDictionaryRepresentation(LNRectIntegral({10.5f, -0.5f, -4.25f, 2}))), &rect));
  EXPECT_EQ(std::tuple(rect.x, rect.y, rect.width, rect.height), std::tuple(6, -1, 5, 3));
  EXPECT_FALSE(LNRectMakeWithDictionaryRepresentation(MakeDictionary({{"X"_bq, 1}}), &rect));
}

}  // namespace
}  // namespace kestrix
