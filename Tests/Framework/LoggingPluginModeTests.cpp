// Plugin mode cannot be left once entered: every scenario here runs in a child process of its own.

#include "Logging.h"

#include "ChildProcess.h"
#include "MorvaneException.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

using namespace Morvane;
using namespace Morvane::Logging;

namespace
{
  struct HostLogCall
  {
    int32_t service;
    std::string message;
    std::string plugin;
    std::string file;
    uint32_t line;
    uint32_t category;
    uint32_t level;
  };

  // A host context whose service entry keeps a decoded copy of every log call.
  class RecordingHost
  {
  private:
    MorvanePluginContext context_;
    std::string version_;
    MorvanePluginErrorCode answer_;
    mutable std::mutex mutex_;
    std::vector<HostLogCall> calls_;

    static MorvanePluginErrorCode InvokeService(MorvanePluginContext* context, int32_t service,
                                                const void* params)
    {
      RecordingHost& that = *static_cast<RecordingHost*>(context->hostHandle);
      HostLogCall call = {service, "", "", "", 0, 0, 0};
      if (service == MorvanePluginService_LogMessage)
      {
        const MorvanePluginLogMessage& record =
          *static_cast<const MorvanePluginLogMessage*>(params);
        call.message = record.message;
        call.plugin = record.plugin;
        call.file = record.file;
        call.line = record.line;
        call.category = record.category;
        call.level = record.level;
      }
      else
      {
        call.message = static_cast<const char*>(params);
      }

      std::lock_guard<std::mutex> lock(that.mutex_);
      that.calls_.push_back(call);
      return that.answer_;
    }

  public:
    explicit RecordingHost(const char* version) :
      version_(version != nullptr ? version : ""),
      answer_(0)
    {
      context_.hostHandle = this;
      context_.morvaneVersion = (version != nullptr ? version_.c_str() : nullptr);
      context_.Free = free;
      context_.InvokeService = InvokeService;
    }

    MorvanePluginContext* GetContext() { return &context_; }

    void AnswerEveryCallWith(MorvanePluginErrorCode answer) { answer_ = answer; }

    std::vector<HostLogCall> TakeCalls()
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<HostLogCall> calls;
      calls.swap(calls_);
      return calls;
    }
  };

  std::vector<int32_t> ServicesOf(const std::vector<HostLogCall>& calls)
  {
    std::vector<int32_t> services;
    for (const HostLogCall& call : calls)
    {
      services.push_back(call.service);
    }
    return services;
  }
}


TEST(PluginModeLogging, LevelServicesCarryTheBareText)
{
  ExpectInChildProcess([] {
    RecordingHost host("1.12.3");
    InitializePluginContext(host.GetContext(), "lumora");

    LOG(ERROR) << "broken " << 1;
    LOG(WARNING) << "odd";
    CLOG(INFO, PLUGINS) << "fine";

    const std::vector<HostLogCall> calls = host.TakeCalls();
    ASSERT_EQ((std::vector<int32_t>{3, 2, 1}), ServicesOf(calls));
    EXPECT_EQ("broken 1", calls[0].message) << "no prefix, no newline";
    EXPECT_EQ("odd", calls[1].message);
    EXPECT_EQ("fine", calls[2].message);
  });
}


TEST(PluginModeLogging, TraceNeverReachesTheHost)
{
  ExpectInChildProcess([] {
    RecordingHost host("mainline");
    InitializePluginContext(host.GetContext());
    EnableTraceLevel(true);
    ASSERT_TRUE(IsTraceLevelEnabled());

    LOG(TRACE) << "a";
    VLOG(1) << "b";
    CLOG(TRACE, HTTP) << "c";
    InternalLogger(static_cast<LogLevel>(4), LogCategory_Generic, nullptr, __FILE__, __LINE__)
      << "d";

    EXPECT_TRUE(host.TakeCalls().empty());
  });
}


TEST(PluginModeLogging, InfoFollowsTheMasksWhileErrorsAndWarningsAlwaysPass)
{
  ExpectInChildProcess([] {
    RecordingHost host("1.0.0");
    EXPECT_FALSE(IsInfoLevelEnabled());
    InitializePluginContext(host.GetContext());
    EXPECT_TRUE(IsInfoLevelEnabled()) << "entering plugin mode enables INFO everywhere";

    EnableInfoLevel(false);
    LOG(INFO) << "dropped";
    LOG(ERROR) << "error";
    LOG(WARNING) << "warning";
    std::vector<HostLogCall> calls = host.TakeCalls();
    ASSERT_EQ((std::vector<int32_t>{3, 2}), ServicesOf(calls));
    EXPECT_EQ("error", calls[0].message);
    EXPECT_EQ("warning", calls[1].message);

    EnableInfoLevel(true);
    SetCategoryEnabled(LogLevel_Info, LogCategory_Http, false);
    CLOG(INFO, HTTP) << "http dropped";
    CLOG(INFO, DICOM) << "dicom kept";
    LOG(INFO) << "generic kept";
    calls = host.TakeCalls();
    ASSERT_EQ((std::vector<int32_t>{1, 1}), ServicesOf(calls));
    EXPECT_EQ("dicom kept", calls[0].message);
    EXPECT_EQ("generic kept", calls[1].message);
  });
}


TEST(PluginModeLogging, HostVersionAndPluginNameChooseTheAdvancedService)
{
  const struct
  {
    const char* version;
    bool named;
    int32_t expectedService;
  } cases[] = {
    {"1.12.3", true, 3},    {"1.9.99", true, 3},    {"0.99", true, 3},
    {"1.12.4", true, 45},   {"1.13", true, 45},     {"2", true, 45},
    {"mainline", true, 45}, {"mainline", false, 3}, {"1.12.4", false, 3},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(std::string(c.version) + (c.named ? " named" : " unnamed"));
    ExpectInChildProcess([c] {
      RecordingHost host(c.version);
      if (c.named)
      {
        InitializePluginContext(host.GetContext(), "lumora");
      }
      else
      {
        InitializePluginContext(host.GetContext());
      }
      LOG(ERROR) << "which service";
      const std::vector<HostLogCall> calls = host.TakeCalls();
      ASSERT_EQ(1u, calls.size());
      EXPECT_EQ(c.expectedService, calls[0].service);
      EXPECT_EQ("which service", calls[0].message);
    });
  }
}


TEST(PluginModeLogging, AdvancedRecordCarriesTheOrigin)
{
  ExpectInChildProcess([] {
    RecordingHost host("mainline");
    InitializePluginContext(host.GetContext(), "lumora");

    const int line = __LINE__ + 1;
    CLOG(INFO, HTTP) << "request " << 7;
    LOG(WARNING) << "generic warning";

    const std::vector<HostLogCall> calls = host.TakeCalls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(45, calls[0].service);
    EXPECT_EQ("request 7", calls[0].message);
    EXPECT_EQ("lumora", calls[0].plugin);
    EXPECT_EQ(__FILE__, calls[0].file) << "the full path given to the logger";
    EXPECT_EQ(static_cast<uint32_t>(line), calls[0].line);
    EXPECT_EQ(static_cast<uint32_t>(LogCategory_Http), calls[0].category);
    EXPECT_EQ(static_cast<uint32_t>(LogLevel_Info), calls[0].level);

    EXPECT_EQ(static_cast<uint32_t>(LogCategory_Generic), calls[1].category);
    EXPECT_EQ(static_cast<uint32_t>(LogLevel_Warning), calls[1].level);
  });
}


TEST(PluginModeLogging, ExceptionLineReachesTheHostFromItsOwnSource)
{
  ExpectInChildProcess([] {
    RecordingHost host("mainline");
    InitializePluginContext(host.GetContext(), "lumora");

    const MorvaneException e(ErrorCode_InexistentFile, "/tmp/x");

    const std::vector<HostLogCall> calls = host.TakeCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("Inexistent file: /tmp/x", calls[0].message);
    EXPECT_EQ(static_cast<uint32_t>(LogLevel_Error), calls[0].level);
    EXPECT_EQ(static_cast<uint32_t>(LogCategory_Generic), calls[0].category);
    const std::string suffix = "MorvaneException.cpp";
    ASSERT_GE(calls[0].file.size(), suffix.size());
    EXPECT_EQ(suffix, calls[0].file.substr(calls[0].file.size() - suffix.size())) << calls[0].file;
  });
}


TEST(PluginModeLogging, StandaloneStreamsAreGoneAndHostFailuresAreAbsorbed)
{
  ExpectInChildProcess([] {
    std::stringstream standalone;
    SetErrorWarnInfoLoggingStreams(standalone, standalone, standalone);

    RecordingHost host("1.12.4");
    host.AnswerEveryCallWith(1);
    InitializePluginContext(host.GetContext());

    EXPECT_NO_THROW(LOG(ERROR) << "first");
    EXPECT_NO_THROW(LOG(ERROR) << "second");

    EXPECT_EQ(2u, host.TakeCalls().size()) << "a failing host call stops nothing";
    EXPECT_TRUE(standalone.str().empty());
  });
}


TEST(PluginModeLogging, RefusesNullContextAndUnreadableVersion)
{
  ExpectInChildProcess([] {
    try
    {
      InitializePluginContext(nullptr);
      ADD_FAILURE() << "null context accepted";
    }
    catch (const MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_NullPointer, e.GetErrorCode());
    }
  });

  ExpectInChildProcess([] {
    RecordingHost host("abc");
    try
    {
      InitializePluginContext(host.GetContext());
      ADD_FAILURE() << "unreadable version accepted";
    }
    catch (const MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_ParameterOutOfRange, e.GetErrorCode());
      EXPECT_STREQ("Not a valid version: abc", e.GetDetails());
    }
  });
}


TEST(PluginModeLogging, ConcurrentMessagesArriveWhole)
{
  ExpectInChildProcess([] {
    RecordingHost host("mainline");
    InitializePluginContext(host.GetContext(), "lumora");

    const int threadsCount = 8;
    const int messagesCount = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadsCount; t++)
    {
      threads.emplace_back([t] {
        for (int m = 0; m < messagesCount; m++)
        {
          CLOG(INFO, JOBS) << "thread " << t << " message " << m;
        }
      });
    }
    for (std::thread& thread : threads)
    {
      thread.join();
    }

    const std::vector<HostLogCall> calls = host.TakeCalls();
    ASSERT_EQ(static_cast<size_t>(threadsCount * messagesCount), calls.size());
    std::vector<int> next(threadsCount, 0);
    for (const HostLogCall& call : calls)
    {
      int t = -1;
      int m = -1;
      ASSERT_EQ(2, sscanf(call.message.c_str(), "thread %d message %d", &t, &m)) << call.message;
      ASSERT_TRUE(t >= 0 && t < threadsCount) << call.message;
      EXPECT_EQ(next[t], m) << "each thread's messages in order";
      next[t] = m + 1;
    }
  });
}
