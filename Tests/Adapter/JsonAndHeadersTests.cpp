/*
 * Checks the JSON helpers, the conversion of HTTP headers between the host's arrays and a map, and
 * the MIME type lookup. The JSON tests pass text through the readers and writers and look at the
 * values, the exact output and the error lines logged in the fake host. The header tests go both
 * ways: a request's parallel arrays become a map, and a map becomes arrays for the host. One test
 * runs the whole path, from a route callback through the copied headers to a second request. Both
 * fixtures add nothing to AdapterTest and only group the tests.
 */
#include "AdapterFixture.h"

#include <functional>

using namespace MorvanePlugins;
using namespace FakeHostTesting;

class JsonTextTest : public AdapterTest
{
};


TEST_F(JsonTextTest, WritersUseTheirFixedIndentation)
{
  // The keys are set as b, then a, but a JSON object keeps them sorted, so both expected texts
  // start with a.
  Json::Value value;
  value["b"] = 1;
  value["a"]["c"] = "x";

  std::string fast, styled;
  WriteFastJson(fast, value);
  WriteStyledJson(styled, value);

  EXPECT_EQ(R"({"a":{"c":"x"},"b":1})", fast);
  // Three spaces for each level, the opening brace of a nested object on its own line, and no
  // newline at the end.
  EXPECT_EQ("{\n   \"a\" : \n   {\n      \"c\" : \"x\"\n   },\n   \"b\" : 1\n}", styled);
}


TEST_F(JsonTextTest, CommentsAreAcceptedEitherWayAndKeptOnlyWhenCollected)
{
  const std::string text = "{\n  // line comment\n  \"a\" : 1, /* block */\n  \"b\" : [2]\n}";

  Json::Value with, without;
  ASSERT_TRUE(ReadJson(with, text));
  ASSERT_TRUE(ReadJsonWithoutComments(without, text.data(), text.size()));
  EXPECT_EQ(with, without);  // comments do not take part in comparison

  // Equality ignores comments, so writing the values out again is the way to see which reader kept
  // them.
  std::string styledWith, styledWithout;
  WriteStyledJson(styledWith, with);
  WriteStyledJson(styledWithout, without);
  EXPECT_NE(std::string::npos, styledWith.find("// line comment"));
  EXPECT_EQ(std::string::npos, styledWithout.find("//"));
  EXPECT_EQ(std::string::npos, styledWithout.find("/*"));
  EXPECT_TRUE(Errors().empty());
}


TEST_F(JsonTextTest, CompactTextOfAValueWithCommentsIsJsonAgain)
{
  // Found by the JSON fuzz target: the line comment used to swallow the rest of the line.
  const std::string text = "// comment\n{\"a\": /* here */ 2, \"b\": [1 // one\n]}";
  // The text has comments before the root, before a value and after an array element, three places
  // where a parser can attach them.
  Json::Value with;
  ASSERT_TRUE(ReadJson(with, text));

  std::string fast;
  WriteFastJson(fast, with);
  EXPECT_EQ(R"({"a":2,"b":[1]})", fast);

  Json::Value again;
  // Reading the compact text back shows that it is complete JSON, beyond matching the expected
  // string.
  ASSERT_TRUE(ReadJsonWithoutComments(again, fast));
  EXPECT_EQ(with, again);
  EXPECT_TRUE(Errors().empty());
}


TEST_F(JsonTextTest, ReadersReportInvalidTextWithOneLine)
{
  const struct
  {
    const char* name;
    // Each lambda picks one overload, so both readers are tried with a string and with a pointer
    // and size. Null with size 0 has to fail like an empty string.
    std::function<bool(Json::Value&)> read;
  } cases[] = {
    {"string", [](Json::Value& v) { return ReadJson(v, std::string("{\"a\": }")); }},
    {"bytes", [](Json::Value& v) { return ReadJson(v, "[1, 2", 5); }},
    {"empty string", [](Json::Value& v) { return ReadJsonWithoutComments(v, std::string()); }},
    {"null bytes", [](Json::Value& v) { return ReadJsonWithoutComments(v, nullptr, 0); }},
  };

  for (const auto& c : cases)
  {
    host_.ClearCalls();
    Json::Value value;
    EXPECT_FALSE(c.read(value)) << c.name;
    auto errors = Errors();
    // Stops here if there is no line, since the next check indexes the first one.
    ASSERT_EQ(1u, errors.size()) << c.name;
    // Compares just the prefix, because the rest is the parser's own wording.
    EXPECT_EQ(0u, errors[0].find("Cannot parse JSON: ")) << c.name;
  }
}


TEST_F(JsonTextTest, ReadsOnlyTheGivenBytes)
{
  const char text[] = "[1][2]";
  Json::Value value;
  // Three bytes cover just "[1]"; the second array lies beyond the given size.
  ASSERT_TRUE(ReadJson(value, text, 3));
  EXPECT_EQ(1u, value.size());
  EXPECT_EQ(1, value[0].asInt());
}


class HttpHeadersTest : public AdapterTest
{
};


namespace
{
  // Lives at namespace scope because the route callback is a plain function that cannot capture
  // anything. The callback fills it and the test reads it after the call.
  Json::Value profile_;

  void AsksProfileWithTheRequestHeaders(MorvanePluginRestOutput*, const char*,
                                        const MorvanePluginHttpRequest* request)
  {
    HttpHeaders headers;
    // The copy is needed because the host's request holds parallel arrays, while RestApiGet takes
    // a map.
    GetHttpHeaders(headers, request);
    RestApiGet(profile_, "/auth/user/profile", headers, true);
  }
}


TEST_F(HttpHeadersTest, CollectsRequestHeadersTheLaterValueWinning)
{
  const char* names[] = {"token", "Accept", "token"};
  const char* values[] = {"first", "*/*", "second"};
  MorvanePluginHttpRequest request{};
  request.headersCount = 3;
  request.headersKeys = names;
  request.headersValues = values;

  // The entry already present must vanish: GetHttpHeaders replaces the content of the map and does
  // not add to it.
  HttpHeaders headers{{"stale", "x"}};
  GetHttpHeaders(headers, &request);
  EXPECT_EQ((HttpHeaders{{"Accept", "*/*"}, {"token", "second"}}), headers);

  // A zeroed request has a count of 0 and null arrays, so this also shows that an empty request
  // clears the map.
  MorvanePluginHttpRequest none{};
  GetHttpHeaders(headers, &none);
  EXPECT_TRUE(headers.empty());
}


TEST_F(HttpHeadersTest, ForwardsTheBrowsersHeadersToAnotherExtension)
{
  // What the configuration API does: copy the incoming headers, then ask the access-control
  // extension's route with them.
  host_.AnswerGet("/auth/user/profile", R"({"name": "alice"})");

  // The function is a template argument, so the wrapper is itself a plain function whose address
  // fits the host's callback type.
  MorvanePluginRestCallback route = &Internals::Protect<AsksProfileWithTheRequestHeaders>;

  RouteRequest request;
  request.headers = {{"authorization", "Bearer abc"}, {"Cookie", "a=b"}};
  EXPECT_EQ(0, host_.InvokeCallback(route, "/ui/api/configuration", {}, request).result);
  EXPECT_EQ("alice", profile_["name"].asString());

  auto calls = host_.Calls(MorvanePluginService_RestApiGetWithHeaders);
  ASSERT_EQ(1u, calls.size());
  // The order is that of the map, not of the request: uppercase C sorts before lowercase a.
  EXPECT_EQ((HeaderList{{"Cookie", "a=b"}, {"authorization", "Bearer abc"}}),
            calls[0].headers);  // case kept
}


TEST_F(HttpHeadersTest, PluginHttpHeadersPointIntoTheMap)
{
  HttpHeaders map{{"b", "2"}, {"a", "1"}};
  PluginHttpHeaders lists(map);
  ASSERT_EQ(2u, lists.GetSize());
  // Compares addresses, not text: the lists borrow the strings of the map, so the map must stay
  // alive and unchanged while they are in use.
  EXPECT_EQ(map.begin()->first.c_str(), lists.GetNames()[0]);
  EXPECT_STREQ("b", lists.GetNames()[1]);
  EXPECT_STREQ("2", lists.GetValues()[1]);

  // The extra parentheses keep this from being read as a function declaration. The temporary map
  // is gone after this line, but without entries no pointer into it remains.
  PluginHttpHeaders empty((HttpHeaders()));
  EXPECT_EQ(0u, empty.GetSize());
  EXPECT_EQ(nullptr, empty.GetNames());
  EXPECT_EQ(nullptr, empty.GetValues());
}


TEST_F(HttpHeadersTest, AutodetectMimeTypeFallsBackToOctetStream)
{
  host_.SetMimeType("app/index.html", "text/html");

  EXPECT_STREQ("text/html", AutodetectMimeType("app/index.html"));
  EXPECT_STREQ("application/octet-stream", AutodetectMimeType("unknown.bin"));  // host gives null

  // A failing service must give the same fallback as an unknown type, even for a path that has a
  // registered type.
  host_.FailService(MorvanePluginService_AutodetectMimeType, 1);
  EXPECT_STREQ("application/octet-stream", AutodetectMimeType("app/index.html"));

  auto calls = host_.Calls(MorvanePluginService_AutodetectMimeType);
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ("unknown.bin", calls[1].Text(0));
}
