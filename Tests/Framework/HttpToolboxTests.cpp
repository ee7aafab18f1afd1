/*
 * Checks how query strings, URIs and cookie headers become argument lists and maps. A list keeps
 * order and duplicates, CompileGetArguments folds it into a map, and GetArgument reads either form
 * with a default. Many outputs hold something before the call, which shows whether a function
 * appends or replaces.
 */
#include "HttpToolbox.h"

#include "ExpectThrows.h"

#include <gtest/gtest.h>

using namespace Morvane;

namespace
{
  typedef HttpToolbox::GetArguments Pairs;
}

TEST(HttpToolbox, ParsesQueryArgumentsVerbatim)
{
  // The text is cut at each &, then each piece at its first =. So "a=1&b&c=2=3" gives three pairs,
  // with "2=3" as the value of c.
  const struct
  {
    const char* query;
    Pairs expected;
    const char* proves;
  } cases[] = {
    {"a=1&b&c=2=3", {{"a", "1"}, {"b", ""}, {"c", "2=3"}}, "a piece without = and a second ="},
    {"%41=%20&x+y=1", {{"%41", "%20"}, {"x+y", "1"}}, "no percent-decoding, no plus-decoding"},
    {"a=1&a=2", {{"a", "1"}, {"a", "2"}}, "duplicates kept in order"},
    {"", {{"", ""}}, "an empty query is one empty piece"},
    {"a&&b=", {{"a", ""}, {"", ""}, {"b", ""}}, "an empty piece between two &"},
    {"=v& n = v ", {{"", "v"}, {" n ", " v "}}, "an empty name; blanks are kept"},
    {"a=1&", {{"a", "1"}, {"", ""}}, "a trailing &"},
  };
  for (const auto& test : cases)
  {
    // The pair already present must stay in front, as parsing appends to the list.
    Pairs result = {{"kept", "first"}};
    HttpToolbox::ParseGetArguments(result, test.query);
    Pairs expected = {{"kept", "first"}};
    expected.insert(expected.end(), test.expected.begin(), test.expected.end());
    EXPECT_EQ(expected, result) << test.proves;
  }

  Pairs untouched = {{"x", "y"}};
  // A null query adds nothing, whereas the empty string above adds one empty pair.
  HttpToolbox::ParseGetArguments(untouched, nullptr);
  EXPECT_EQ((Pairs{{"x", "y"}}), untouched);
}

TEST(HttpToolbox, SplitsAUriFromItsQuery)
{
  HttpToolbox::UriComponents uri = {"old"};
  Pairs arguments = {{"held", "1"}};
  // The old path is replaced, but the arguments are kept and added to. Without a query, as in the
  // next call, they are emptied instead.
  HttpToolbox::ParseGetQuery(uri, arguments, "/a/b?x=1&y");
  EXPECT_EQ((HttpToolbox::UriComponents{"a", "b"}), uri);
  EXPECT_EQ((Pairs{{"held", "1"}, {"x", "1"}, {"y", ""}}), arguments) << "appended";

  HttpToolbox::ParseGetQuery(uri, arguments, "/c/d/");
  EXPECT_EQ((HttpToolbox::UriComponents{"c", "d"}), uri);
  EXPECT_TRUE(arguments.empty()) << "without a query the arguments are emptied";

  HttpToolbox::ParseGetQuery(uri, arguments, "/a?b?c=d");
  EXPECT_EQ((HttpToolbox::UriComponents{"a"}), uri);
  EXPECT_EQ((Pairs{{"b?c", "d"}}), arguments) << "only the first ? separates";

  ExpectMorvaneError(ErrorCode_BadUri,
                     [&] { HttpToolbox::ParseGetQuery(uri, arguments, "a//b?x"); });
  // Null is refused here, although ParseGetArguments accepts it.
  ExpectMorvaneError(ErrorCode_NullPointer,
                     [&] { HttpToolbox::ParseGetQuery(uri, arguments, nullptr); });
}

TEST(HttpToolbox, ListsAndMapsGiveTheirArguments)
{
  const Pairs list = {{"a", "1"}, {"b", ""}, {"a", "2"}, {"A", "3"}};
  EXPECT_EQ("1", HttpToolbox::GetArgument(list, "a", "none")) << "the first of duplicates";
  EXPECT_EQ("", HttpToolbox::GetArgument(list, "b", "none")) << "an empty value is a value";
  EXPECT_EQ("3", HttpToolbox::GetArgument(list, "A", "none")) << "names are case-sensitive";
  EXPECT_EQ("none", HttpToolbox::GetArgument(list, "c", "none"));

  HttpToolbox::Arguments map = {{"stale", "x"}};
  // The pairs go into the map in list order, so a is first 1 and then 2. The same lookup therefore
  // gives "1" in the list and "2" in the map.
  HttpToolbox::CompileGetArguments(map, list);
  EXPECT_EQ((HttpToolbox::Arguments{{"a", "2"}, {"b", ""}, {"A", "3"}}), map)
    << "emptied first, the last duplicate wins";
  EXPECT_EQ("2", HttpToolbox::GetArgument(map, "a", "none"));
  EXPECT_EQ("none", HttpToolbox::GetArgument(map, "stale", "none"));
}

TEST(HttpToolbox, ParsesCookies)
{
  const struct
  {
    const char* header;
    HttpToolbox::Arguments expected;
    const char* proves;
  } cases[] = {
    {"a=1; b ; c = 3", {{"a", "1"}, {"c", "3"}}, "blanks stripped, a piece without = ignored"},
    {"a=1;a=2", {{"a", "2"}}, "a later cookie replaces an earlier one"},
    {"t=x=y; e=", {{"t", "x=y"}, {"e", ""}}, "the value after the first =, an empty value"},
    {"%20=%3D;;", {{"%20", "%3D"}}, "no decoding, empty pieces ignored"},
    {"", {}, "an empty header"},
  };
  for (const auto& test : cases)
  {
    // Filled anew in each round, so that the old cookie must vanish even when the header is empty.
    HttpToolbox::Arguments cookies = {{"stale", "1"}};
    HttpToolbox::ParseCookies(cookies, {{"cookie", test.header}, {"accept", "*/*"}});
    EXPECT_EQ(test.expected, cookies) << test.proves;
  }

  HttpToolbox::Arguments cookies = {{"stale", "1"}};
  // A header that is not found still empties the map, so no cookies of an earlier request remain
  // in it.
  HttpToolbox::ParseCookies(cookies, {{"Cookie", "a=1"}});
  EXPECT_TRUE(cookies.empty()) << "headers are looked up by their lower-case name only";
}
