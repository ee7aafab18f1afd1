/*
 * Pins down how ParseRequestTarget splits a raw request target into a decoded path and ordered
 * query pairs, and which targets it refuses with ErrorCode_BadUri.
 */
#include "Rest/RequestTarget.h"

#include "MorvaneException.h"

#include <gtest/gtest.h>

using namespace Morvane;
using namespace Morvane::DevHost;

TEST(RequestTarget, DecodesPathOnceAndQueryInOrder)
{
  struct Case
  {
    const char* target;
    const char* path;
    RestPairs arguments;
  };
  // Decoding runs once, so "%252F" gives "%2F" and not "/". Broken escapes stay as written, "+" is
  // a space only in the query, and the empty piece in "&&" gives no pair.
  const Case cases[] = {
    {"/plain", "/plain", {}},
    {"/a%2Fb/%252F", "/a/b/%2F", {}},
    {"/plus+stays", "/plus+stays", {}},
    {"/bad%zzescape%4", "/bad%zzescape%4", {}},
    {"/q?b=2&a=1&b=3", "/q", {{"b", "2"}, {"a", "1"}, {"b", "3"}}},
    {"/q?name=J%C3%B6rg+M&empty=&flag&&x=a=b",
     "/q",
     {{"name", "J\xc3\xb6rg M"}, {"empty", ""}, {"flag", ""}, {"x", "a=b"}}},
    {"/q?", "/q", {}},
  };

  for (const Case& c : cases)
  {
    std::string path;
    RestPairs arguments;
    ParseRequestTarget(path, arguments, c.target);
    EXPECT_EQ(c.path, path) << c.target;
    EXPECT_EQ(c.arguments, arguments) << c.target;
  }
}

TEST(RequestTarget, RefusesTargetsThatCannotBeRouted)
{
  for (const char* target : {"", "relative", "?x=1", "/nul%00inside", "/q?k=%00"})
  {
    // A value set beforehand shows that a refused target leaves the output path alone.
    std::string path = "unchanged";
    RestPairs arguments;
    try
    {
      ParseRequestTarget(path, arguments, target);
      ADD_FAILURE() << "accepted: " << target;
    }
    catch (const MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_BadUri, e.GetErrorCode()) << target;
      EXPECT_EQ("unchanged", path);
    }
  }
}
