/*
 * Checks how route expressions are turned into path patterns, how invalid expressions are
 * reported, and that the router built on them gives the same answers as trying each expression in
 * turn. A pattern consists of literal levels, numbered placeholders for one level, and a final "*"
 * for whatever remains. The last test feeds one route table to both the router and a plain linear
 * scan, writes both results in the same text form and compares them for every pair of path and
 * method.
 */
#include "Rest/RestRouter.h"
#include "Rest/RoutePatterns.h"

#include "MorvaneException.h"

#include <gtest/gtest.h>

#include <boost/regex.hpp>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  typedef std::vector<std::string> Strings;
}

TEST(RoutePatterns, LevelsOfTheExpressionBecomeLevelsOfTheTree)
{
  // The number in braces is the position of the level counted from 0, not that of the capture
  // group: in "/queries/{1}/answers/{3}/content" the levels 0, 2 and 4 are literal. That is why
  // "/peers/[^/]+/system" has a {1} without any group. A form that cannot be expressed as a level
  // turns it and all that follows into "*"; where the form may alter the level before it, as in
  // "/a/?", that level is given up too.
  const struct
  {
    const char* expression;
    Strings patterns;
    // clang-format off
  } cases[] = {
    { "/",                                      {"/"} },
    { "/jobs",                                  {"/jobs"} },
    { "/tools/create-dicom",                    {"/tools/create-dicom"} },
    { "/queries/([^/]+)/answers/([^/]+)/content", {"/queries/{1}/answers/{3}/content"} },
    { "/peers/[^/]+/system",                    {"/peers/{1}/system"} },
    { "/(patients|studies)/([^/]+)/modify",     {"/patients/{1}/modify", "/studies/{1}/modify"} },
    { "/(?:a|b)/x",                             {"/a/x", "/b/x"} },
    { "/items/([^/]+)/(.*)",                    {"/items/{1}/*"} },
    { "/instances/([^/]+)/frames/([0-9]+)",     {"/instances/{1}/frames/*"} },  // any other form
    { "/a/",                                    {"/a/*"} },        // an empty level
    { "/a//b",                                  {"/a/*"} },
    { "/x/a\\/b",                               {"/x/*"} },        // an escaped "/"
    { "/x/[/]y",                                {"/x/*"} },        // a "/" in a bracket
    { "/x/a/?",                                 {"/x/*"} },        // an optional "/"
    { "/a/?",                                   {"/*"} },
    { "/ab/*c",                                 {"/*"} },          // "/abc" matches
    { "/x/a|/b",                                {"/*"} },          // an alternative outside the levels
    { "(?i)/jobs",                              {"/*"} },          // a modifier
    { "/x/(?i)jobs",                            {"/*"} },
    { "/x/(?=j)jobs",                           {"/*"} },
    { "(/a|/b)",                                {"/*"} },          // no leading "/"
    { ".*",                                     {"/*"} },
    { "/(.*)",                                  {"/*"} },
  };
  // clang-format on

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.expression);
    Strings patterns;
    TranslateRouteExpression(patterns, c.expression);
    EXPECT_EQ(c.patterns, patterns);
  }
}

TEST(RoutePatterns, TooManyAlternativesBecomeAWildcard)
{
  // Builds "(a0|a1|...|a9)", ten alternatives for one level.
  std::string level = "(a0";
  for (int i = 1; i < 10; i++)
  {
    level += "|a" + std::to_string(i);
  }
  level += ")";

  Strings patterns;
  TranslateRouteExpression(patterns, "/" + level + "/" + level + "/x");
  // Expanding both levels would give 10 x 10 patterns. The second becomes {1} rather than "*", so
  // the literal "x" behind it is kept.
  ASSERT_EQ(10u, patterns.size()) << "the first level is expanded, 100 would be too many";
  EXPECT_EQ("/a0/{1}/x", patterns[0]);
  EXPECT_EQ("/a9/{1}/x", patterns[9]);
}

namespace
{
  // The router as it was before the tree: every route's expression in registration order.
  std::string AnswerOfALinearScan(const std::vector<std::pair<RestMethod, std::string>>& routes,
                                  RestMethod method, const std::string& path)
  {
    // Methods of routes that match the path but not the method, in registration order. They matter
    // only if no later route accepts the request.
    std::string allowed;
    for (size_t i = 0; i < routes.size(); i++)
    {
      boost::smatch what;
      // regex_match needs the whole path to match, not just a part of it.
      if (!boost::regex_match(path, what, boost::regex(routes[i].second)))
      {
        continue;
      }
      if (routes[i].first != method)
      {
        const std::string name = EnumerationToString(routes[i].first);
        // The commas around both texts make this a comparison of whole names, so that a name
        // contained in a longer one is not taken for a duplicate.
        if (("," + allowed + ",").find("," + name + ",") == std::string::npos)
        {
          allowed += (allowed.empty() ? "" : ",") + name;
        }
        continue;
      }

      // The first route that fits both path and method wins. Group 0 is the whole match and is
      // skipped: GET /patients/p1 gives "route 3 [patients] [p1]".
      std::string answer = "route " + std::to_string(i);
      for (size_t g = 1; g < what.size(); g++)
      {
        answer += " [" + what[static_cast<int>(g)].str() + "]";
      }
      return answer;
    }
    // PUT /patients/p1 fits routes 3, 4 and 17 by path only, so the answer lists the names of GET,
    // DELETE and POST.
    return allowed.empty() ? "none" : "405 " + allowed;
  }
}

TEST(RoutePatterns, AnInvalidExpressionIsRefusedNamingIt)
{
  EXPECT_TRUE(boost::regex_match("/studies/1.2", CompileRouteExpression("/studies/([^/]+)")));
  // An unclosed group, an unclosed bracket and a repeat with nothing before it.
  for (const char* invalid : {"/studies/([^/]+", "/studies/[", "*studies"})
  {
    try
    {
      CompileRouteExpression(invalid);
      // Reached only if no exception was thrown; the loop still goes on to the other expressions.
      ADD_FAILURE() << invalid << ": compiled";
    }
    catch (MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_BadParameterType, e.GetErrorCode()) << invalid;
      // The expression must appear in quotes, so that the message tells which route is at fault.
      EXPECT_NE(std::string::npos,
                std::string(e.GetDetails()).find("\"" + std::string(invalid) + "\""))
        << e.GetDetails();
    }
  }
}

TEST(RestRouter, AnswersAsALinearScanOfTheExpressionsWould)
{
  // The position in this list is the number shown in the answers, and the order decides between
  // overlapping routes: GET /patients fits routes 1 and 2 and must give 1. Inserting a route
  // shifts the numbers, but both sides of the comparison shift alike.
  const std::vector<std::pair<RestMethod, std::string>> routes = {
    {RestMethod_Get, "/"},
    {RestMethod_Get, "/patients"},
    {RestMethod_Get, "/(patients|studies|series|instances)"},
    {RestMethod_Get, "/(patients|studies|series|instances)/([^/]+)"},
    {RestMethod_Delete, "/(patients|studies|series|instances)/([^/]+)"},
    {RestMethod_Get, "/patients/([^/]+)/studies"},
    {RestMethod_Post, "/(patients|studies|series)/([^/]+)/modify"},
    {RestMethod_Get, "/instances/([^/]+)/frames/([0-9]+)"},
    {RestMethod_Get, "/instances/special"},  // after the wildcard route: never reached by GET
    {RestMethod_Put, "/instances/special"},
    {RestMethod_Get, "/tools/log-level"},
    {RestMethod_Put, "/tools/log-level"},
    {RestMethod_Get, "/files/([^/]+)/(.*)"},
    {RestMethod_Get, "/optional/?"},
    {RestMethod_Get, "/ab/*c"},
    {RestMethod_Get, "(?i)/upper"},
    {RestMethod_Get, "/x/a|/alternative"},
    {RestMethod_Post, "/(.*)"},
  };

  // The final POST route takes any path with a leading "/", so only "" and "no-slash" can end as
  // "none"; for the others a method without a route gives a 405.
  const char* const paths[] = {
    "/",
    "/patients",
    "/studies",
    "/nothing",
    "/patients/p1",
    "/patients/p1/",
    "/patients/p1/studies",
    "/patients/p1/series",
    "/series/s1/modify",
    "/instances/i1/modify",
    "/instances/i1/frames/12",
    "/instances/i1/frames/x",
    "/instances/special",
    "/tools/log-level",
    "/files/f/a/b/c",
    "/files/f/",
    "/files/f",
    "/optional",
    "/optional/",
    "/abc",
    "/ab/c",
    "/ab//c",
    "/UPPER",
    "/upper",
    "/alternative",
    "/x/a",
    "/a//b",
    "//",
    "",
    "no-slash",
  };

  RestRouter router;
  for (size_t i = 0; i < routes.size(); i++)
  {
    // The index is copied into each handler, which runs long after the loop has moved on. The text
    // has to match the form used by the linear scan.
    router.Register(routes[i].first, routes[i].second,
                    [i](RestAnswer& answer, const RestRequest& request) {
                      std::string text = "route " + std::to_string(i);
                      for (const std::string& group : request.groups)
                      {
                        text += " [" + group + "]";
                      }
                      answer.SetBody(text, "text/plain");
                    });
  }

  for (const char* path : paths)
  {
    for (RestMethod method : {RestMethod_Get, RestMethod_Post, RestMethod_Put, RestMethod_Delete})
    {
      SCOPED_TRACE(std::string(EnumerationToString(method)) + " " + path);
      RestRequest request;
      request.method = method;
      request.path = path;
      RestAnswer answer;

      // Stays "none" when Dispatch returns false. A refused method counts as dispatched and is
      // recognized by the kind of the answer.
      std::string observed = "none";
      if (router.Dispatch(answer, request))
      {
        observed = answer.GetKind() == RestAnswer::Kind_MethodNotAllowed
                     ? "405 " + answer.GetAllowedMethods()
                     : answer.GetBody();
      }
      EXPECT_EQ(AnswerOfALinearScan(routes, method, path), observed);
      // Matches looks at the path alone, so it must be true for a 405 as well: GET /nothing is
      // refused, yet the path matches route 17.
      EXPECT_EQ(observed != "none", router.Matches(path));
    }
  }
}
