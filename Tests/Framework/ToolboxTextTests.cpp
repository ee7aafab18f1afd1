/*
 * Checks the text helpers of Toolbox, from trimming, joining and ASCII conversion to UTF-8
 * decoding, ISO 2022 escapes and line splitting. Tables of inputs and expected results drive the
 * larger tests, so a new case is usually one more row. Some outputs start as "stale", which shows
 * that a helper replaces its output instead of appending to it. Line splitting runs through both
 * the class and the handle functions, and both must give the same lines. The rule against
 * temporary texts is checked at compile time.
 */
#include "ExpectThrows.h"
#include "LinesIterator.h"
#include "Toolbox.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>

#include <type_traits>
#include <utility>

using namespace Morvane;

namespace
{
  typedef std::vector<std::string> Strings;
}

TEST(TextFunctions, StripStartsWithIntegerQuotes)
{
  EXPECT_EQ("a b", Toolbox::StripSpaces(" \t\n\r\v\fa b\f\v\r\n\t "));
  EXPECT_EQ("", Toolbox::StripSpaces(" \t "));
  // The explicit lengths matter: built from a plain literal, the string would stop at its zero
  // byte. Of the 4 bytes given, only the two outer blanks go, which leaves 2.
  EXPECT_EQ(std::string("\0a", 2),
            Toolbox::StripSpaces(std::string(" \0a ", 4)));  // a zero byte is no space

  EXPECT_TRUE(Toolbox::StartsWith("abc", ""));
  EXPECT_TRUE(Toolbox::StartsWith("abc", "ab"));
  EXPECT_FALSE(Toolbox::StartsWith("ab", "abc"));
  EXPECT_FALSE(Toolbox::StartsWith("abc", "B"));

  // Blanks around the number are ignored and leading zeros are fine, but a minus needs a digit
  // after it and a plus is refused.
  const struct
  {
    const char* text;
    bool integer;
  } integers[] = {
    {"0", true},    {"-12", true},  {"  42 \n", true}, {"007", true},  {"", false},
    {"-", false},   {" - ", false}, {"+1", false},     {"1.0", false}, {"1 2", false},
    {"--1", false}, {"1-", false},  {"x", false},
  };
  for (const auto& c : integers)
  {
    EXPECT_EQ(c.integer, Toolbox::IsInteger(c.text)) << "'" << c.text << "'";
  }

  // One pair of double quotes goes, and only when both ends have one: ""x"" keeps its inner pair.
  // A lone quote character becomes the empty text.
  const struct
  {
    const char* text;
    const char* unquoted;
  } quotes[] = {
    {"\"abc\"", "abc"}, {"\"\"", ""},           {"\"", ""}, {"\"abc", "\"abc"}, {"abc\"", "abc\""},
    {"'abc'", "'abc'"}, {"\"\"x\"\"", "\"x\""},
  };
  for (const auto& c : quotes)
  {
    std::string text = c.text;
    Toolbox::RemoveSurroundingQuotes(text);
    EXPECT_EQ(c.unquoted, text) << c.text;
  }
}

TEST(TextFunctions, JoinStringsKeepsTheOrderOfItsContainer)
{
  std::string joined = "stale";
  Toolbox::JoinStrings(joined, Strings{"b", "a", "c"}, ", ");
  EXPECT_EQ("b, a, c", joined);

  // A std::set iterates in sorted order, so the same three items come out as a/b/c here.
  Toolbox::JoinStrings(joined, std::set<std::string>{"b", "a", "c"}, "/");
  EXPECT_EQ("a/b/c", joined);

  Toolbox::JoinStrings(joined, Strings{}, ",");
  EXPECT_EQ("", joined);

  // Empty items still count: two items need one separator, so the result is a single comma and not
  // an empty text.
  Toolbox::JoinStrings(joined, Strings{"", ""}, ",");
  EXPECT_EQ(",", joined);
}

TEST(TextFunctions, AsciiAcceptsPrintableBytesAndNewlineOnly)
{
  // The text is a std::string so that a row can hold a zero byte. Conversion drops each refused
  // byte and puts nothing in its place: the two-byte "é" vanishes whole, and "\r\n" keeps its
  // newline.
  const struct
  {
    std::string text;
    bool ascii;
    const char* converted;
  } cases[] = {
    {"Hello, world! ~", true, "Hello, world! ~"},
    {"line\nnext", true, "line\nnext"},
    {"", true, ""},
    {"tab\there", false, "tabhere"},
    {"cr\r\n", false, "cr\n"},
    {"del\x7f", false, "del"},
    {std::string("nul\0", 4), false, "nul"},
    {"\xc3\xa9t\xc3\xa9", false, "t"},
    {"bell\a", false, "bell"},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(c.ascii, Toolbox::IsAsciiString(c.text));
    // The overload with pointer and size must agree, also for the row whose last byte is zero and
    // which a C string would cut short.
    EXPECT_EQ(c.ascii, Toolbox::IsAsciiString(c.text.data(), c.text.size()));
    EXPECT_EQ(c.converted, Toolbox::ConvertToAscii(c.text));
  }
}

TEST(TextFunctions, WildcardsBecomeRegularExpressionsThatMatchTheSameTexts)
{
  // A star becomes ".*" and a question mark ".", while characters special to a regular expression
  // get a backslash. That is why "adcm" must not match "*.dcm": the dot stands for itself.
  const struct
  {
    const char* pattern;
    const char* expression;
    Strings matching;
    Strings notMatching;
  } cases[] = {
    {"*.dcm", ".*\\.dcm", {"a.dcm", ".dcm"}, {"adcm", "a.dcmx"}},
    {"DOE^J?HN", "DOE\\^J.HN", {"DOE^JOHN", "DOE^JAHN"}, {"DOE^JHN", "DOEXJOHN"}},
    {"a\\b", "a\\\\b", {"a\\b"}, {"ab"}},
    {"(x)[y]{2}", "\\(x\\)\\[y\\]\\{2\\}", {"(x)[y]{2}"}, {"xyy"}},
    {"a+b|c$d/e", "a\\+b\\|c\\$d\\/e", {"a+b|c$d/e"}, {"aab", "c"}},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.pattern);
    const std::string expression = Toolbox::WildcardToRegularExpression(c.pattern);
    EXPECT_EQ(c.expression, expression);

    // regex_match needs the whole text to match, so "a.dcmx" is refused although it begins with a
    // match.
    const boost::regex compiled(expression);
    for (const std::string& text : c.matching)
    {
      EXPECT_TRUE(boost::regex_match(text, compiled)) << text;
    }
    for (const std::string& text : c.notMatching)
    {
      EXPECT_FALSE(boost::regex_match(text, compiled)) << text;
    }
  }
}

TEST(Utf8ToUnicodeCharacter, DecodesOneToFourBytes)
{
  // Worked example: 0xC3 carries the bits 3 and 0xA9 the bits 0x29, so the code point is 3 * 64 +
  // 41 = 233, or 0xE9. That row starts at position 1, to show that decoding begins at the given
  // byte.
  const struct
  {
    std::string text;
    size_t position;
    uint32_t codePoint;
    size_t length;
  } cases[] = {
    {"A", 0, 0x41, 1},
    {"x\xc3\xa9", 1, 0xe9, 2},
    {"\xe2\x82\xac", 0, 0x20ac, 3},
    {"\xf0\x9f\x98\x80", 0, 0x1f600, 4},
    {"\xf4\x8f\xbf\xbf", 0, 0x10ffff, 4},
  };

  for (const auto& c : cases)
  {
    // Fresh zeros for each case, so a result left over from the previous row cannot pass.
    uint32_t codePoint = 0;
    size_t length = 0;
    Toolbox::Utf8ToUnicodeCharacter(codePoint, length, c.text, c.position);
    EXPECT_EQ(c.codePoint, codePoint) << testing::PrintToString(c.text);
    EXPECT_EQ(c.length, length);
  }
}

TEST(Utf8ToUnicodeCharacter, RefusesPositionsPastTheEndAndInvalidSequences)
{
  // These stay without a value because each call below is expected to throw, and nothing reads
  // them.
  uint32_t codePoint;
  size_t length;

  // A position equal to the size is already past the end: 2 for "ab", and 0 for the empty text.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [&] { Toolbox::Utf8ToUnicodeCharacter(codePoint, length, "ab", 2); });
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [&] { Toolbox::Utf8ToUnicodeCharacter(codePoint, length, "", 0); });

  // The last three rows have well-formed lead and continuation bytes but forbidden values: C0 AF
  // would give 0x2F, ED A0 80 gives 0xD800 and F4 90 80 80 gives 0x110000.
  const char* const invalid[] = {
    "\x80",  // a continuation byte first
    "\xc3",  // truncated
    "\xe2\x82",
    "\xc3\x41",  // the second byte is not a continuation
    "\xff",
    "\xc0\xaf",          // overlong "/"
    "\xed\xa0\x80",      // a surrogate
    "\xf4\x90\x80\x80",  // above U+10FFFF
  };
  for (const char* text : invalid)
  {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    ExpectMorvaneError(ErrorCode_BadFileFormat, "Invalid UTF-8 string",
                       [&] { Toolbox::Utf8ToUnicodeCharacter(codePoint, length, text, 0); });
  }
}

TEST(RemoveIso2022EscapeSequences, DropsCharacterSetSwitchesOnly)
{
  // A sequence is dropped from the escape up to and including its final byte, so "\x1b$)C" loses 4
  // bytes and "\x1b-A" loses 3. In the last row the literal is split before "b", since "\x01b"
  // would be read as one hexadecimal escape.
  const struct
  {
    std::string source;
    std::string expected;
  } cases[] = {
    {"Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B", "Yamada^Tarou=;3ED^B@O:"},
    {"\x1b$)CKim", "Kim"},  // two intermediate bytes
    {"a\x1b-Ab", "ab"},
    {"plain text", "plain text"},
    {"end\x1b", "end\x1b"},  // an escape without its final byte stays
    {"a\x1b$\x01"
     "b",
     "a\x1b$\x01"
     "b"},
  };

  for (const auto& c : cases)
  {
    std::string result = "stale";
    Toolbox::RemoveIso2022EscapeSequences(result, c.source);
    EXPECT_EQ(c.expected, result) << testing::PrintToString(c.source);
  }
}

TEST(Endianness, ThisMachineIsLittleEndian)
{
  // The expected value is fixed, so this line passes only on a little-endian host.
  EXPECT_EQ(Endianness_Little, Toolbox::DetectEndianness());
  EXPECT_STREQ("Unknown endianness", EnumerationToString(Endianness_Unknown));
  EXPECT_STREQ("Big-endian", EnumerationToString(Endianness_Big));
  EXPECT_STREQ("Little-endian", EnumerationToString(Endianness_Little));
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [] { EnumerationToString(static_cast<Endianness>(3)); });
}

namespace
{
  // The general case answers no; it applies whenever the specialization below drops out.
  template <typename Text, typename = void>
  struct CanCreateLinesHandle : std::false_type
  {
  };

  // Chosen only if the call to Create compiles for this kind of argument. declval gives an lvalue
  // for std::string& and a temporary for std::string, which is how the two are told apart.
  template <typename Text>
  struct CanCreateLinesHandle<
    Text, std::void_t<decltype(Toolbox::MorvaneLinesIterator_Create(std::declval<Text>()))>>
    : std::true_type
  {
  };
}

// The iterator reads the caller's text in place, so a temporary text (a literal, say) was read
// after it was gone; such a call does not compile any more.
static_assert(std::is_constructible<Toolbox::LinesIterator, const std::string&>::value,
              "an iterator over a text the caller keeps");
// A const char* is refused too, because it would first have to become a temporary std::string.
static_assert(!std::is_constructible<Toolbox::LinesIterator, std::string>::value &&
                !std::is_constructible<Toolbox::LinesIterator, const char*>::value,
              "no iterator over a temporary text");
static_assert(CanCreateLinesHandle<std::string&>::value &&
                !CanCreateLinesHandle<std::string>::value &&
                !CanCreateLinesHandle<const char*>::value,
              "no handle over a temporary text");

TEST(LinesIterator, BreaksAtEitherCharacterAndPairsCountOnce)
{
  // CR followed by LF, or LF followed by CR, is one break. A break at the very end opens no
  // further line, so "a\n" has one line, while a break at the start leaves an empty line before
  // it.
  const struct
  {
    std::string text;
    Strings lines;
  } cases[] = {
    {"", {}},
    {"one", {"one"}},
    {"a\nb", {"a", "b"}},
    {"a\rb\r\nc\n\rd", {"a", "b", "c", "d"}},
    {"a\n\nb", {"a", "", "b"}},  // two equal breaks are two breaks
    {"a\r\rb", {"a", "", "b"}},
    {"a\r\n\r\nb", {"a", "", "b"}},
    {"a\n", {"a"}},
    {"\nb", {"", "b"}},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(testing::PrintToString(c.text));

    Strings lines;
    Toolbox::LinesIterator iterator(c.text);
    std::string line;
    // GetLine reads the current line and Next moves on. If GetLine moved as well, "a\nb" would
    // lose its second line.
    while (iterator.GetLine(line))
    {
      lines.push_back(line);
      iterator.Next();
    }
    EXPECT_EQ(c.lines, lines);

    iterator.Next();  // past the end, nothing moves
    EXPECT_FALSE(iterator.GetLine(line));

    Strings viaFunctions;
    // The handle reads c.text in place, so the text must outlive it, and the handle must be given
    // back with MorvaneLinesIterator_Free.
    Toolbox::LinesIterator* handle = Toolbox::MorvaneLinesIterator_Create(c.text);
    while (Toolbox::MorvaneLinesIterator_GetLine(line, handle))
    {
      viaFunctions.push_back(line);
      Toolbox::MorvaneLinesIterator_Next(handle);
    }
    Toolbox::MorvaneLinesIterator_Free(handle);
    EXPECT_EQ(c.lines, viaFunctions);
  }
}
