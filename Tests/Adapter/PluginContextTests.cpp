/*
 * Drives the adapter's free functions against a fake host and compares what the host recorded with
 * what each call was meant to send. The global context is one process-wide value: the two
 * lifecycle tests set, reset or leave it out themselves, while the fixture tests start with it in
 * place and host_ behind it. The small callbacks below serve as template arguments, so the
 * exception barrier wraps them just as it would a plugin's own route. Most tests end by counting
 * host calls, since a refused operation must not reach the host, except perhaps for an error line.
 */
#include "AdapterFixture.h"

#include <boost/lexical_cast.hpp>

#include <functional>
#include <stdexcept>

using namespace MorvanePlugins;
using namespace FakeHostTesting;

namespace
{
  void ThrowsUnknownResource(MorvanePluginRestOutput*, const char*, const MorvanePluginHttpRequest*)
  {
    throw Morvane::MorvaneException(Morvane::ErrorCode_UnknownResource);
  }

  void ThrowsWithDetails(MorvanePluginRestOutput*, const char*, const MorvanePluginHttpRequest*)
  {
    throw Morvane::MorvaneException(Morvane::ErrorCode_BadRequest, "missing member \"Level\"",
                                    false);
  }

  void ThrowsPluginDefinedCode(MorvanePluginRestOutput*, const char*,
                               const MorvanePluginHttpRequest*)
  {
    // The cast carries a bare number in the enum's type; the barrier test expects the same 1000042
    // back, neither clamped nor mapped to a general error.
    throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(1000042));
  }

  // "twelve" is no number, so this throws bad_lexical_cast. That type also derives from
  // std::exception, so the barrier has to recognise it first to answer 15 instead of the general
  // 1.
  void ThrowsLexicalCast(MorvanePluginRestOutput*, const char*, const MorvanePluginHttpRequest*)
  {
    (void) boost::lexical_cast<int>("twelve");
  }

  void ThrowsRuntimeError(MorvanePluginRestOutput*, const char*, const MorvanePluginHttpRequest*)
  {
    throw std::runtime_error("boom");
  }

  void ThrowsInteger(MorvanePluginRestOutput*, const char*, const MorvanePluginHttpRequest*)
  {
    // An int has no std::exception base, so only a catch-all handler can stop it.
    throw 42;
  }

  // Answers with the first captured group, so it needs a route whose pattern has at least one.
  void AnswersGroup(MorvanePluginRestOutput* output, const char*,
                    const MorvanePluginHttpRequest* request)
  {
    AnswerString(output, request->groups[0], "text/plain");
  }
}


TEST(GlobalContext, FollowsItsLifecycle)
{
  FakeHost first;
  // A copy with the same contents but another address, so the pointer comparisons below can tell
  // which context is installed.
  MorvanePluginContext second = *first.GetContext();

  // A context left behind by another test would make the checks below meaningless, hence the
  // assertion before anything is set.
  ASSERT_FALSE(HasGlobalContext());
  EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls, ThrownCode([] { GetGlobalContext(); }));
  EXPECT_EQ(Morvane::ErrorCode_NullPointer, ThrownCode([] { SetGlobalContext(nullptr); }));

  SetGlobalContext(first.GetContext(), "lumora");
  EXPECT_TRUE(HasGlobalContext());

  // Null is refused before the sequence is looked at; a second context never replaces the first.
  EXPECT_EQ(Morvane::ErrorCode_NullPointer, ThrownCode([] { SetGlobalContext(nullptr); }));
  EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls, ThrownCode([&] { SetGlobalContext(&second); }));
  EXPECT_EQ(first.GetContext(), GetGlobalContext());

  // Resetting is what allows a different context to be set afterwards. The last reset matters too:
  // the next test asserts that none is present.
  ResetGlobalContext();
  EXPECT_FALSE(HasGlobalContext());
  SetGlobalContext(&second);
  EXPECT_EQ(&second, GetGlobalContext());
  ResetGlobalContext();
}


TEST(GlobalContext, OperationsNeedingTheHostThrowWithoutIt)
{
  FakeHost host;
  ASSERT_FALSE(HasGlobalContext());

  // The null outputs and callbacks are deliberate: the missing context must be reported whatever
  // the other arguments are. The serialised registration gives BadSequenceOfCalls here but
  // NotImplemented once a context exists, so the context is checked before the flag.
  const struct
  {
    const char* name;
    std::function<void()> call;
  } cases[] = {
    {"register", [] { RegisterRestCallback<AnswersGroup>("/ui/(.*)", true); }},
    {"register serialised", [] { RegisterRestCallback<AnswersGroup>("/ui/(.*)", false); }},
    {"answer string", [] { AnswerString(nullptr, "x", "text/plain"); }},
    {"answer json", [] { AnswerJson(nullptr, Json::Value(1)); }},
    {"http error", [] { AnswerHttpError(nullptr, 404); }},
    {"method not allowed", [] { AnswerMethodNotAllowed(nullptr, "GET"); }},
    {"answer buffer", [] { AnswerBuffer(nullptr, "x", 1, "text/plain"); }},
    {"redirect", [] { AnswerRedirect(nullptr, "app/"); }},
    {"header", [] { SetAnswerHeader(nullptr, "ETag", "\"1\""); }},
    {"sha1", [] { ComputeSha1("x"); }},
    {"change callback", [] { RegisterOnChangeCallback(nullptr); }},
    {"description", [] { SetDescription("lumora", "d"); }},
    {"root uri", [] { SetRootUri("lumora", "/ui/app/"); }},
    {"explorer", [] { ExtendMorvaneExplorer("lumora", "script"); }},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(Morvane::ErrorCode_BadSequenceOfCalls, ThrownCode(c.call)) << c.name;
  }

  // The log operations drop the line instead.
  LogError("e");
  LogWarning("w");
  LogInfo("i");
  EXPECT_EQ(0u, host.CallCount());
}


class PluginContextTest : public AdapterTest
{
};


TEST_F(PluginContextTest, LogsThroughTheThreeServices)
{
  LogError("an error");
  LogWarning("a warning");
  LogInfo("some info");

  // Comparing whole lists also catches a line that was sent twice or to a second service.
  EXPECT_EQ(std::vector<std::string>{"an error"}, host_.LogLines(MorvanePluginService_LogError));
  EXPECT_EQ(std::vector<std::string>{"a warning"}, host_.LogLines(MorvanePluginService_LogWarning));
  EXPECT_EQ(std::vector<std::string>{"some info"}, host_.LogLines(MorvanePluginService_LogInfo));
}


TEST_F(PluginContextTest, RegistersThreadSafeRoutesOnly)
{
  RegisterRestCallback<AnswersGroup>("/ui/app/(.*)", true);

  auto calls = host_.Calls(MorvanePluginService_RegisterRestCallbackNoLock);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("/ui/app/(.*)", calls[0].Text(0));
  // The host is handed the barrier around the callback, not the callback itself, so a C++
  // exception cannot pass through the host's C interface.
  EXPECT_EQ(&Internals::Protect<AnswersGroup>, calls[0].restCallback);

  // The pattern captures what follows "/ui/app/", so group 0 is "index.html" and the callback
  // echoes it as the body.
  RouteAnswer answer = host_.InvokeRoute("/ui/app/index.html");
  EXPECT_EQ(0, answer.result);
  EXPECT_EQ("index.html", answer.body);

  // Nothing here may be serialised by the host: the clear flag is refused without calling it.
  host_.ClearCalls();
  EXPECT_EQ(Morvane::ErrorCode_NotImplemented,
            ThrownCode([] { RegisterRestCallback<AnswersGroup>("/x", false); }));
  EXPECT_EQ(0u, host_.CallCount());
}


TEST_F(PluginContextTest, BarrierTurnsEveryExceptionIntoAHostCode)
{
  const struct
  {
    const char* name;
    MorvanePluginRestCallback callback;
    MorvanePluginErrorCode expected;
    const char* details;  // null: service 2013 must not be called
  } cases[] = {
    {"no details", &Internals::Protect<ThrowsUnknownResource>, 17, nullptr},
    {"with details", &Internals::Protect<ThrowsWithDetails>, 8, "missing member \"Level\""},
    {"plugin-defined code", &Internals::Protect<ThrowsPluginDefinedCode>, 1000042, nullptr},
    {"lexical cast", &Internals::Protect<ThrowsLexicalCast>, 15, nullptr},
    {"standard exception", &Internals::Protect<ThrowsRuntimeError>, 1, nullptr},
    {"anything else", &Internals::Protect<ThrowsInteger>, 1, nullptr},
  };

  for (const auto& c : cases)
  {
    host_.ClearCalls();
    RouteAnswer answer = host_.InvokeCallback(c.callback, "/ui/api/x", {});
    EXPECT_EQ(c.expected, answer.result) << c.name;

    // The list holds zero or one entry. Its size is compared with the total call count at the end
    // of the loop, so a log line or other extra call fails the case.
    auto details = host_.Calls(MorvanePluginService_SetHttpErrorDetails);
    if (c.details == nullptr)
    {
      EXPECT_TRUE(details.empty()) << c.name;
    }
    else
    {
      ASSERT_EQ(1u, details.size()) << c.name;
      EXPECT_EQ(c.details, details[0].Text(0));
      EXPECT_EQ(0u, details[0].numbers[0]) << "the host must not log the details a second time";
      EXPECT_EQ(c.details, answer.errorDetails.value_or("?"));
    }

    // The barrier itself logs nothing.
    EXPECT_EQ(details.size(), host_.CallCount()) << c.name;
  }
}


TEST_F(PluginContextTest, BarrierKeepsTheCodeWhenNoContextIsLeft)
{
  // With the context gone the details have nowhere to go, yet the code 8 must still be returned
  // and no second exception may escape.
  ResetGlobalContext();
  RouteAnswer answer = host_.InvokeCallback(&Internals::Protect<ThrowsWithDetails>, "/x", {});
  EXPECT_EQ(8, answer.result);
  EXPECT_EQ(0u, host_.CallCount());
  // Puts back the context the fixture started with. The checks above are EXPECTs, which do not
  // leave the test, so this line runs even when they fail.
  SetGlobalContext(host_.GetContext());
}


TEST_F(PluginContextTest, AnswerOperationsSendTheirRecords)
{
  // An invented address: the adapter may pass the handle on but must not dereference it. The
  // records below are compared with it.
  auto output = reinterpret_cast<MorvanePluginRestOutput*>(0x1234);

  // The explicit length keeps the zero byte; built from the literal alone, the string would end
  // after "a".
  AnswerString(output, std::string("a\0b", 3), "text/plain");
  AnswerHttpError(output, 403);
  AnswerMethodNotAllowed(output, "GET");

  auto body = host_.Calls(MorvanePluginService_AnswerBuffer);
  ASSERT_EQ(1u, body.size());
  EXPECT_EQ(output, body[0].output);
  EXPECT_EQ(std::string("a\0b", 3), body[0].body.value_or(""));  // bytes, not a C string
  EXPECT_EQ(3u, body[0].numbers[0]);
  EXPECT_EQ("text/plain", body[0].Text(0));

  auto status = host_.Calls(MorvanePluginService_SendHttpStatusCode);
  ASSERT_EQ(1u, status.size());
  EXPECT_EQ(output, status[0].output);
  EXPECT_EQ(403u, status[0].numbers[0]);

  auto refused = host_.Calls(MorvanePluginService_SendMethodNotAllowed);
  ASSERT_EQ(1u, refused.size());
  EXPECT_EQ("GET", refused[0].Text(0));
}


TEST_F(PluginContextTest, RefusesAnswerSizesBeyondThirtyTwoBitsBeforeCallingTheHost)
{
  // The answer record carries a 32-bit size: a larger body used to reach the host cut to its low
  // bits. As for the REST forms, a one-byte body with a huge size shows the refusal without
  // allocating 4 GB; the sanitizer would report any read past that byte. AnswerString and
  // AnswerJson answer through AnswerBuffer.
  const char oneByte = 'x';
  // The conversion comes before the addition because UINT32_MAX + 1 in 32 bits wraps to 0. The
  // result, 4294967296, has 32 zero low bits, so a cut size would announce an empty body.
  const size_t tooLarge = size_t(UINT32_MAX) + 1;
  auto output = reinterpret_cast<MorvanePluginRestOutput*>(0x1234);

  EXPECT_EQ(Morvane::ErrorCode_InternalError,
            ThrownCode([&] { AnswerBuffer(output, &oneByte, tooLarge, "text/plain"); }));
  EXPECT_EQ(std::vector<std::string>{"Cannot handle body size > 4GB"}, Errors());
  EXPECT_EQ(1u, host_.CallCount());  // the error line, no answer

  // The largest size a record carries passes unchanged; one more is refused.
  EXPECT_EQ(UINT32_MAX, CheckBodySize(UINT32_MAX));
  EXPECT_EQ(Morvane::ErrorCode_InternalError, ThrownCode([&] { CheckBodySize(tooLarge); }));
}


TEST_F(PluginContextTest, AnswerJsonSendsTheStyledText)
{
  Json::Value value;
  value["Name"] = "lumora";
  value["List"].append(1);

  AnswerJson(nullptr, value);

  std::string styled;
  // The expected text comes from the same writer, so equality alone says nothing about layout; the
  // search for a line break and three spaces before "List" pins the indented form.
  WriteStyledJson(styled, value);
  auto calls = host_.Calls(MorvanePluginService_AnswerBuffer);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(styled, calls[0].body.value_or(""));
  EXPECT_NE(std::string::npos, styled.find("\n   \"List\""));
  EXPECT_EQ("application/json", calls[0].Text(0));
}


TEST_F(PluginContextTest, PropertiesGoThroughServiceSeven)
{
  SetDescription("lumora", "Advanced user interface");
  SetRootUri("lumora", "/ui/app/");
  ExtendMorvaneExplorer("lumora", "$('#x').hide();");

  // The rows follow the order of the three calls above, because record i is compared with row i.
  const struct
  {
    uint64_t property;
    const char* value;
  } expected[] = {{1, "Advanced user interface"}, {2, "/ui/app/"}, {3, "$('#x').hide();"}};

  auto calls = host_.Calls(MorvanePluginService_SetPluginProperty);
  ASSERT_EQ(3u, calls.size());
  for (size_t i = 0; i < 3; i++)
  {
    EXPECT_EQ("lumora", calls[i].Text(0));
    EXPECT_EQ(expected[i].property, calls[i].numbers[0]);
    EXPECT_EQ(expected[i].value, calls[i].Text(1));
  }
}
