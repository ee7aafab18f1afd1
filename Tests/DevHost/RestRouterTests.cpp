/*
 * Exercises RestRouter by registering handlers under regular expressions and dispatching hand-made
 * requests, with no server involved. Handlers from Answering write their text and the captured
 * groups into the answer, so its body tells which route ran. Earlier registrations take
 * precedence, which makes the order of the Register calls part of the set-up. The last test covers
 * RestAnswer alone: who deletes the file behind a file answer, and when.
 */
#include "Rest/RestRouter.h"

#include "MorvaneException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // The handler keeps its own copy of the text, as it outlives this call. With the text "deep" and
  // the groups "a" and "b/c" it answers "deep[a][b/c]".
  RestHandler Answering(const std::string& text)
  {
    return [text](RestAnswer& answer, const RestRequest& request) {
      std::string groups;
      for (const std::string& group : request.groups)
      {
        groups += "[" + group + "]";
      }
      answer.SetBody(text + groups, "text/plain");
    };
  }

  RestRequest Make(RestMethod method, const std::string& path)
  {
    RestRequest request;
    request.method = method;
    request.path = path;
    return request;
  }
}

TEST(RestRouter, FirstMatchingRouteWinsWithItsGroups)
{
  RestRouter router;
  router.RegisterGet("/items/special", Answering("special"));
  router.RegisterGet("/items/([^/]+)", Answering("item"));
  router.RegisterGet("/items/([^/]+)/(.*)", Answering("deep"));
  // Its handler does not run: "/items/([^/]+)" above matches the same path and was registered
  // earlier.
  router.RegisterGet("/items/never", Answering("never"));

  const std::pair<const char*, const char*> cases[] = {
    {"/items/special", "special"},
    {"/items/never", "item[never]"},
    {"/items/a/b/c", "deep[a][b/c]"},
  };
  for (const auto& c : cases)
  {
    RestRequest request = Make(RestMethod_Get, c.first);
    RestAnswer answer;
    ASSERT_TRUE(router.Dispatch(answer, request)) << c.first;
    EXPECT_EQ(c.second, answer.GetBody()) << c.first;
  }

  RestRequest partial = Make(RestMethod_Get, "/items");
  RestAnswer untouched;
  EXPECT_FALSE(router.Dispatch(untouched, partial)) << "the whole path must match";
  EXPECT_EQ(RestAnswer::Kind_Empty, untouched.GetKind());
}

TEST(RestRouter, OtherMethodsOfAMatchingPathGive405WithAllow)
{
  RestRouter router;
  router.RegisterGet("/things", Answering("list"));
  router.RegisterPost("/things", Answering("create"));
  router.RegisterGet("/(.*)", Answering("any"));

  // The path matches both "/things" routes and "/(.*)", but none of them takes DELETE. Dispatch
  // still returns true, since the 405 is an answer, and GET is listed once although two routes
  // offer it.
  RestRequest request = Make(RestMethod_Delete, "/things");
  RestAnswer answer;
  ASSERT_TRUE(router.Dispatch(answer, request));
  EXPECT_EQ(RestAnswer::Kind_MethodNotAllowed, answer.GetKind());
  EXPECT_EQ(405, answer.GetHttpStatus());
  EXPECT_EQ("GET,POST", answer.GetAllowedMethods()) << "each method named once";

  // A route with the right path but another method is passed over, so the POST gets past the GET
  // route registered first.
  RestRequest post = Make(RestMethod_Post, "/things");
  RestAnswer created;
  ASSERT_TRUE(router.Dispatch(created, post));
  EXPECT_EQ("create", created.GetBody());
}

TEST(RestRouter, TurnsHandlerFailuresIntoErrorAnswers)
{
  RestRouter router;
  router.RegisterGet("/framework", [](RestAnswer&, const RestRequest&) {
    throw MorvaneException(ErrorCode_InexistentTag, "no such tag", false);
  });
  router.RegisterGet("/standard",
                     [](RestAnswer&, const RestRequest&) { throw std::runtime_error("boom"); });

  // What each thrown exception has to turn into: the framework's exception keeps its own code,
  // here with status 404, while the standard one becomes an internal error with 500. In both, the
  // exception's text reaches the body.
  struct Case
  {
    const char* path;
    ErrorCode code;
    uint16_t status;
    const char* details;
  };
  const Case cases[] = {
    {"/framework", ErrorCode_InexistentTag, 404, "no such tag"},
    {"/standard", ErrorCode_InternalError, 500, "boom"},
  };
  for (const Case& c : cases)
  {
    RestRequest request = Make(RestMethod_Get, c.path);
    RestAnswer answer;
    ASSERT_TRUE(router.Dispatch(answer, request));
    EXPECT_EQ(RestAnswer::Kind_Error, answer.GetKind());
    EXPECT_EQ(c.code, answer.GetErrorCode());
    EXPECT_EQ(c.status, answer.GetHttpStatus());
    EXPECT_NE(std::string::npos, answer.GetBody().find(c.details));
    EXPECT_EQ("application/json", answer.GetContentType());
  }
}

TEST(RestRouter, RefusesAnExpressionThatDoesNotCompile)
{
  RestRouter router;
  try
  {
    // The group is never closed, so the expression is invalid. This has to come up at
    // registration, not at the first request.
    router.RegisterGet("/broken/(", Answering("x"));
    FAIL() << "no exception";
  }
  catch (const MorvaneException& e)
  {
    EXPECT_EQ(ErrorCode_BadParameterType, e.GetErrorCode());
  }
}

TEST(RestAnswer, DeletesAnOwnedFileUnlessReleased)
{
  const std::string owned = testing::TempDir() + "/devhost-owned.bin";
  const std::string released = testing::TempDir() + "/devhost-released.bin";
  for (const std::string& path : {owned, released})
  {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fputs("bytes", file);
    fclose(file);
  }

  {
    RestAnswer answer;
    // The last argument hands the file over to the answer, whose destructor removes it at the end
    // of this block.
    answer.SetFile(owned, "application/zip", true);
    std::string body;
    answer.ReadBody(body);
    EXPECT_EQ("bytes", body);
  }
  EXPECT_NE(0, access(owned.c_str(), F_OK)) << "dropped answer removed its file";

  {
    RestAnswer answer;
    answer.SetFile(released, "application/zip", true);
    // Takes the file back from the answer, so the destructor leaves it in place and the test has
    // to remove it itself.
    answer.ReleaseFile();
  }
  EXPECT_EQ(0, access(released.c_str(), F_OK)) << "a released file belongs to whoever took it";
  remove(released.c_str());

  // Replacing a file answer by another form also lets go of the file.
  FILE* file = fopen(owned.c_str(), "wb");
  fclose(file);
  RestAnswer replaced;
  replaced.SetFile(owned, "application/zip", true);
  // The file has to go at once, while the answer still exists, and not only in the destructor. It
  // was created anew above because the first block had already removed it.
  replaced.SetStatus(204);
  EXPECT_NE(0, access(owned.c_str(), F_OK));
}
