/*
 * Checks the wrappers around the host's REST, HTTP client, file and DICOM services. A test scripts
 * answers in the fake host, calls a wrapper, then inspects both the result and the recorded call.
 * The REST and HTTP wrappers share one policy: true for success, false for a missing resource, an
 * exception carrying the host's code for other failures. The file and DICOM wrappers throw for a
 * missing item as well. Results are output parameters or a reusable memory buffer, so several
 * tests fill them beforehand to see what a call leaves alone.
 */
#include "AdapterFixture.h"

#include <cstdint>
#include <functional>

using namespace MorvanePlugins;
using namespace FakeHostTesting;

class RestApiTest : public AdapterTest
{
};


TEST_F(RestApiTest, ExtensionsFlagChoosesTheService)
{
  // One scripted answer per method serves both services of a pair, since each case below runs once
  // with the flag clear and once with it set.
  host_.AnswerGet("/g", "{}");
  host_.AnswerPost("/p", "{}");
  host_.AnswerPut("/u", "{}");
  host_.AnswerDelete("/d");

  const struct
  {
    std::function<bool(bool)> call;
    int32_t builtIn;
    int32_t afterPlugins;
  } cases[] = {
    {[](bool flag) {
       MemoryBuffer b;
       return b.RestApiGet("/g", flag);
     },
     MorvanePluginService_RestApiGet, MorvanePluginService_RestApiGetAfterPlugins},
    {[](bool flag) {
       MemoryBuffer b;
       return b.RestApiPost("/p", "x", 1, flag);
     },
     MorvanePluginService_RestApiPost, MorvanePluginService_RestApiPostAfterPlugins},
    {[](bool flag) {
       MemoryBuffer b;
       return b.RestApiPut("/u", "x", 1, flag);
     },
     MorvanePluginService_RestApiPut, MorvanePluginService_RestApiPutAfterPlugins},
    {[](bool flag) { return RestApiDelete("/d", flag); }, MorvanePluginService_RestApiDelete,
     MorvanePluginService_RestApiDeleteAfterPlugins},
  };

  for (const auto& c : cases)
  {
    for (bool flag : {false, true})
    {
      // Forgets the previous round, so that the single recorded call belongs to this combination
      // of method and flag.
      host_.ClearCalls();
      EXPECT_TRUE(c.call(flag));
      auto calls = host_.Calls();
      ASSERT_EQ(1u, calls.size());
      EXPECT_EQ(flag ? c.afterPlugins : c.builtIn, calls[0].service);
    }
  }
}


TEST_F(RestApiTest, ResultPolicyForEveryHostCode)
{
  // Code 0 gives true, 7 and 17 give false, and the rest must come out as an exception with the
  // code unchanged. The -1 row covers a negative code, which a test for positive values would
  // miss.
  const struct
  {
    MorvanePluginErrorCode code;
    bool found;
    bool throws;
  } cases[] = {
    {0, true, false},   {7, false, false},  // inexistent item
    {17, false, false},                     // unknown resource
    {13, false, true},  // inexistent file: not "no such resource" for the REST API
    {1, false, true},   {-1, false, true},
  };

  for (const auto& c : cases)
  {
    // Each round scripts the same paths again with another code, replacing the previous answer.
    // The body is supplied with failing codes too, so the outcome has to follow the code and not
    // the presence of text.
    host_.AnswerRest(MorvanePluginHttpMethod_Get, "/r", R"({"new": true})", c.code);
    host_.AnswerRest(MorvanePluginHttpMethod_Delete, "/r", "", c.code);
    host_.AnswerHttpClient(MorvanePluginHttpMethod_Get, "http://peer/r", "body", c.code);
    host_.AnswerHttpClient(MorvanePluginHttpMethod_Delete, "http://peer/r", "", c.code);

    // One call per kind of wrapper: JSON result, text result with headers, deletion, HTTP fetch
    // and HTTP deletion. All return bool, so one loop can hold them to the same rule.
    const std::function<bool()> calls[] = {
      [] {
        Json::Value v;
        return RestApiGet(v, "/r", false);
      },
      [] {
        std::string s;
        return RestApiGetString(s, "/r", HttpHeaders(), true);
      },
      [] { return RestApiDelete("/r", false); },
      [] {
        MemoryBuffer b;
        return b.HttpGet("http://peer/r", "", "");
      },
      [] { return HttpDelete("http://peer/r", "", ""); },
    };

    for (size_t i = 0; i < sizeof(calls) / sizeof(calls[0]); i++)
    {
      if (c.throws)
      {
        // The lambdas have no names, so the index i identifies the failing call in the message.
        EXPECT_EQ(c.code, ThrownCode(calls[i])) << "code " << c.code << ", call " << i;
      }
      else
      {
        EXPECT_EQ(c.found, calls[i]()) << "code " << c.code << ", call " << i;
      }
    }
  }
  // The bool or the exception is the whole report; the wrappers add no error line for a code the
  // host returned.
  EXPECT_TRUE(Errors().empty());
}


TEST_F(RestApiTest, MissingResourceLeavesResultsUntouched)
{
  Json::Value json = "previous";
  std::string text = "previous";

  // Nothing is scripted for this path, so the host reports it as missing. Text and JSON results,
  // with and without a request body, must keep their earlier value.
  EXPECT_FALSE(RestApiGet(json, "/nothing", false));
  EXPECT_FALSE(RestApiGetString(text, "/nothing", false));
  EXPECT_FALSE(RestApiPost(text, "/nothing", "x", 1, false));
  EXPECT_FALSE(RestApiPut(json, "/nothing", Json::Value(1), false));

  EXPECT_EQ("previous", json.asString());
  EXPECT_EQ("previous", text);
  EXPECT_TRUE(Errors().empty());
}


TEST_F(RestApiTest, EmptyBodyIsSuccessWithoutContent)
{
  host_.AnswerGet("/empty", "");
  host_.AnswerPost("/empty", "");

  // True says that the host accepted the call, not that the result was filled: a JSON value reused
  // across calls keeps its old content when the answer is empty.
  Json::Value json = "previous";
  EXPECT_TRUE(RestApiGet(json, "/empty", false));
  EXPECT_EQ("previous", json.asString());

  // A GET into a string does take over the empty answer, unlike the JSON form above and the POST
  // below. Callers that reuse a string have to know which form they call.
  std::string fetched = "previous";
  EXPECT_TRUE(RestApiGetString(fetched, "/empty", false));
  EXPECT_EQ("", fetched);

  std::string posted = "previous";
  EXPECT_TRUE(RestApiPost(posted, "/empty", "x", 1, false));
  EXPECT_EQ("previous", posted);

  EXPECT_TRUE(RestApiPost(json, "/empty", Json::Value(1), false));
  EXPECT_EQ("previous", json.asString());
}


TEST_F(RestApiTest, AnswersReachTheResults)
{
  host_.AnswerGet("/system", R"({"Version": "mainline"})");
  host_.AnswerPost("/tools/find", R"(["a", "b"])");
  host_.AnswerPut("/labels/x", R"({"done": 1})");

  Json::Value system, found, put;
  EXPECT_TRUE(RestApiGet(system, "/system", false));
  EXPECT_EQ("mainline", system["Version"].asString());

  Json::Value query;
  query["Level"] = "Study";
  // A JSON request body is written on one line without spaces, unlike the indented text that
  // AnswerJson sends.
  EXPECT_TRUE(RestApiPost(found, "/tools/find", query, false));
  EXPECT_EQ(2u, found.size());
  EXPECT_EQ(R"({"Level":"Study"})",
            host_.Calls(MorvanePluginService_RestApiPost)[0].body.value_or(""));

  // The raw form sends exactly the three given bytes, without turning them into a JSON string.
  EXPECT_TRUE(RestApiPut(put, "/labels/x", "raw", 3, false));
  EXPECT_EQ(1, put["done"].asInt());
  EXPECT_EQ("raw", host_.Calls(MorvanePluginService_RestApiPut)[0].body.value_or(""));
}


TEST_F(RestApiTest, InvalidJsonAnswerIsABadFileFormat)
{
  host_.AnswerGet("/broken", "<html>");
  Json::Value json = "previous";
  // The host itself succeeded here, so the error comes from parsing the answer.
  EXPECT_EQ(Morvane::ErrorCode_BadFileFormat,
            ThrownCode([&] { RestApiGet(json, "/broken", false); }));
  // Two lines are logged in order: the parser's, then the caller's. Only the start of the first is
  // compared, because the parser's own message follows it.
  auto errors = Errors();
  ASSERT_EQ(2u, errors.size());
  EXPECT_EQ(0u, errors[0].find("Cannot parse JSON: "));
  EXPECT_EQ("Cannot convert some memory buffer to JSON", errors[1]);
}


TEST_F(RestApiTest, ForwardsHeadersInTheMapsOrder)
{
  host_.AnswerGet("/auth/user/profile", R"({"name": "alice"})");

  // "token" is listed first but sent second: the map sorts by key, and 'A' (65) comes before 't'
  // (116).
  HttpHeaders headers{{"token", "t1"}, {"Authorization", "Bearer x"}};
  Json::Value profile;
  EXPECT_TRUE(RestApiGet(profile, "/auth/user/profile", headers, true));
  EXPECT_EQ("alice", profile["name"].asString());

  auto calls = host_.Calls(MorvanePluginService_RestApiGetWithHeaders);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("/auth/user/profile", calls[0].Text(0));
  // The extra parentheses keep the commas inside the braces from being read as separators of macro
  // arguments.
  EXPECT_EQ((HeaderList{{"Authorization", "Bearer x"}, {"token", "t1"}}),
            calls[0].headers);  // byte order
  EXPECT_EQ(2u, calls[0].numbers[0]);
  EXPECT_EQ(1u, calls[0].numbers[1]);  // extensions flag
}


TEST_F(RestApiTest, ForwardsNoHeadersAsNullArrays)
{
  host_.AnswerGet("/auth/settings/roles", "{}");

  std::string body;
  EXPECT_TRUE(RestApiGetString(body, "/auth/settings/roles", HttpHeaders(), false));

  // An empty map still selects the service with headers; it is the count of 0 and the two null
  // arrays that tell the host there are none.
  auto calls = host_.Calls(MorvanePluginService_RestApiGetWithHeaders);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(0u, calls[0].numbers[0]);
  EXPECT_TRUE(calls[0].headerNamesNull);
  EXPECT_TRUE(calls[0].headerValuesNull);
  EXPECT_EQ(0u, calls[0].numbers[1]);
}


TEST_F(RestApiTest, PostWithHeadersReleasesTheAnswerHeaders)
{
  // The host code is 0 and the HTTP status 201, so a success other than 200 must also count as
  // found.
  host_.AnswerRest(MorvanePluginHttpMethod_Post, "/tokens/viewer", R"({"Token": "abc"})", 0, 201);

  Json::Value body, token;
  // Assigning the array type makes an empty list, which is sent as []; a member left unassigned
  // would be null.
  body["Resources"] = Json::arrayValue;
  EXPECT_TRUE(RestApiPost(token, "/tokens/viewer", body, HttpHeaders{{"token", "t"}}, true));
  EXPECT_EQ("abc", token["Token"].asString());

  auto calls = host_.Calls(MorvanePluginService_CallRestApi);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("/tokens/viewer", calls[0].Text(0));
  EXPECT_EQ(2u, calls[0].numbers[0]);  // method POST
  EXPECT_EQ(1u, calls[0].numbers[1]);  // one header
  EXPECT_EQ(R"({"Resources":[]})", calls[0].body.value_or(""));
  EXPECT_EQ(1u, calls[0].numbers[3]);  // extensions flag
  // The fake host filled the headers buffer too: ExpectNoLeaks in TearDown proves it came back.
  EXPECT_EQ(2u, host_.Allocations());

  // No answer is scripted for this path, so the generic service follows the same rule as the
  // dedicated ones: missing means false, not an exception.
  EXPECT_FALSE(RestApiPost(token, "/tokens/missing", body, HttpHeaders(), true));
}


TEST_F(RestApiTest, RefusesBodiesBeyondThirtyTwoBitsBeforeCallingTheHost)
{
  // The size is checked before the body is read, so a one-byte body with a huge size shows the
  // refusal without allocating 4 GB; the sanitizer would report any read past that byte.
  const char oneByte = 'x';
  const size_t tooLarge = size_t(UINT32_MAX) + 1;

  // Fills the buffer first, so the end of the test can tell a refused call from one that cleared
  // it. The record of this GET is then dropped to keep the later count to the error lines.
  host_.AnswerGet("/held", "held");
  MemoryBuffer held;
  ASSERT_TRUE(held.RestApiGet("/held", false));
  host_.ClearCalls();

  // Covers the buffer methods and the free functions, POST and PUT, with and without headers, so
  // that no path skips the size check. Each adds one error line, five in all.
  const std::function<void()> calls[] = {
    [&] { held.RestApiPost("/p", &oneByte, tooLarge, false); },
    [&] { held.RestApiPost("/p", &oneByte, tooLarge, HttpHeaders(), true); },
    [&] { held.RestApiPut("/p", &oneByte, tooLarge, true); },
    [&] {
      std::string s;
      RestApiPost(s, "/p", &oneByte, tooLarge, false);
    },
    [&] {
      Json::Value v;
      RestApiPut(v, "/p", &oneByte, tooLarge, false);
    },
  };

  for (const auto& call : calls)
  {
    EXPECT_EQ(Morvane::ErrorCode_InternalError, ThrownCode(call));
  }
  EXPECT_EQ(std::vector<std::string>(5, "Cannot handle body size > 4GB"), Errors());
  EXPECT_EQ(5u, host_.CallCount());  // the five error lines, nothing else

  // A refused call leaves what the buffer held.
  std::string text;
  held.ToString(text);
  EXPECT_EQ("held", text);
}


TEST_F(RestApiTest, HttpClientRecords)
{
  // The four answers share a URL and differ by method, so a wrapper using the wrong method would
  // get another answer or none.
  host_.AnswerHttpClient(MorvanePluginHttpMethod_Get, "http://peer/a", "got");
  host_.AnswerHttpClient(MorvanePluginHttpMethod_Post, "http://peer/a", "posted");
  host_.AnswerHttpClient(MorvanePluginHttpMethod_Put, "http://peer/a", "");
  host_.AnswerHttpClient(MorvanePluginHttpMethod_Delete, "http://peer/a", "");

  MemoryBuffer buffer;
  EXPECT_TRUE(buffer.HttpGet("http://peer/a", "alice", ""));
  EXPECT_TRUE(buffer.HttpPost("http://peer/a", "", "", "secret"));
  EXPECT_TRUE(buffer.HttpPut("http://peer/a", "", "alice", "secret"));
  EXPECT_TRUE(HttpDelete("http://peer/a", "", ""));

  auto calls = host_.Calls(MorvanePluginService_CallHttpClient);
  ASSERT_EQ(4u, calls.size());

  const struct
  {
    uint64_t method;
    // An optional separates a null pointer from an empty string. Credentials given as "" must
    // arrive as null: the GET passes "alice" and "", recorded as "alice" and no value.
    std::optional<std::string> username, password, body;
  } expected[] = {
    {1, "alice", std::nullopt, std::nullopt},
    {2, std::nullopt, "secret", std::string()},  // POST passes its (empty) body
    {3, "alice", "secret", std::nullopt},        // PUT passes an empty body as null
    {4, std::nullopt, std::nullopt, std::nullopt},
  };
  for (size_t i = 0; i < 4; i++)
  {
    EXPECT_EQ(expected[i].method, calls[i].numbers[0]) << i;
    EXPECT_EQ("http://peer/a", calls[i].Text(0)) << i;
    EXPECT_EQ(expected[i].username, calls[i].texts[1]) << i;
    EXPECT_EQ(expected[i].password, calls[i].texts[2]) << i;
    EXPECT_EQ(expected[i].body, calls[i].body) << i;
    EXPECT_EQ(0u, calls[i].numbers[1]) << i;
  }
  EXPECT_TRUE(calls[3].targetWasEmpty);  // DELETE has no answer buffer
}


TEST_F(RestApiTest, FileAndDicomServicesThrowOnAnyFailure)
{
  host_.AnswerBuffer(MorvanePluginService_ReadFile, "/etc/lumora/logo.png", "PNG");
  host_.AnswerBuffer(MorvanePluginService_GetDicomForInstance, "abc", "DICM");

  MemoryBuffer buffer;
  buffer.ReadFile("/etc/lumora/logo.png");
  EXPECT_EQ(3u, buffer.GetSize());
  buffer.GetDicomInstance("abc");
  // The buffer went from 3 bytes to 4, not to 7: a new answer replaces the old content and is not
  // appended.
  EXPECT_EQ(4u, buffer.GetSize());

  // 13 and 17 are failures here, not a false result; the buffer is left empty.
  EXPECT_EQ(Morvane::ErrorCode_InexistentFile, ThrownCode([&] { buffer.ReadFile("/missing"); }));
  EXPECT_TRUE(buffer.IsEmpty());
  EXPECT_EQ(Morvane::ErrorCode_UnknownResource,
            ThrownCode([&] { buffer.GetDicomInstance("missing"); }));
  EXPECT_EQ(Morvane::ErrorCode_UnknownResource, ThrownCode([&] { buffer.GetDicomQuery(nullptr); }));

  host_.AnswerBuffer(MorvanePluginService_CreateDicom, "", "DICM-new");
  Json::Value tags;
  tags["PatientName"] = "Doe^Jane";
  // The tags travel as compact JSON text and the 3 is passed on as given; this form supplies no
  // handle, so the record shows null.
  buffer.CreateDicom(tags, 3);
  auto created = host_.Calls(MorvanePluginService_CreateDicom);
  ASSERT_EQ(1u, created.size());
  EXPECT_EQ(R"({"PatientName":"Doe^Jane"})", created[0].Text(0));
  EXPECT_EQ(3u, created[0].numbers[0]);
  EXPECT_EQ(nullptr, created[0].handle);
}


TEST_F(RestApiTest, DicomToJsonParsesTheHostsText)
{
  host_.AnswerBuffer(MorvanePluginService_GetDicomForInstance, "abc", "DICM");
  host_.SetDicomJson(R"({"0010,0010": {"Value": "Doe^Jane"}})");

  MemoryBuffer buffer;
  // The buffer has to hold the instance before the conversion, because DicomToJson sends the
  // buffer's own bytes to the host.
  buffer.GetDicomInstance("abc");
  Json::Value tags;
  buffer.DicomToJson(tags, 1, 2, 256);
  EXPECT_EQ("Doe^Jane", tags["0010,0010"]["Value"].asString());

  auto calls = host_.Calls(MorvanePluginService_DicomBufferToJson);
  ASSERT_EQ(1u, calls.size());
  EXPECT_FALSE(calls[0].texts[0].has_value());  // no instance id: the bytes are given
  EXPECT_EQ("DICM", calls[0].body.value_or(""));
  // The 4 is the length of "DICM"; the other three are the arguments in the order they were
  // passed.
  EXPECT_EQ((std::vector<uint64_t>{4, 1, 2, 256}), calls[0].numbers);

  // Now the host returns no text at all, which is an internal error and not an empty JSON value.
  host_.SetDicomJson(std::nullopt);
  EXPECT_EQ(Morvane::ErrorCode_InternalError,
            ThrownCode([&] { buffer.DicomToJson(tags, 1, 2, 256); }));
}
