/*
 * Checks how URI patterns are parsed and matched, and how a tree of them finds the handlers for a
 * URI, lists directories and describes itself. Handlers made by Answer write a name into the call,
 * and RecordingVisitor runs them and turns each visit into a short string, so a test can compare
 * both which resources were reached and in what order. The tree is queried with URIs already split
 * into components, which is what Split provides. A visitor's return value decides whether a lookup
 * goes on to further matches.
 */
#include "RestApiHierarchy.h"

#include "ExpectThrows.h"
#include "LogCapture.h"
#include "Toolbox.h"

#include <gtest/gtest.h>

#include <json/value.h>

using namespace Morvane;

namespace
{
  std::vector<std::string> Split(const std::string& uri)
  {
    std::vector<std::string> components;
    Toolbox::SplitUriComponents(components, uri);
    return components;
  }

  // Records every resource reached, and runs its GET handler; stops at the first match unless
  // told to go on.
  class RecordingVisitor : public RestApiHierarchy::IVisitor
  {
  public:
    // Becomes the result of Visit. True accepts the match and ends the lookup; false lets it go on
    // to the next candidate.
    bool stop = true;
    std::vector<std::string> visits;  // the handler's answer, arguments and trailing

    bool Visit(const RestApiHierarchy::Resource& resource, const std::vector<std::string>& uri,
               bool hasTrailing, const std::map<std::string, std::string>& arguments,
               const std::vector<std::string>& trailing) override
    {
      RestApiGetCall call;
      call.uri = uri;
      call.uriArguments = arguments;
      call.trailing = trailing;
      std::string visit;
      // Handle returns false when the resource has no GET handler, and the answer part then stays
      // empty while the visit is still recorded.
      if (resource.Handle(call))
      {
        visit = call.uriArguments["answer"];
      }
      // Reads the arguments passed in, not those of the call, so the "answer" entry added by the
      // handler does not show up as a URI argument.
      for (const auto& argument : arguments)
      {
        visit += " " + argument.first + "=" + argument.second;
      }
      visit += hasTrailing ? " +" : "";
      for (const std::string& component : trailing)
      {
        visit += " " + component;
      }
      visits.push_back(visit);
      return stop;
    }
  };

  std::function<void(RestApiGetCall&)> Answer(const std::string& name)
  {
    // Captures the name by value because the handler is stored in a tree and runs after this
    // function has returned. The key "answer" must match the one read in Visit.
    return [name](RestApiGetCall& call) { call.uriArguments["answer"] = name; };
  }
}

TEST(HttpMethod, Texts)
{
  EXPECT_STREQ("GET", EnumerationToString(HttpMethod_Get));
  EXPECT_STREQ("POST", EnumerationToString(HttpMethod_Post));
  EXPECT_STREQ("DELETE", EnumerationToString(HttpMethod_Delete));
  EXPECT_STREQ("PUT", EnumerationToString(HttpMethod_Put));
  // A number outside the four methods gives "?" and does not throw, unlike HasHandler, which
  // refuses the same value.
  EXPECT_STREQ("?", EnumerationToString(static_cast<HttpMethod>(4)));
}

TEST(RestApiPath, ParsesLevelsWildcardsAndTheTrailingStar)
{
  const RestApiPath path("/patients/{id}/*");
  // The final star is not a level: it is reported by IsUniversalTrailing alone, which leaves
  // "patients" and "{id}".
  ASSERT_EQ(2u, path.GetLevelCount());
  EXPECT_TRUE(path.IsUniversalTrailing());
  EXPECT_FALSE(path.IsWildcardLevel(0));
  EXPECT_EQ("patients", path.GetLevelName(0));
  EXPECT_TRUE(path.IsWildcardLevel(1));
  EXPECT_EQ("id", path.GetWildcardName(1));
  // Two kinds of misuse have two error codes: asking a level for the wrong kind of name is
  // BadParameterType, while an index past the last level is ParameterOutOfRange.
  ExpectMorvaneError(ErrorCode_BadParameterType, [&] { path.GetWildcardName(0); });
  ExpectMorvaneError(ErrorCode_BadParameterType, [&] { path.GetLevelName(1); });
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { path.IsWildcardLevel(2); });
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { path.GetLevelName(2); });

  // Splits into "a", "{", "{}{b}" and "{}". A single brace is too short to be a wildcard and stays
  // a fixed name, whereas "{}" is a wildcard with an empty name.
  const RestApiPath braces("/a/{/{}{b}/{}");
  ASSERT_EQ(4u, braces.GetLevelCount());
  EXPECT_EQ("{", braces.GetLevelName(1));
  EXPECT_EQ("}{b", braces.GetWildcardName(2)) << "only the outer braces count";
  EXPECT_EQ("", braces.GetWildcardName(3));
  // A star means a tail only at the very end of the pattern.
  EXPECT_FALSE(RestApiPath("/a/*/b").IsUniversalTrailing());
  ExpectMorvaneError(ErrorCode_BadUri, [] { RestApiPath path("a//b"); });
}

TEST(RestApiPath, MatchesUris)
{
  // For a row that does not match, the arguments and trailing are what must be left in the
  // outputs. Empty arguments there mean that the outputs are not compared, as for "/Patients/12",
  // which fails on case.
  const struct
  {
    const char* pattern;
    const char* uri;
    bool matches;
    std::map<std::string, std::string> arguments;
    std::vector<std::string> trailing;
  } cases[] = {
    {"/patients/{id}/*", "/patients/12", true, {{"id", "12"}}, {}},
    {"/patients/{id}/*", "/patients/12/a/b", true, {{"id", "12"}}, {"a", "b"}},
    {"/patients/{id}/*", "/patients", false, {{"old", "kept"}}, {"old"}},
    {"/patients/{id}", "/patients/12/a", false, {{"old", "kept"}}, {"old"}},
    {"/patients/{id}", "/Patients/12", false, {}, {}},
    {"/{a}/{b}", "/x/y", true, {{"a", "x"}, {"b", "y"}}, {}},
    {"/", "/", true, {}, {}},
    {"/*", "/", true, {}, {}},
    {"/*", "/a/b/c", true, {}, {"a", "b", "c"}},
  };
  for (const auto& entry : cases)
  {
    // Filled with stale values to show that a match replaces them, while a URI with too few or too
    // many components leaves them as they were.
    std::map<std::string, std::string> arguments = {{"old", "kept"}};
    std::vector<std::string> trailing = {"old"};
    EXPECT_EQ(entry.matches, RestApiPath(entry.pattern).Match(arguments, trailing, entry.uri))
      << entry.pattern << " " << entry.uri;
    if (entry.matches || !entry.arguments.empty())
    {
      EXPECT_EQ(entry.arguments, arguments) << entry.pattern << " " << entry.uri;
      EXPECT_EQ(entry.trailing, trailing) << entry.pattern << " " << entry.uri;
    }
  }

  // A fixed level that differs after a wildcard was read leaves that wildcard behind.
  std::map<std::string, std::string> arguments;
  std::vector<std::string> trailing;
  EXPECT_FALSE(RestApiPath("/{x}/b").Match(arguments, trailing, "/a/c"));
  EXPECT_EQ((std::map<std::string, std::string>{{"x", "a"}}), arguments);
  EXPECT_TRUE(RestApiPath("/{x}/b").Match(Split("/a/b")));
}

TEST(RestApiHierarchy, FixedLevelsComeBeforeWildcardsAndTailsLast)
{
  RestApiHierarchy tree;
  // The same prefix is registered with a fixed level, two wildcards of different names and a tail,
  // so that a single URI such as "/a/b" has four candidates.
  tree.Register("/a/b", Answer("ab"));
  tree.Register("/a/{x}", Answer("ax"));
  tree.Register("/a/{y}", Answer("ay"));
  tree.Register("/a/*", Answer("a*"));
  tree.Register("/a/{x}/c", Answer("axc"));

  const struct
  {
    const char* uri;
    std::vector<std::string> all;  // every match in the order tried
  } cases[] = {
    {"/a/b", {"ab", "ax x=b", "ay y=b", "a* + b"}},
    {"/a/q", {"ax x=q", "ay y=q", "a* + q"}},
    {"/a/q/c", {"axc x=q", "a* + q c"}},
    {"/a", {"a* +"}},
    {"/z", {}},
    {"/", {}},
  };
  for (const auto& entry : cases)
  {
    RecordingVisitor all;
    all.stop = false;
    // False although resources were visited: the result tells whether the visitor accepted one,
    // not whether any matched.
    EXPECT_FALSE(tree.LookupResource(Split(entry.uri), all));
    EXPECT_EQ(entry.all, all.visits) << entry.uri;

    RecordingVisitor first;
    EXPECT_EQ(!entry.all.empty(), tree.LookupResource(Split(entry.uri), first)) << entry.uri;
    if (!entry.all.empty())
    {
      // The first visitor stops after one visit, and that visit must be the one the full walk
      // tried first.
      EXPECT_EQ(std::vector<std::string>{entry.all.front()}, first.visits) << entry.uri;
    }
  }
}

TEST(RestApiHierarchy, OneHandlerPerMethodAndASecondRegistrationReplacesTheFirst)
{
  RestApiHierarchy tree;
  tree.Register("/a", Answer("first"));
  tree.Register("/a", Answer("second"));
  // The call type in the handler's signature selects the method, so this is added beside the GET
  // handler of "/a" and does not replace it.
  tree.Register("/a", std::function<void(RestApiPostCall&)>([](RestApiPostCall&) {}));
  tree.Register("/a/{x}", std::function<void(RestApiDeleteCall&)>([](RestApiDeleteCall&) {}));
  tree.Register("/a/*", std::function<void(RestApiPutCall&)>([](RestApiPutCall&) {}));

  RecordingVisitor visitor;
  ASSERT_TRUE(tree.LookupResource(Split("/a"), visitor));
  EXPECT_EQ(std::vector<std::string>{"second"}, visitor.visits);

  std::set<HttpMethod> methods;
  tree.GetAcceptedMethods(methods, Split("/a"));
  EXPECT_EQ((std::set<HttpMethod>{HttpMethod_Get, HttpMethod_Post}), methods);
  // Cleared before each query so that methods found for the previous URI cannot satisfy the next
  // check.
  methods.clear();
  tree.GetAcceptedMethods(methods, Split("/a/1"));
  EXPECT_EQ((std::set<HttpMethod>{HttpMethod_Delete}), methods) << "tails add nothing";
  methods.clear();
  tree.GetAcceptedMethods(methods, Split("/b"));
  EXPECT_TRUE(methods.empty());

  RestApiHierarchy::Resource resource;
  EXPECT_TRUE(resource.IsEmpty());
  RestApiPutCall put;
  // Without a handler for the method, Handle returns false and runs nothing. After the
  // registration below, the same call object succeeds and carries the body written by the handler.
  EXPECT_FALSE(resource.Handle(put));
  resource.Register(
    std::function<void(RestApiPutCall&)>([](RestApiPutCall& call) { call.body = "done"; }));
  EXPECT_FALSE(resource.IsEmpty());
  EXPECT_TRUE(resource.HasHandler(HttpMethod_Put));
  EXPECT_FALSE(resource.HasHandler(HttpMethod_Get));
  EXPECT_TRUE(resource.Handle(put));
  EXPECT_EQ("done", put.body);
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [&] { resource.HasHandler(static_cast<HttpMethod>(4)); });
}

TEST(RestApiHierarchy, DirectoriesAndTheSiteMap)
{
  RestApiHierarchy tree;
  tree.Register("/c", Answer("c"));
  tree.Register("/a/b", Answer("ab"));
  tree.Register("/a/d", Answer("ad"));
  tree.Register("/w/{x}/b", Answer("wxb"));
  tree.Register("/w/{x}/e", Answer("wxe"));
  tree.Register("/t/*", Answer("t"));

  // A place is listed only if its children are all fixed names: "/w" has a wildcard and "/t" a
  // tail, so neither is. "/w/7" goes through the wildcard and lists what lies below it, and the
  // leaf "/a/b" gives an empty array, which differs from a path that does not exist.
  const struct
  {
    const char* uri;
    bool listed;
    const char* names;
  } cases[] = {{"/", true, "a c t w"},  {"/a", true, "b d"},   {"/a/b", true, ""},
               {"/w", false, ""},       {"/w/7", true, "b e"}, {"/t", false, ""},
               {"/nothing", false, ""}, {"/a/b/c", false, ""}};
  for (const auto& entry : cases)
  {
    // Starts as a string so that the array check below fails if a successful call did not write
    // its result.
    Json::Value result = "untouched";
    EXPECT_EQ(entry.listed, tree.GetDirectory(result, Split(entry.uri))) << entry.uri;
    if (entry.listed)
    {
      ASSERT_TRUE(result.isArray()) << entry.uri;
      std::string names;
      for (const Json::Value& name : result)
      {
        names += (names.empty() ? "" : " ") + name.asString();
      }
      EXPECT_EQ(entry.names, names) << entry.uri;
    }
  }

  RestApiHierarchy small;
  small.Register("/a/{x}/b", Answer("axb"));
  Json::Value map;
  small.CreateSiteMap(map);
  Json::Value expected = Json::objectValue;
  // In the site map a wildcard appears in angle brackets and a leaf is an empty object. Indexing
  // creates the levels in between.
  expected["a"]["<x>"]["b"] = Json::objectValue;
  EXPECT_EQ(expected, map);
}

TEST(RestApiHierarchy, ExploringVisitsEveryResourceWithItsPattern)
{
  RestApiHierarchy tree;
  tree.Register("/a/{x}/b", Answer("axb"));
  tree.Register("/a/{x}/*", Answer("ax*"));
  tree.Register("/c", Answer("c"));

  RecordingVisitor visitor;
  std::vector<std::string> paths;
  // A local class cannot use the variables of the enclosing function, so it gets a pointer to the
  // list, which must be set before exploring.
  struct PathVisitor : RestApiHierarchy::IVisitor
  {
    std::vector<std::string>* paths;
    bool Visit(const RestApiHierarchy::Resource&, const std::vector<std::string>& uri,
               bool hasTrailing, const std::map<std::string, std::string>& arguments,
               const std::vector<std::string>&) override
    {
      std::string path;
      for (const std::string& component : uri)
      {
        path += "/" + component;
      }
      paths->push_back(path + (hasTrailing ? "/*" : "") + " " + std::to_string(arguments.size()));
      // Does not end the walk: three resources are expected below although each visit returns
      // true, in contrast to LookupResource.
      return true;
    }
  } pathVisitor;
  pathVisitor.paths = &paths;
  tree.ExploreAllResources(pathVisitor, {}, {});
  EXPECT_EQ((std::vector<std::string>{"/a/{x}/* 1", "/a/{x}/b 1", "/c 0"}), paths);

  RestApiHierarchy twice;
  // Registration accepts the repeated name. The error appears only when exploring, where both
  // levels would need the same key in the arguments.
  twice.Register("/a/{x}/b/{x}", Answer("twice"));
  LogCapture log;
  ExpectMorvaneError(ErrorCode_InternalError, "Twice the same URI argument in a path: x",
                     [&] { twice.ExploreAllResources(pathVisitor, {}, {}); });
}
