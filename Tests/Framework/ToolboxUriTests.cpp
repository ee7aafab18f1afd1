/*
 * Checks how Toolbox cuts, compares, joins and escapes URIs. A URI appears either as a list of
 * components, which can be truncated, compared and flattened into a path, or as plain text, which
 * is joined and encoded. Encoding and decoding are checked as a round trip, and decoding is also
 * checked alone on malformed input.
 */
#include "Toolbox.h"

#include <gtest/gtest.h>

using namespace Morvane;

namespace
{
  typedef std::vector<std::string> Strings;
}

TEST(UriComponents, TruncateIsChildAndFlatten)
{
  const Strings uri = {"ui", "app", "index.html"};

  // The level is the number of leading components to skip. A level at or past the end (3 or 7 for
  // three components) is no error: it gives an empty list and the path "/".
  const struct
  {
    size_t fromLevel;
    Strings truncated;
    const char* flattened;
  } cases[] = {
    {0, {"ui", "app", "index.html"}, "/ui/app/index.html"},
    {1, {"app", "index.html"}, "/app/index.html"},
    {2, {"index.html"}, "/index.html"},
    {3, {}, "/"},
    {7, {}, "/"},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.fromLevel);
    Strings truncated = {"stale"};
    Toolbox::TruncateUri(truncated, uri, c.fromLevel);
    EXPECT_EQ(c.truncated, truncated);
    EXPECT_EQ(c.flattened, Toolbox::FlattenUri(uri, c.fromLevel));
  }

  EXPECT_EQ("/", Toolbox::FlattenUri({}));

  // A URI counts as its own child, and components are compared whole: "ab" is no parent of "a",
  // "b".
  const struct
  {
    Strings base;
    Strings tested;
    bool child;
  } children[] = {
    {{}, {"a"}, true},  // an empty base is everybody's parent
    {{}, {}, true},
    {{"a"}, {"a"}, true},
    {{"a"}, {"a", "b"}, true},
    {{"a", "b"}, {"a"}, false},  // shorter than the base
    {{"a", "b"}, {"a", "c"}, false},
    {{"A"}, {"a"}, false},  // byte comparison
    {{"ab"}, {"a", "b"}, false},
  };

  for (const auto& c : children)
  {
    EXPECT_EQ(c.child, Toolbox::IsChildUri(c.base, c.tested))
      << testing::PrintToString(c.base) << " / " << testing::PrintToString(c.tested);
  }
}

TEST(JoinUri, ExactlyOneSlashBetweenNonEmptyParts)
{
  // With an empty side, the other is returned as it is and no slash is added. In the last row 2 +
  // 2 slashes become 3.
  const struct
  {
    const char* base;
    const char* uri;
    const char* joined;
  } cases[] = {
    {"http://h/a/", "/b", "http://h/a/b"},
    {"http://h/a", "b", "http://h/a/b"},
    {"http://h/a/", "b", "http://h/a/b"},
    {"http://h/a", "/b", "http://h/a/b"},
    {"", "/b", "/b"},
    {"", "b", "b"},
    {"a", "", "a"},
    {"a//", "//b", "a///b"},  // only one slash is dropped
  };

  for (const auto& c : cases)
  {
    EXPECT_EQ(c.joined, Toolbox::JoinUri(c.base, c.uri)) << c.base << " + " << c.uri;
  }
}

TEST(UriEncoding, EncodeKeepsUnreservedAndDecodeReversesIt)
{
  // A slash is left alone, so a whole path can be encoded in one call. A plus must be escaped,
  // because decoding turns a bare plus into a blank.
  const struct
  {
    std::string source;
    const char* encoded;
  } cases[] = {
    {"AZaz09-./_~", "AZaz09-./_~"},
    {"a b+c&d=e?f#g%", "a%20b%2Bc%26d%3De%3Ff%23g%25"},
    {"\xc3\xa9", "%C3%A9"},  // upper-case digits, per byte
    {std::string("\0\xff", 2), "%00%FF"},
    {"", ""},
  };

  for (const auto& c : cases)
  {
    std::string encoded = "stale";
    Toolbox::UriEncode(encoded, c.source);
    EXPECT_EQ(c.encoded, encoded);

    // UrlDecode works in place, hence the copy.
    std::string decoded = encoded;
    Toolbox::UrlDecode(decoded);
    EXPECT_EQ(c.source, decoded) << c.encoded;
  }
}

TEST(UriEncoding, DecodeCopiesWhatIsNotAnEscape)
{
  // In "%%41" the first percent is followed by "%4", which is no pair of hexadecimal digits, so it
  // is copied. Reading goes on at the next character, where "%41" gives "A".
  const struct
  {
    const char* source;
    const char* decoded;
  } cases[] = {
    {"a+b", "a b"},       {"%41%6a%4A", "AjJ"},                // either case
    {"50%", "50%"},       {"ab%4", "ab%4"},                    // "%" and one digit at the end stay
    {"%zz%4g", "%zz%4g"}, {"%%41", "%A"},       {"%2B", "+"},  // an encoded plus is not a blank
  };

  for (const auto& c : cases)
  {
    std::string text = c.source;
    Toolbox::UrlDecode(text);
    EXPECT_EQ(c.decoded, text) << c.source;
  }
}
