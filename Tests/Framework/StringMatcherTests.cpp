/*
 * Runs one table of searches through both matchers: CStringMatcher over character ranges and
 * StringMatcher over string iterators. Apply() searches and records the match, and the getters may
 * be called only after it succeeded. Matches are positions inside the searched text, so that text
 * has to stay alive and unchanged while they are compared. Range limits and copying are checked
 * separately.
 */
#include "CStringMatcher.h"
#include "StringMatcher.h"

#include "ExpectThrows.h"

#include <gtest/gtest.h>

using namespace Morvane;

namespace
{
  // Both matchers have to agree on these rows. In "---abc" the pattern "--abc" fails at 0, where
  // the third character is "-" and not "a", and fits at 1. An empty pattern matches at 0 in "abc",
  // yet nothing matches in an empty text.
  const struct
  {
    const char* pattern;
    // A std::string, so that a text can hold NUL bytes when its length is given. Patterns are
    // measured with strlen() and cannot.
    std::string text;
    ptrdiff_t found;  // -1: no match
    const char* proves;
  } kSearches[] = {
    {"\r\n\r\n", "A: 1\r\nB: 2\r\n\r\nbody\r\n\r\n", 10, "the first of two"},
    {"--abc", "---abc", 1, "a match overlapping a false start"},
    {"--abc", "--ab", -1, "a prefix of the pattern at the end"},
    {"aab", "aaab", 1, "a repeated first character"},
    {"abc", "abc", 0, "the whole text"},
    {"x", std::string("a\0x", 3), 2, "NUL bytes are characters"},
    {"", "abc", 0, "an empty pattern at the beginning"},
    {"", "", -1, "an empty text never matches"},
    {"a", "", -1, "an empty text never matches"},
    {"\xff\xfe", "\x01\xff\xff\xfe", 2, "bytes above 127"},
  };
}

TEST(StringMatcher, FindsTheFirstOccurrenceInCharacterRanges)
{
  for (const auto& test : kSearches)
  {
    CStringMatcher matcher(test.pattern);
    EXPECT_EQ(test.pattern, matcher.GetPattern());
    EXPECT_FALSE(matcher.IsValid());
    const char* begin = test.text.data();
    EXPECT_EQ(test.found >= 0, matcher.Apply(begin, begin + test.text.size())) << test.proves;
    EXPECT_EQ(test.found >= 0, matcher.IsValid()) << test.proves;
    if (test.found >= 0)
    {
      EXPECT_EQ(begin + test.found, matcher.GetMatchBegin()) << test.proves;
      EXPECT_EQ(begin + test.found + strlen(test.pattern), matcher.GetMatchEnd()) << test.proves;
    }
    else
    {
      // After a failed search there is no position to give, so both getters raise instead of
      // returning null or the end.
      ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { matcher.GetMatchBegin(); });
      ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { matcher.GetMatchEnd(); });
    }
    EXPECT_EQ(test.found >= 0, matcher.Apply(test.text)) << test.proves;
  }

  CStringMatcher matcher("b");
  const char text[] = "abc";
  // A range whose begin lies after its end is an error, not an empty range.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { matcher.Apply(text + 2, text); });
  // The range holds only "b": its end points at "c", which is not searched.
  EXPECT_TRUE(matcher.Apply(text + 1, text + 2)) << "the range is half-open";
  EXPECT_FALSE(matcher.Apply(text + 2, text + 3));
  EXPECT_FALSE(matcher.IsValid()) << "a failed search forgets the last match";
}

TEST(StringMatcher, FindsTheFirstOccurrenceInStrings)
{
  for (const auto& test : kSearches)
  {
    StringMatcher matcher(test.pattern);
    EXPECT_EQ(test.found >= 0, matcher.Apply(test.text)) << test.proves;
    if (test.found >= 0)
    {
      EXPECT_EQ(test.text.begin() + test.found, matcher.GetMatchBegin()) << test.proves;
      EXPECT_EQ(test.text.begin() + test.found + static_cast<ptrdiff_t>(strlen(test.pattern)),
                matcher.GetMatchEnd())
        << test.proves;
      EXPECT_EQ(test.text.data() + test.found, matcher.GetPointerBegin()) << test.proves;
      EXPECT_EQ(test.text.data() + test.found + strlen(test.pattern), matcher.GetPointerEnd())
        << test.proves;
    }
    else
    {
      ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { matcher.GetPointerBegin(); });
      ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { matcher.GetPointerEnd(); });
    }
  }

  const std::string text = "a-b-c";
  StringMatcher matcher("-");
  // The range starts at "b", past the first "-" at index 1, so the match is the second one, at
  // index 3 of the whole text.
  ASSERT_TRUE(matcher.Apply(text.begin() + 2, text.end()));
  EXPECT_EQ(3, matcher.GetMatchBegin() - text.begin()) << "searched from the range's start";
}

TEST(StringMatcher, CopiesShareThePatternButNotTheMatch)
{
  const std::string text = "xxabxx";
  // Allocated on the heap so that it can be deleted while the copy is still in use.
  CStringMatcher* original = new CStringMatcher(std::string("ab"));
  CStringMatcher copy(*original);
  ASSERT_TRUE(original->Apply(text));
  EXPECT_FALSE(copy.IsValid());
  delete original;

  // The searcher outlives the matcher that built it.
  ASSERT_TRUE(copy.Apply(text));
  EXPECT_EQ(text.data() + 2, copy.GetMatchBegin());
  EXPECT_EQ("ab", copy.GetPattern());
}
