/*
 * Runs HttpClient against a fake host whose two HTTP services are played by handlers that SetUp
 * installs. The buffered service receives the request in one record and returns the whole answer
 * in host buffers; the streamed one pulls the body through callbacks and pushes the answer back in
 * pieces. Both handlers overwrite received_, so a test sees only its latest request, and both
 * answer from members that a test may change before calling Execute. The tests cover both modes,
 * the conversions between whole and chunked data, and the way failures on either side become
 * exceptions.
 */
#include "AdapterFixture.h"

#include "HttpClientInternals.h"

#include <optional>
#include <stdexcept>

using namespace MorvanePlugins;
using namespace FakeHostTesting;

namespace
{
  // Keeps a null pointer distinct from an empty text, which the checks of optional fields depend
  // on.
  std::optional<std::string> Copy(const char* text)
  {
    return text == nullptr ? std::nullopt : std::optional<std::string>(text);
  }

  // What the host received in a call of service 27 or 34.
  struct ReceivedRequest
  {
    uint32_t method = 0;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // True only when both arrays are null.
    bool headerArraysNull = false;
    std::optional<std::string> body;  // 27: the body field; 34: the chunks joined
    std::vector<std::string> chunks;  // 34 only
    std::optional<std::string> username, password, certificate, key, keyPassword;
    uint32_t timeout = 0;
    uint8_t pkcs11 = 0;
    // The code returned by one extra request for a chunk after the body has ended. Only the
    // streamed service sets it.
    MorvanePluginErrorCode nextAfterEnd = 0;
  };

  // A template because the two services use different record types with the same names for these
  // fields. Texts are copied, so received_ does not depend on the record after the call.
  template <typename Record>
  void CopyCommon(ReceivedRequest& target, const Record& r)
  {
    target.method = r.method;
    target.url = r.url;
    target.headerArraysNull = (r.headersKeys == nullptr && r.headersValues == nullptr);
    // With a count of 0 the arrays are not read, so they may be null.
    for (uint32_t i = 0; i < r.headersCount; i++)
    {
      target.headers.emplace_back(r.headersKeys[i], r.headersValues[i]);
    }
    target.username = Copy(r.username);
    target.password = Copy(r.password);
    target.certificate = Copy(r.certificateFile);
    target.key = Copy(r.certificateKeyFile);
    target.keyPassword = Copy(r.certificateKeyPassword);
    target.timeout = r.timeout;
    target.pkcs11 = r.pkcs11;
  }

  // A producer of a fixed list of chunks.
  class ListBody : public HttpClient::IRequestBody
  {
  public:
    std::vector<std::string> chunks;
    // Index of the chunk to hand out next. It is not rewound, so an object serves one request.
    size_t next = 0;

    bool ReadNextChunk(std::string& chunk) override
    {
      // The end is signalled by false alone; an empty string in the list is still delivered as a
      // chunk.
      if (next == chunks.size())
      {
        return false;
      }
      chunk = chunks[next++];
      return true;
    }
  };

  class RecordingAnswer : public HttpClient::IAnswer
  {
  public:
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> chunks;
    std::function<void()> onChunk;

    void AddHeader(const std::string& name, const std::string& value) override
    {
      headers.emplace_back(name, value);
    }
    void AddChunk(const void* data, size_t size) override
    {
      // Calling an empty std::function would itself throw, so receivers without a hook skip it. A
      // hook that throws keeps the chunk from being recorded.
      if (onChunk)
      {
        onChunk();
      }
      chunks.emplace_back(static_cast<const char*>(data), size);
    }
  };
}


class HttpClientTest : public AdapterTest
{
protected:
  ReceivedRequest received_;
  // The streamed service splits this text after 3 bytes, so it must hold at least 3 there; a
  // shorter one would make the remaining size wrap around. The buffered service accepts any
  // length, including none.
  std::string answerBody_ = "answer";
  // Used by the buffered service only, which passes headers as JSON text. The streamed service
  // sends a fixed Content-Type header instead.
  std::string answerHeaders_ = R"({"Content-Type":"text/plain","X-Server":"peer"})";
  uint16_t answerStatus_ = 201;

  void SetUp() override
  {
    AdapterTest::SetUp();

    host_.HandleService(MorvanePluginService_CallHttpClientFull, [this](const void* params) {
      const auto& r = *static_cast<const MorvanePluginCallHttpClientFull*>(params);
      // Starts from a blank record, so that a field left out of this request cannot keep its value
      // from the previous one.
      received_ = ReceivedRequest();
      CopyCommon(received_, r);
      // A null body stays without a value, which is not the same as an empty body.
      if (r.body != nullptr)
      {
        received_.body = std::string(static_cast<const char*>(r.body), r.bodySize);
      }
      *r.httpStatus = answerStatus_;
      // The answer is placed in host memory that the client has to release; the fixture's leak
      // check at TearDown fails otherwise.
      r.answerBody->data = host_.AllocateForTest(answerBody_.size());
      r.answerBody->size = static_cast<uint32_t>(answerBody_.size());
      // Copies the bytes without a terminator, so the client must rely on the size.
      answerBody_.copy(static_cast<char*>(r.answerBody->data), answerBody_.size());
      r.answerHeaders->data = host_.AllocateForTest(answerHeaders_.size());
      r.answerHeaders->size = static_cast<uint32_t>(answerHeaders_.size());
      answerHeaders_.copy(static_cast<char*>(r.answerHeaders->data), answerHeaders_.size());
      return MorvanePluginErrorCode(0);
    });

    // Pulls the body the way a host does (Next, then the chunk while not done), then streams the
    // answer back in two chunks; a receiver's error code fails the call.
    host_.HandleService(MorvanePluginService_ChunkedHttpClient, [this](const void* params) {
      const auto& r = *static_cast<const MorvanePluginChunkedHttpClient*>(params);
      received_ = ReceivedRequest();
      CopyCommon(received_, r);
      std::string joined;
      for (;;)
      {
        // The first chunk also needs a Next before it. The end is known only after that call, so
        // bodyIsDone is asked before the data is read.
        MorvanePluginErrorCode code = r.bodyNext(r.body);
        if (code != 0)
        {
          return code;
        }
        if (r.bodyIsDone(r.body))
        {
          break;
        }
        std::string chunk(static_cast<const char*>(r.bodyChunkData(r.body)),
                          r.bodyChunkSize(r.body));
        received_.chunks.push_back(chunk);
        joined += chunk;
      }
      received_.body = joined;
      // Goes one step past the end on purpose, to record how the client answers a host that keeps
      // asking.
      received_.nextAfterEnd = r.bodyNext(r.body);

      *r.httpStatus = answerStatus_;
      // The braced list makes all three calls, from left to right, before the loop looks at a
      // code. A failure in the first chunk therefore does not stop the second from being sent, but
      // the first non-zero code is the one returned. "answer" travels as "ans" and "wer".
      for (auto code : {r.answerAddHeader(r.answer, "Content-Type", "text/plain"),
                        r.answerAddChunk(r.answer, answerBody_.data(), 3),
                        r.answerAddChunk(r.answer, answerBody_.data() + 3,
                                         static_cast<uint32_t>(answerBody_.size() - 3))})
      {
        if (code != 0)
        {
          return code;
        }
      }
      return MorvanePluginErrorCode(0);
    });
  }
};


TEST_F(HttpClientTest, BufferedRecordCarriesEveryFieldAndOptionalTextsAsNull)
{
  // The five optional texts are what the client should send; no value means a null pointer. An
  // empty password is sent as null, and without a certificate the key and its password are dropped
  // as well.
  const struct
  {
    const char* name;
    std::function<void(HttpClient&)> setup;
    std::optional<std::string> username, password, certificate, key, keyPassword;
  } cases[] = {
    {"nothing optional", [](HttpClient&) {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt},
    {"credentials", [](HttpClient& c) { c.SetCredentials("alice", "secret"); }, "alice", "secret",
     std::nullopt, std::nullopt, std::nullopt},
    {"user without password", [](HttpClient& c) { c.SetCredentials("alice", ""); }, "alice",
     std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"key without certificate is not sent",
     [](HttpClient& c) { c.SetCertificate("", "key.pem", "pw"); }, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt, std::nullopt},
    {"full certificate", [](HttpClient& c) { c.SetCertificate("cert.pem", "key.pem", "pw"); },
     std::nullopt, std::nullopt, "cert.pem", "key.pem", "pw"},
    {"cleared",
     [](HttpClient& c) {
       c.SetCredentials("a", "b");
       c.ClearCredentials();
       c.SetCertificate("c", "k", "p");
       c.ClearCertificate();
     },
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    HttpClient client;
    client.SetChunkedMode(false);
    client.SetMethod(MorvanePluginHttpMethod_Put);
    client.SetUrl("http://127.0.0.1:9/x");
    client.SetTimeout(7);
    client.SetPkcs11(true);
    client.AddHeader("B", "2");
    // Replaces the value "2" of B and keeps a single entry, so the host must see A=1 and B=3.
    client.AddHeaders({{"A", "1"}, {"B", "3"}});
    client.SetBody("payload");
    // Runs last, so each row adds only its own calls to the same basic request.
    c.setup(client);

    // The old entry must be gone afterwards, since Execute replaces the map instead of adding to
    // it.
    HttpHeaders headers{{"stale", "x"}};
    std::string body;
    client.Execute(headers, body);

    EXPECT_EQ(3u, received_.method);
    EXPECT_EQ("http://127.0.0.1:9/x", received_.url);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"B", "3"}}),
              received_.headers);
    EXPECT_EQ("payload", received_.body);
    EXPECT_EQ(7u, received_.timeout);
    EXPECT_EQ(1u, received_.pkcs11);
    EXPECT_EQ(c.username, received_.username);
    EXPECT_EQ(c.password, received_.password);
    EXPECT_EQ(c.certificate, received_.certificate);
    EXPECT_EQ(c.key, received_.key);
    EXPECT_EQ(c.keyPassword, received_.keyPassword);

    EXPECT_EQ(201, client.GetHttpStatus());
    EXPECT_EQ("answer", body);
    EXPECT_EQ((HttpHeaders{{"Content-Type", "text/plain"}, {"X-Server", "peer"}}), headers);
  }
}


TEST_F(HttpClientTest, BufferedCallWithoutHeadersOrBodyPassesNulls)
{
  HttpClient client;
  client.SetChunkedMode(false);
  client.SetUrl("http://127.0.0.1:9/");
  // The answer is not wanted here, yet its two host buffers still have to be released, which
  // TearDown checks.
  client.Execute();

  // No method was set, so this is the client's default.
  EXPECT_EQ(1u, received_.method);
  EXPECT_TRUE(received_.headerArraysNull);
  EXPECT_FALSE(received_.body.has_value());
}


TEST_F(HttpClientTest, StreamedPostAndPutAnnounceChunkedTransferUnlessTheCallerDid)
{
  // The header is expected for POST and PUT only. The third row uses lower case, so the search for
  // a header given by the caller must ignore case, and its value "gzip" must be left as it is.
  const struct
  {
    MorvanePluginHttpMethod method;
    HttpHeaders callerHeaders;
    bool expectAdded;
  } cases[] = {
    {MorvanePluginHttpMethod_Post, {}, true},
    {MorvanePluginHttpMethod_Put, {{"X", "1"}}, true},
    {MorvanePluginHttpMethod_Post, {{"transfer-encoding", "gzip"}}, false},
    {MorvanePluginHttpMethod_Get, {}, false},
    {MorvanePluginHttpMethod_Delete, {}, false},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.method);
    HttpClient client;
    client.SetMethod(c.method);
    client.AddHeaders(c.callerHeaders);
    RecordingAnswer answer;
    client.Execute(answer);

    // The caller's headers come first in map order, followed by the added one: X and then
    // Transfer-Encoding in the second row.
    std::vector<std::pair<std::string, std::string>> expected(c.callerHeaders.begin(),
                                                              c.callerHeaders.end());
    if (c.expectAdded)
    {
      expected.emplace_back("Transfer-Encoding", "chunked");
    }
    EXPECT_EQ(expected, received_.headers);
    EXPECT_EQ(c.callerHeaders, client.GetHeaders());  // the client's own map is unchanged
  }
}


TEST_F(HttpClientTest, StreamedBodyAndAnswerTravelChunkByChunk)
{
  ListBody producer;
  // The empty chunk in the middle must pass through without being taken for the end of the body.
  // No mode is set on this client, so the test also shows that streaming is the default.
  producer.chunks = {"ab", "", "cde"};

  HttpClient client;
  client.SetMethod(MorvanePluginHttpMethod_Post);
  client.SetBody(producer);
  RecordingAnswer answer;
  client.Execute(answer);

  EXPECT_EQ((std::vector<std::string>{"ab", "", "cde"}), received_.chunks);
  // Asking again after the end must be refused, not answered with an old chunk.
  EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls, received_.nextAfterEnd);
  EXPECT_EQ((std::vector<std::string>{"ans", "wer"}), answer.chunks);
  EXPECT_EQ(1u, answer.headers.size());
  EXPECT_EQ(201, client.GetHttpStatus());

  // The whole form collects the same stream.
  client.SetBody("whole");
  HttpHeaders headers;
  std::string body;
  client.Execute(headers, body);
  // The text replaced the exhausted producer and is sent as one chunk, while the answer's two
  // pieces are joined for the caller.
  EXPECT_EQ((std::vector<std::string>{"whole"}), received_.chunks);
  EXPECT_EQ("answer", body);
  EXPECT_EQ((HttpHeaders{{"Content-Type", "text/plain"}}), headers);
}


TEST_F(HttpClientTest, EmptyFullBodyIsStreamedAsNoChunkAtAll)
{
  HttpClient client;
  client.SetMethod(MorvanePluginHttpMethod_Post);
  RecordingAnswer answer;
  client.Execute(answer);
  // With no body set, the first Next succeeds and the body is done at once, so the host never
  // receives an empty chunk.
  EXPECT_TRUE(received_.chunks.empty());
  EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls, received_.nextAfterEnd);
}


TEST_F(HttpClientTest, ChunkedModeOffJoinsTheProducerAndReplaysTheAnswer)
{
  ListBody producer;
  producer.chunks = {"one ", "two ", "three"};

  HttpClient client;
  // Sends the request through the buffered service although both the body and the receiver work in
  // chunks, so the client has to convert on both sides.
  client.SetChunkedMode(false);
  client.SetMethod(MorvanePluginHttpMethod_Post);
  client.SetBody(producer);
  RecordingAnswer answer;
  client.Execute(answer);

  EXPECT_EQ("one two three", received_.body);
  EXPECT_TRUE(host_.Calls(MorvanePluginService_ChunkedHttpClient).empty());
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"Content-Type", "text/plain"},
                                                              {"X-Server", "peer"}}),
            answer.headers);
  // The answer arrives as one chunk, not as the two pieces of the streamed service.
  EXPECT_EQ((std::vector<std::string>{"answer"}), answer.chunks);
}


TEST_F(HttpClientTest, FailuresOfTheHostOrOfTheCallersObjectsThrowTheirCode)
{
  // The receiver rows fail inside a callback that the host is running. The exception must become a
  // code there, the host returns that code, and Execute throws it again. Our own exception keeps
  // its code, while the others become PluginEngine. The two header rows use valid JSON of the
  // wrong shape: an array, and a number as a value.
  const struct
  {
    const char* name;
    bool chunked;
    std::function<void()> arrange;
    std::function<void()> onChunk;
    Morvane::ErrorCode expected;
  } cases[] = {
    {"host fails the buffered call", false,
     [this] { host_.FailService(MorvanePluginService_CallHttpClientFull, 9); }, nullptr,
     Morvane::ErrorCode_NetworkProtocol},
    {"host fails the streamed call", true,
     [this] { host_.FailService(MorvanePluginService_ChunkedHttpClient, 16); }, nullptr,
     Morvane::ErrorCode_Timeout},
    {"receiver throws our exception", true, [] {},
     [] { throw Morvane::MorvaneException(Morvane::ErrorCode_CannotWriteFile); },
     Morvane::ErrorCode_CannotWriteFile},
    {"receiver throws anything else", true, [] {}, [] { throw std::runtime_error("x"); },
     Morvane::ErrorCode_PluginEngine},
    {"receiver runs out of memory", true, [] {}, [] { throw std::bad_alloc(); },
     Morvane::ErrorCode_PluginEngine},
    {"headers that are not an object", false, [this] { answerHeaders_ = "[1]"; }, nullptr,
     Morvane::ErrorCode_InternalError},
    {"a header that is not a string", false, [this] { answerHeaders_ = R"({"A":1})"; }, nullptr,
     Morvane::ErrorCode_InternalError},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    answerHeaders_ = R"({"A":"1"})";
    // A code of 0 lifts the failure an earlier row asked for, so the receiver rows reach the
    // handlers again. These resets must come before arrange, or they would undo it.
    host_.FailService(MorvanePluginService_CallHttpClientFull, 0);
    host_.FailService(MorvanePluginService_ChunkedHttpClient, 0);
    c.arrange();

    HttpClient client;
    client.SetChunkedMode(c.chunked);
    RecordingAnswer answer;
    // A null entry gives an empty function, which the receiver skips.
    answer.onChunk = c.onChunk;
    EXPECT_EQ(c.expected, ThrownCode([&] { client.Execute(answer); }));
  }
}


TEST_F(HttpClientTest, ProducerFailureReachesTheHostAsACode)
{
  class FailingBody : public HttpClient::IRequestBody
  {
  public:
    bool ReadNextChunk(std::string&) override
    {
      // Thrown on the first Next, so no chunk is sent. The callback returns the code, the handler
      // passes it on, and Execute throws it to the caller.
      throw Morvane::MorvaneException(Morvane::ErrorCode_InexistentFile);
    }
  } producer;

  HttpClient client;
  client.SetMethod(MorvanePluginHttpMethod_Put);
  client.SetBody(producer);
  EXPECT_EQ(Morvane::ErrorCode_InexistentFile, ThrownCode([&] { client.Execute(); }));
}


TEST_F(HttpClientTest, ChunkSizesBeyondThirtyTwoBitsReachTheHostAsAnErrorNotCut)
{
  // The body callbacks hand the host 32-bit chunk sizes; Next checks each chunk's size this way
  // before the host reads it. Sizes alone show the boundary without a 4 GB chunk.
  uint32_t size32 = 7;
  // The largest size that fits, 4294967295, is accepted and copied without logging anything.
  EXPECT_EQ(0, Internals::CheckChunkSize(size32, UINT32_MAX));
  EXPECT_EQ(UINT32_MAX, size32);
  EXPECT_TRUE(Errors().empty());

  // One more is 4294967296, which a plain conversion to 32 bits would turn into 0 and so pass off
  // as an empty chunk.
  EXPECT_EQ(Morvane::ErrorCode_InternalError,
            Internals::CheckChunkSize(size32, size_t(UINT32_MAX) + 1));
  // The earlier value is cleared on failure, so no old size is left to be read.
  EXPECT_EQ(0u, size32);
  EXPECT_EQ(std::vector<std::string>{"Cannot handle body size > 4GB"}, Errors());
}


TEST_F(HttpClientTest, JsonAnswerMustParse)
{
  HttpClient client;
  client.SetChunkedMode(false);
  HttpHeaders headers;
  Json::Value json;

  answerBody_ = R"({"ok": true})";
  client.Execute(headers, json);
  EXPECT_TRUE(json["ok"].asBool());

  // An empty text is not valid JSON, so it must fail instead of giving a null value.
  answerBody_ = "";
  EXPECT_EQ(Morvane::ErrorCode_BadFileFormat, ThrownCode([&] { client.Execute(headers, json); }));
  auto errors = Errors();
  // An assertion that stops the test, because the lines below index both entries. The parser's
  // message is logged first, then the client's.
  ASSERT_EQ(2u, errors.size());
  // Position 0 means the message starts with this text; the parser's own wording after it is left
  // open.
  EXPECT_EQ(0u, errors[0].find("Cannot parse JSON: "));
  EXPECT_EQ("Cannot convert HTTP answer body to JSON", errors[1]);
}
