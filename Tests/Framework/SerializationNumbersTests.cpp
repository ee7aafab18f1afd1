/*
 * Checks the parsers that turn text into numbers and booleans, reporting success by their return
 * value and writing the result through a reference. Tables cover the parsers that need the whole
 * text to be valid, running one text through several widths where that applies. The First forms,
 * which take only the item before the first backslash, are checked with single calls.
 */
#include "SerializationToolbox.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Morvane;

TEST(NumberParsers, IntegersWholeTextWithinRange)
{
  // Neighbouring rows sit on both sides of a limit: 2147483647 fits a signed 32-bit integer and
  // 2147483648 does not. Surrounding whitespace is ignored, but not whitespace inside. The rows
  // with a minus sign matter for the unsigned parsers, because the strtoul family of the C library
  // accepts "-1" and wraps it to a huge value.
  const struct
  {
    const char* text;
    bool int32;
    bool int64;
    bool uint32;
    bool uint64;
  } cases[] = {
    //                          int32  int64  uint32 uint64
    {"0", true, true, true, true},
    {" 42\n", true, true, true, true},
    {"-1", true, true, false, false},
    {" -1", true, true, false, false},
    {"2147483647", true, true, true, true},
    {"2147483648", false, true, true, true},
    {"-2147483648", true, true, false, false},
    {"-2147483649", false, true, false, false},
    {"4294967295", false, true, true, true},
    {"4294967296", false, true, false, true},
    {"18446744073709551615", false, false, false, true},
    {"18446744073709551616", false, false, false, false},
    {"", false, false, false, false},
    {"   ", false, false, false, false},
    {"12a", false, false, false, false},
    {"1 2", false, false, false, false},
    {"1.5", false, false, false, false},
    {"1\\2", false, false, false, false},  // only the First forms split
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.text);
    // No row contains 77, so finding it afterwards proves that the parser did not write.
    int32_t i32 = 77;
    int64_t i64 = 77;
    uint32_t u32 = 77;
    uint64_t u64 = 77;
    EXPECT_EQ(c.int32, SerializationToolbox::ParseInteger32(i32, c.text));
    EXPECT_EQ(c.int64, SerializationToolbox::ParseInteger64(i64, c.text));
    EXPECT_EQ(c.uint32, SerializationToolbox::ParseUnsignedInteger32(u32, c.text));
    EXPECT_EQ(c.uint64, SerializationToolbox::ParseUnsignedInteger64(u64, c.text));

    // The value is the text's, and a failure leaves the output alone.
    EXPECT_EQ(c.int64 ? std::stoll(c.text) : 77, i64);
    EXPECT_EQ(c.uint64 ? std::stoull(c.text) : 77u, u64);
    // The 64-bit result can serve as the reference because every row accepted as 32 bits is also
    // accepted as 64 bits of the same sign.
    EXPECT_EQ(c.int32 ? static_cast<int32_t>(i64) : 77, i32);
    EXPECT_EQ(c.uint32 ? static_cast<uint32_t>(u64) : 77u, u32);
  }
}

TEST(NumberParsers, FloatingPointWithinRange)
{
  // The largest float is about 3.4e38 and the largest double about 1.8e308, so 1e39 separates the
  // two parsers and 1e309 fails in both. A comma is not a decimal separator.
  const struct
  {
    const char* text;
    bool asFloat;
    bool asDouble;
    double value;
  } cases[] = {
    {"1.5", true, true, 1.5},    {" -2.25e2 ", true, true, -225}, {"3", true, true, 3},
    {"1e39", false, true, 1e39},  // beyond float
    {"1e309", false, false, 0},   // beyond double
    {"", false, false, 0},       {"1.5x", false, false, 0},       {"1,5", false, false, 0},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.text);
    float f = 7;
    double d = 7;
    EXPECT_EQ(c.asFloat, SerializationToolbox::ParseFloat(f, c.text));
    EXPECT_EQ(c.asDouble, SerializationToolbox::ParseDouble(d, c.text));
    // The cast is evaluated only for rows that fit, as converting 1e39 to float would be
    // undefined.
    EXPECT_FLOAT_EQ(c.asFloat ? static_cast<float>(c.value) : 7.0f, f);
    EXPECT_DOUBLE_EQ(c.asDouble ? c.value : 7.0, d);
  }
}

TEST(NumberParsers, FirstItemOfAMultiValuedText)
{
  int32_t i32 = 0;
  // The first item is " 12 ", whose blanks are ignored. The later "x" is not a number but does not
  // matter.
  EXPECT_TRUE(SerializationToolbox::ParseFirstInteger32(i32, " 12 \\34\\x"));
  EXPECT_EQ(12, i32);
  // An empty first item is a failure; the parser does not move on to 34.
  EXPECT_FALSE(SerializationToolbox::ParseFirstInteger32(i32, "\\34"));
  EXPECT_FALSE(SerializationToolbox::ParseFirstInteger32(i32, "x\\34"));

  int64_t i64 = 0;
  EXPECT_TRUE(SerializationToolbox::ParseFirstInteger64(i64, "-5000000000\\1"));
  EXPECT_EQ(-5000000000LL, i64);

  uint32_t u32 = 0;
  EXPECT_FALSE(SerializationToolbox::ParseFirstUnsignedInteger32(u32, "-1\\2"));
  // Without a backslash, the whole text is the first item.
  EXPECT_TRUE(SerializationToolbox::ParseFirstUnsignedInteger32(u32, "7"));
  EXPECT_EQ(7u, u32);

  uint64_t u64 = 0;
  EXPECT_TRUE(SerializationToolbox::ParseFirstUnsignedInteger64(u64, "18446744073709551615\\0"));
  EXPECT_EQ(std::numeric_limits<uint64_t>::max(), u64);

  float f = 0;
  EXPECT_TRUE(SerializationToolbox::ParseFirstFloat(f, "0.5\\0.25"));
  EXPECT_FLOAT_EQ(0.5f, f);

  double d = 0;
  EXPECT_TRUE(SerializationToolbox::ParseFirstDouble(d, "-1.25\\abc"));
  EXPECT_DOUBLE_EQ(-1.25, d);
}

TEST(NumberParsers, BooleansAreExactlyFourTexts)
{
  // No trimming and no change of case happen here: " 1" is refused although the integer parsers
  // would take it.
  const struct
  {
    const char* text;
    bool parsed;
    bool value;
  } cases[] = {
    {"0", true, false},    {"false", true, false}, {"1", true, true},
    {"true", true, true},  {"True", false, false}, {" 1", false, false},
    {"yes", false, false}, {"", false, false},     {"2", false, false},
  };

  for (const auto& c : cases)
  {
    // Starting from the opposite of the expected value exposes a parser that returns true without
    // writing.
    bool value = !c.value;
    EXPECT_EQ(c.parsed, SerializationToolbox::ParseBoolean(value, c.text)) << c.text;
    if (c.parsed)
    {
      EXPECT_EQ(c.value, value) << c.text;
    }
  }
}
