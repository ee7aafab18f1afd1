/*
 * Turns a command line and a configuration file into a running host and reports the outcome as the
 * process exit status. Options are parsed first, then logging starts and the stop signals are
 * blocked, and only then is the configuration read and the host built, loaded and started. The
 * signals have to be blocked before the host exists, because threads inherit the mask of the
 * thread that creates them. Once the host runs, the main thread does nothing but wait for a reason
 * to stop.
 */
#include "Main/CommandLine.h"

#include "Configuration/Configuration.h"
#include "Host/Host.h"

#include "Enumerations.h"
#include "Logging.h"
#include "MorvaneException.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <unistd.h>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // The values are what the starting process sees, so changing a number changes how it tells one
  // failure from another.
  enum ExitStatus
  {
    ExitStatus_Success = 0,
    ExitStatus_CommandLine = 1,
    ExitStatus_Configuration = 2,
    ExitStatus_Library = 3,
    ExitStatus_HttpPort = 4,
    ExitStatus_DicomPort = 5
  };

  void PrintError(const std::string& what, const MorvaneException& e)
  {
    std::cerr << "lumora-devhost: " << what << ": " << e.What();
    if (e.HasDetails())
    {
      std::cerr << ": " << e.GetDetails();
    }
    std::cerr << std::endl;
  }

  // Blocks the termination signals in every thread (call before any thread exists) and waits
  // for one of them, for the deadline, or for the parent to go away.
  class StopWaiter
  {
  public:
    StopWaiter()
    {
      sigemptyset(&signals_);
      sigaddset(&signals_, SIGINT);
      sigaddset(&signals_, SIGTERM);
      sigaddset(&signals_, SIGHUP);
      // A blocked signal stays pending instead of ending the process, which is what lets
      // sigtimedwait collect it in Wait.
      pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
      // An orphaned process is given another parent, so a later getppid that differs from this
      // value means the original one has ended.
      parent_ = getppid();
    }

    void Wait(const CommandLine& options)
    {
      const auto start = std::chrono::steady_clock::now();
      for (;;)
      {
        // 200,000,000 ns is 0.2 s. A signal ends the wait at once, while the parent and the
        // deadline are only looked at between waits and are noticed up to 0.2 s late. A timeout or
        // an interruption returns -1 and falls through to those checks.
        timespec timeout = {0, 200L * 1000 * 1000};
        const int signal = sigtimedwait(&signals_, nullptr, &timeout);
        if (signal > 0)
        {
          LOG(WARNING) << "Stopping on signal " << signal;
          return;
        }
        if (options.exitWithParent && getppid() != parent_)
        {
          LOG(WARNING) << "Stopping: the parent process has ended";
          return;
        }
        // The time counts from the call to Wait, so a slow start does not use it up, and the
        // steady clock ignores changes of the system time.
        if (options.exitAfterSeconds > 0 && std::chrono::steady_clock::now() - start >=
                                              std::chrono::seconds(options.exitAfterSeconds))
        {
          LOG(WARNING) << "Stopping after " << options.exitAfterSeconds << " seconds, as asked";
          return;
        }
      }
    }

  private:
    sigset_t signals_;
    pid_t parent_;
  };
}

int main(int argc, char* argv[])
{
  CommandLine options;
  std::string error;
  if (!ParseCommandLine(options, error, argc, argv))
  {
    std::cerr << "lumora-devhost: " << error << "\n\n" << GetUsage();
    return ExitStatus_CommandLine;
  }
  if (options.help)
  {
    std::cout << GetUsage();
    return ExitStatus_Success;
  }

  Logging::Initialize();
  Logging::EnableInfoLevel(true);
  StopWaiter waiter;

  Configuration configuration;
  try
  {
    ReadConfiguration(configuration, options.configurationPath);
  }
  catch (const MorvaneException& e)
  {
    PrintError("invalid configuration", e);
    return ExitStatus_Configuration;
  }

  int status = ExitStatus_Success;
  {
    // The inner scope destroys the host before Logging::Finalize, whether it ran or failed to
    // start.
    Host host(configuration);
    try
    {
      host.LoadExtensions();
      host.Start();
    }
    catch (const MorvaneException& e)
    {
      if (e.GetErrorCode() == ErrorCode_HttpPortUnavailable)
      {
        PrintError("cannot start the HTTP server", e);
        status = ExitStatus_HttpPort;
      }
      else if (e.GetErrorCode() == ErrorCode_DicomPortUnavailable)
      {
        PrintError("cannot start the DICOM listener", e);
        status = ExitStatus_DicomPort;
      }
      else if (e.GetErrorCode() == ErrorCode_BadFileFormat)
      {
        // An entry that only the host's modules check (DICOM modalities, peers).
        PrintError("invalid configuration", e);
        status = ExitStatus_Configuration;
      }
      else
      {
        PrintError("cannot load the extensions", e);
        status = ExitStatus_Library;
      }
    }

    if (status == ExitStatus_Success)
    {
      waiter.Wait(options);
    }
  }

  Logging::Finalize();
  return status;
}
