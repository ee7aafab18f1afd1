// The fake host's own guarantees: the adapter and plugin-core tests rely on it to catch leaks,
// double releases and foreign pointers, and to hand callbacks a faithful request record.

#include "FakeHost.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace FakeHostTesting;

namespace
{
  // Sends a GET through the context's service entry point, the way a plugin does, and returns the
  // raw error code. After a 0 the target holds a block that the test must hand back through the
  // context's Free.
  MorvanePluginErrorCode Get(FakeHost& host, MorvanePluginMemoryBuffer& target, const char* uri)
  {
    MorvanePluginRestApiGet record{&target, uri};
    return host.GetContext()->InvokeService(host.GetContext(), MorvanePluginService_RestApiGet,
                                            &record);
  }

  // Callbacks are plain C functions: what they see is kept here for the test to read.
  std::string seenRequest_;
  // A callback gets no host argument, so AnsweringRoute finds the context here. A test must set it
  // before invoking that route, and it is valid only while that test's host lives.
  FakeHost* host_ = nullptr;

  // Flattens the request into one string: url|method|group count:first group|header
  // count:key=value. It reads entry 0 of the groups and headers without looking at the counts, so
  // the route needs a capture group and the request a header.
  MorvanePluginErrorCode EchoRoute(MorvanePluginRestOutput*, const char* url,
                                   const MorvanePluginHttpRequest* request)
  {
    seenRequest_ = std::string(url) + "|" + std::to_string(request->method) + "|" +
                   std::to_string(request->groupsCount) + ":" + request->groups[0] + "|" +
                   std::to_string(request->headersCount) + ":" + request->headersKeys[0] + "=" +
                   request->headersValues[0];
    // Nonzero, so the test can tell that the callback's own result is passed back and not a
    // default 0.
    return 7;
  }

  MorvanePluginErrorCode AnsweringRoute(MorvanePluginRestOutput* output, const char*,
                                        const MorvanePluginHttpRequest*)
  {
    MorvanePluginContext* c = host_->GetContext();
    MorvanePluginSetHttpHeader header{output, "ETag", "\"1\""};
    c->InvokeService(c, MorvanePluginService_SetHttpHeader, &header);
    // 5 is the length of the text without its terminator, as the body is given by pointer and
    // size.
    MorvanePluginAnswerBuffer body{output, "hello", 5, "text/plain"};
    c->InvokeService(c, MorvanePluginService_AnswerBuffer, &body);
    MorvanePluginSetHttpErrorDetails details{output, "why", 0};
    c->InvokeService(c, MorvanePluginService_SetHttpErrorDetails, &details);
    return 0;
  }
}


TEST(FakeHostMemory, CountsEveryBlockUntilItComesBack)
{
  FakeHost host;
  host.AnswerGet("/a", "body");
  host.AnswerGet("/empty", "");

  MorvanePluginMemoryBuffer first{nullptr, 0}, second{nullptr, 0};
  ASSERT_EQ(0, Get(host, first, "/a"));
  ASSERT_EQ(0, Get(host, second, "/empty"));
  EXPECT_EQ("body", std::string(static_cast<char*>(first.data), first.size));
  EXPECT_NE(nullptr, second.data);  // an empty answer is still a block to release
  EXPECT_EQ(0u, second.size);
  EXPECT_EQ(2u, host.LiveAllocations());

  host.GetContext()->Free(first.data);
  // The second block is still out. The macro needs exactly one failure with this text and absorbs
  // it, so the test itself still passes.
  EXPECT_NONFATAL_FAILURE(host.ExpectNoLeaks(), "never released");

  host.GetContext()->Free(second.data);
  // The zero-sized block counts as a release like the other.
  EXPECT_EQ(2u, host.Releases());
  host.ExpectNoLeaks();
}


TEST(FakeHostMemory, RecordsDoubleAndForeignReleases)
{
  FakeHost host;
  host.AnswerGet("/a", "x");
  MorvanePluginMemoryBuffer target{nullptr, 0};
  ASSERT_EQ(0, Get(host, target, "/a"));

  host.GetContext()->Free(target.data);
  // Recorded as the first memory error; the address of the local becomes the second. The
  // assertions below rely on that order.
  host.GetContext()->Free(target.data);
  int local = 0;
  host.GetContext()->Free(&local);
  host.GetContext()->Free(nullptr);  // harmless, as free(NULL)

  ASSERT_EQ(2u, host.MemoryErrors().size());
  EXPECT_NE(std::string::npos, host.MemoryErrors()[0].find("released twice"));
  EXPECT_NE(std::string::npos, host.MemoryErrors()[1].find("never allocated"));

  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
      ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // Both recorded errors surface as separate failures, which rules out EXPECT_NONFATAL_FAILURE,
    // since it accepts only one. The reporter must go out of scope before the count is checked, or
    // a failure of that check would be captured too.
    host.ExpectNoLeaks();
  }
  EXPECT_EQ(2, failures.size());
}


TEST(FakeHostScript, AnswersByMethodAndUriAndHonoursFailures)
{
  FakeHost host;
  host.AnswerPost("/a", "posted");
  host.FailRest(MorvanePluginHttpMethod_Get, "/broken", 9);

  MorvanePluginMemoryBuffer target{nullptr, 0};
  EXPECT_EQ(17, Get(host, target, "/a"));  // only POST is scripted for /a
  EXPECT_EQ(17, Get(host, target, "/unknown"));
  EXPECT_EQ(9, Get(host, target, "/broken"));
  EXPECT_EQ(nullptr, target.data);

  // The scripted failure replaces the allocation: the target stays null and the allocation count
  // stays at 0.
  host.FailService(MorvanePluginService_CreateMemoryBuffer, 4);
  MorvanePluginCreateMemoryBuffer allocation{&target, 10};
  EXPECT_EQ(4, host.GetContext()->InvokeService(
                 host.GetContext(), MorvanePluginService_CreateMemoryBuffer, &allocation));
  EXPECT_EQ(nullptr, target.data);
  EXPECT_EQ(0u, host.Allocations());

  // No service has this number, and 26 is the host's code for a plugin invoking an unknown
  // service.
  EXPECT_EQ(26, host.GetContext()->InvokeService(host.GetContext(), 99999, "x"));
  // Failed calls are logged too: three GETs, the refused allocation and the unknown service make
  // five.
  ASSERT_EQ(5u, host.CallCount());
  EXPECT_EQ(10u, host.Calls(MorvanePluginService_CreateMemoryBuffer)[0].numbers[0]);
  host.ExpectNoLeaks();
}


TEST(FakeHostRoutes, InvokesTheMatchingRouteWithGroupsAndHeaders)
{
  FakeHost host;
  // The URI is a regular expression; for /ui/app/index.html its group captures index.html.
  MorvanePluginRestCallbackRecord record{"/ui/app/(.*)", &EchoRoute};
  ASSERT_EQ(0, host.GetContext()->InvokeService(
                 host.GetContext(), MorvanePluginService_RegisterRestCallbackNoLock, &record));

  RouteRequest request;
  request.headers = {{"token", "abc"}};
  RouteAnswer answer = host.InvokeRoute("/ui/app/index.html", request);

  EXPECT_EQ(7, answer.result);
  EXPECT_EQ("/ui/app/index.html|1|1:index.html|1:token=abc", seenRequest_);

  // An unmatched URL is reported as a test failure and not as an error code, so a mistyped route
  // cannot pass unnoticed.
  EXPECT_NONFATAL_FAILURE(host.InvokeRoute("/elsewhere"), "no registered route matches");
}


TEST(FakeHostRoutes, CapturesWhatTheCallbackAnswered)
{
  FakeHost host;
  host_ = &host;
  // Calls the function directly: no route is registered on this host, so no pattern has to match
  // /x.
  RouteAnswer answer = host.InvokeCallback(&AnsweringRoute, "/x", {});
  EXPECT_EQ(0, answer.result);
  EXPECT_EQ(1, answer.answerCount);
  EXPECT_EQ("hello", answer.body);
  EXPECT_EQ("text/plain", answer.mimeType);
  EXPECT_EQ((HeaderList{{"ETag", "\"1\""}}), answer.headers);
  EXPECT_EQ("why", answer.errorDetails.value_or(""));
  // The fallback 9 differs from the expected 0, so a missing value fails instead of passing as 0.
  EXPECT_EQ(0, answer.errorDetailsLog.value_or(9));
  // Services the callback did not call leave their optional empty, which keeps "not called" apart
  // from "called with an empty value".
  EXPECT_FALSE(answer.redirect.has_value());
  EXPECT_FALSE(answer.status.has_value());
}


TEST(FakeHostContext, OutlivesEachHost)
{
  MorvanePluginContext* kept;
  {
    FakeHost first("1.12.0");
    kept = first.GetContext();
  }
  // With no host alive the context answers 6, a bad sequence of calls.
  EXPECT_EQ(6, kept->InvokeService(kept, MorvanePluginService_LogInfo, "no host"));

  FakeHost second;
  // The pointer taken from the first host now shows the second one's version: the default
  // "mainline" has replaced "1.12.0".
  EXPECT_STREQ("mainline", kept->morvaneVersion);
  EXPECT_EQ(0, kept->InvokeService(kept, MorvanePluginService_LogInfo, "reaches the second host"));
  EXPECT_EQ(std::vector<std::string>{"reaches the second host"},
            second.LogLines(MorvanePluginService_LogInfo));
}
