/*
 * Sends HTTP requests to a running host that has the test extension loaded, and checks what comes
 * back. The first tests look at plain answers: statuses, bodies, headers and JSON errors. Others
 * read back JSON from /test/echo, which shows the request as the extension received it, and from
 * /test/call and /test/tools, which report the result of calls the extension makes into the host.
 * For those, the outer HTTP status says only that the report arrived; the outcome under test is
 * inside the JSON.
 */
#include "HostFixture.h"

#include <vector>

using namespace Morvane::DevHostTests;

namespace
{
  // One request and the parts of its answer to compare. A null pointer skips a check, whereas an
  // empty string is compared, so a body of "" demands an empty body.
  struct AnswerCase
  {
    const char* what;
    const char* method;
    const char* path;
    int status;
    const char* contentType;  // null: not checked
    const char* body;         // null: not checked
    const char* headerName;   // null: none checked
    const char* headerValue;
  };

  // Some rows work in pairs: /test/body appears twice because a row can check just one header, and
  // /test/get-only is tried with a refused and an allowed method. Rows with "shadowed" in the path
  // depend on route order, since more than one route could answer them.
  const AnswerCase kAnswerCases[] = {
    {"body with its type and headers", "GET", "/test/body", 200, "text/plain", "plain body",
     "X-Test-Header", "first"},
    {"second header kept", "GET", "/test/body", 200, nullptr, nullptr, "Cache-Control", "no-cache"},
    {"redirect", "GET", "/test/redirect", 302, nullptr, "", "Location", "ui/app/"},
    {"method refused with Allow", "POST", "/test/get-only", 405, nullptr, "", "Allow", "GET"},
    {"allowed method answered", "GET", "/test/get-only", 200, "text/plain", "got it", nullptr,
     nullptr},
    {"bare status", "GET", "/test/status/403", 403, nullptr, "", nullptr, nullptr},
    {"bare success status", "DELETE", "/test/status/204", 204, nullptr, "", nullptr, nullptr},
    {"success without an answer is a failure", "GET", "/test/nothing", 500, "application/json",
     nullptr, nullptr, nullptr},
    {"earlier specific route wins", "GET", "/test/echo/shadowed", 200, "text/plain", "plain body",
     nullptr, nullptr},
    {"extension route before the host's", "GET", "/plugins/shadowed", 200, "text/plain",
     "plain body", nullptr, nullptr},
    {"route of a failed extension withdrawn", "GET", "/failing/route", 404, "application/json",
     nullptr, nullptr, nullptr},
    {"unknown path", "GET", "/nowhere", 404, "application/json", nullptr, nullptr, nullptr},
    {"whole path must match", "GET", "/test/body/more", 404, nullptr, nullptr, nullptr, nullptr},
  };
}

TEST_F(HostWithTestExtension, AnswersEachKindOfExtensionAnswer)
{
  for (const AnswerCase& c : kAnswerCases)
  {
    SCOPED_TRACE(c.what);
    auto client = MakeClient();
    // Methods other than GET and POST are sent as DELETE, so a row with another method needs a new
    // branch here.
    httplib::Result result = std::string(c.method) == "GET" ? client->Get(c.path)
                             : std::string(c.method) == "POST"
                               ? client->Post(c.path, "", "text/plain")
                               : client->Delete(c.path);
    // The result is empty when no response arrived, and the lines below dereference it, hence a
    // fatal check.
    ASSERT_TRUE(result);
    EXPECT_EQ(c.status, result->status);
    if (c.contentType)
    {
      EXPECT_EQ(c.contentType, result->get_header_value("Content-Type"));
    }
    if (c.body)
    {
      EXPECT_EQ(c.body, result->body);
    }
    if (c.headerName)
    {
      EXPECT_EQ(c.headerValue, result->get_header_value(c.headerName));
    }
  }
}

TEST_F(HostWithTestExtension, BinaryBodiesArriveWhole)
{
  auto result = MakeClient()->Get("/test/binary");
  ASSERT_TRUE(result);
  // The length is given because the first byte is zero: built from the plain literal, the string
  // would be empty.
  EXPECT_EQ(std::string("\x00\x01\x02\xff", 4), result->body);
  EXPECT_EQ("application/octet-stream", result->get_header_value("Content-Type"));
}

TEST_F(HostWithTestExtension, ErrorCodesBecomeStatusesWithJsonBodies)
{
  // Code 15 with details from service 2013; code 17 without.
  Json::Value withDetails = GetJson("/test/error-details", 400);
  EXPECT_EQ("Bad file format", withDetails["Message"].asString());
  EXPECT_EQ("The test extension refuses this file", withDetails["Details"].asString());
  EXPECT_EQ(15, withDetails["ErrorCode"].asInt());

  Json::Value withoutDetails = GetJson("/test/error", 404);
  EXPECT_EQ("Unknown resource", withoutDetails["Message"].asString());
  // Without details the member must be absent, not present and empty.
  EXPECT_FALSE(withoutDetails.isMember("Details"));
}

namespace
{
  // Reads a list of two-element arrays into pairs. Order and repeated names are kept, which a map
  // would lose, and the query argument check needs both.
  std::vector<std::pair<std::string, std::string>> ToPairs(const Json::Value& list)
  {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Json::Value& pair : list)
    {
      pairs.emplace_back(pair[0].asString(), pair[1].asString());
    }
    return pairs;
  }

  // Compares name and value exactly, including case.
  bool HasHeader(const Json::Value& headers, const std::string& name, const std::string& value)
  {
    for (const auto& pair : ToPairs(headers))
    {
      if (pair.first == name && pair.second == value)
      {
        return true;
      }
    }
    return false;
  }
}

TEST_F(HostWithTestExtension, FillsTheRequestRecord)
{
  auto client = MakeClient();
  client->set_url_encode(false);  // the target goes out exactly as written here
  httplib::Headers headers = {{"X-Custom", "custom value"}};
  auto result =
    client->Post("/test/echo/a%2Fb%20c?x=1&y=%C3%A9+z&x=2&flag", headers, "payload", "text/plain");
  ASSERT_TRUE(result);
  ASSERT_EQ(200, result->status);
  Json::Value record = ParseJson(result->body);

  EXPECT_EQ("/test/echo/a/b c", record["url"].asString());  // decoded once
  EXPECT_EQ(2, record["method"].asInt());
  ASSERT_EQ(1u, record["groups"].size());
  // The captured group holds the decoded text, so the slash written as %2F is part of the group
  // and does not split the path.
  EXPECT_EQ("a/b c", record["groups"][0].asString());

  // Arguments keep their order and duplicates, so x appears twice. The plus sign becomes a space,
  // %C3%A9 becomes the two UTF-8 bytes of one letter, and "flag" without an equals sign gets an
  // empty value.
  const std::vector<std::pair<std::string, std::string>> expected = {
    {"x", "1"}, {"y", "\xc3\xa9 z"}, {"x", "2"}, {"flag", ""}};
  EXPECT_EQ(expected, ToPairs(record["get"]));

  EXPECT_TRUE(HasHeader(record["headers"], "X-Custom", "custom value"));
  for (const auto& pair : ToPairs(record["headers"]))
  {
    EXPECT_NE("REMOTE_ADDR", pair.first) << "the HTTP library's own entries are not headers";
  }
  EXPECT_EQ("payload", record["body"].asString());
}

TEST_F(HostWithTestExtension, PassesEachMethodNumber)
{
  auto client = MakeClient();
  // The four requests are sent while this array is being built, before the first check; each is
  // paired with the number the extension should see.
  const std::pair<httplib::Result, int> cases[] = {
    {client->Get("/test/echo/m"), 1},
    {client->Post("/test/echo/m", "", "text/plain"), 2},
    {client->Put("/test/echo/m", "", "text/plain"), 3},
    {client->Delete("/test/echo/m"), 4},
  };
  for (const auto& c : cases)
  {
    ASSERT_TRUE(c.first);
    EXPECT_EQ(c.second, ParseJson(c.first->body)["method"].asInt());
  }
}

namespace
{
  // One call from the extension into the host: the service number, its input, and the code and
  // part of the body expected back. The "after" flag is sent with each row, and the rows for
  // service 3015 show its effect.
  struct ServiceCase
  {
    const char* what;
    int service;
    const char* uri;
    bool after;
    const char* body;
    int code;
    const char* bodyContains;  // null: not checked
  };

  // The same URI is often called in two ways to show which routes a service reaches. /test/body
  // gives 17 (unknown resource) through 3001 but succeeds through 3010, and /plugins/shadowed does
  // the same. Service 3015 changes between these two outcomes with "after" alone. The 403 row
  // shows a bare status turned into an error code, here 45.
  const ServiceCase kServiceCases[] = {
    {"host GET", 3001, "/system", false, "", 0, "TESTAET"},
    {"host GET does not see extension routes", 3001, "/test/body", false, "", 17, nullptr},
    {"GET after extensions sees them", 3010, "/test/body", false, "", 0, "plain body"},
    {"host GET reaches the host's own route", 3001, "/plugins/shadowed", false, "", 17, nullptr},
    {"GET after extensions: extension first", 3010, "/plugins/shadowed", false, "", 0,
     "plain body"},
    {"extension's error code passes through", 3010, "/test/error-details", false, "", 15, nullptr},
    {"bare error status becomes a code", 3010, "/test/status/403", false, "", 45, nullptr},
    {"query arguments reach the route", 3010, "/test/echo/q?k=v%20w", false, "", 0, "\"v w\""},
    {"POST with body", 3011, "/test/echo/posted", false, "abc", 0, "\"body\":\"abc\""},
    {"POST to a GET-only host route", 3002, "/system", false, "", 8, nullptr},
    {"PUT", 3013, "/test/echo/put", false, "xyz", 0, "\"method\":3"},
    {"DELETE after extensions", 3012, "/test/echo/deleted", false, "", 0, nullptr},
    {"host DELETE of an extension route", 3003, "/test/echo/deleted", false, "", 17, nullptr},
    {"GET with headers, after extensions", 3015, "/test/echo/forwarded", true, "", 0,
     "\"X-Token\",\"secret\""},
    {"GET with headers, host only", 3015, "/test/echo/forwarded", false, "", 17, nullptr},
    {"generic call with headers and body", 3016, "/test/echo/called", true, "b", 0,
     "\"X-Token\",\"secret\""},
    {"malformed URI", 3001, "system", false, "", 12, nullptr},
  };
}

TEST_F(HostWithTestExtension, CallsIntoTheHostRestApi)
{
  for (const ServiceCase& c : kServiceCases)
  {
    SCOPED_TRACE(c.what);
    httplib::Params params = {{"service", std::to_string(c.service)},
                              {"uri", c.uri},
                              {"after", c.after ? "1" : "0"},
                              {"body", c.body}};
    // Encoding the values keeps the inner URI in one piece. In "/test/echo/q?k=v%20w" the question
    // mark and percent sign are escaped for the outer request, so the inner call still receives
    // them as written.
    const std::string path = "/test/call?" + httplib::detail::params_to_query_str(params);
    // Sent with each outer request; the rows that expect "X-Token" look for it in the echo of the
    // inner one.
    httplib::Headers headers = {{"X-Token", "secret"}};
    auto result = MakeClient()->Get(path, headers);
    ASSERT_TRUE(result);
    // Holds for failing rows too, because an inner error is reported through "code" and not
    // through the outer status.
    ASSERT_EQ(200, result->status);
    Json::Value answer = ParseJson(result->body);
    EXPECT_EQ(c.code, answer["code"].asInt()) << answer["body"].asString();
    if (c.code != 0)
    {
      EXPECT_EQ("", answer["body"].asString()) << "nothing is handed over on failure";
    }
    if (c.bodyContains)
    {
      EXPECT_NE(std::string::npos, answer["body"].asString().find(c.bodyContains))
        << answer["body"].asString();
    }
  }
}

TEST_F(HostWithTestExtension, GenericCallReportsStatusAndHeaders)
{
  httplib::Params params = {{"service", "3016"}, {"uri", "/test/body"}, {"after", "1"}};
  auto result = MakeClient()->Get("/test/call?" + httplib::detail::params_to_query_str(params));
  ASSERT_TRUE(result);
  Json::Value answer = ParseJson(result->body);
  // /test/body answers any method, POST included.
  EXPECT_EQ(0, answer["code"].asInt());
  EXPECT_EQ(200, answer["status"].asInt());
  // The headers arrive as a string that itself contains a JSON object, so they are parsed a second
  // time.
  Json::Value headers = ParseJson(answer["headers"].asString());
  EXPECT_EQ("text/plain", headers["Content-Type"].asString());
  EXPECT_EQ("first", headers["X-Test-Header"].asString());
}

// Asks for one report that covers the configuration, digest, MIME type, file reading and
// allocation, then repeats it with a missing file and empty data.
TEST_F(HostWithTestExtension, AnswersTheToolServices)
{
  httplib::Params params = {{"data", "abc"}, {"path", dataFile_}};
  Json::Value tools = GetJson("/test/tools?" + httplib::detail::params_to_query_str(params));

  EXPECT_EQ(0, tools["configurationCode"].asInt());
  // A string holding JSON, parsed again to reach its sections.
  Json::Value configuration = ParseJson(tools["configuration"].asString());
  EXPECT_EQ("/ui/", configuration["Lumora"]["Root"].asString())
    << "other sections reach extensions unchanged";
  EXPECT_TRUE(configuration["DicomWeb"]["Enable"].asBool())
    << "a pretended extension brings its section";

  // The well-known SHA-1 test value for "abc", the data sent above.
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", tools["sha1"].asString());
  EXPECT_EQ("text/plain", tools["mime"].asString());
  EXPECT_EQ(0, tools["fileCode"].asInt());
  EXPECT_EQ("file content", tools["file"].asString());
  EXPECT_EQ(0, tools["allocationCode"].asInt());
  EXPECT_EQ(1000, tools["allocatedSize"].asInt());
  EXPECT_EQ(2, tools["unknownServiceCode"].asInt());

  // Reading the file fails with code 13 and hands over no content, yet the MIME type is still
  // found, so it depends on the .png ending and not on the file being there.
  Json::Value missing = GetJson("/test/tools?path=/no/such/file.png&data=");
  EXPECT_EQ(13, missing["fileCode"].asInt());
  EXPECT_EQ("", missing["file"].asString());
  EXPECT_EQ("image/png", missing["mime"].asString());
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", missing["sha1"].asString())
    << "digest of nothing";
}
