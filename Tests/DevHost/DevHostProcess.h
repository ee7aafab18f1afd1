#pragma once

#include "Support/FreePort.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Morvane
{
  namespace DevHostTests
  {
    // Paths of what the build produced, set by the suite's CMakeLists.txt.
    const char* GetDevHostPath();
    const char* GetTestExtensionPath();
    const char* GetFailingExtensionPath();
    const char* GetNotAnExtensionPath();
    const char* GetAdapterExtensionPath();  // built on the adapter

    using TestSupport::FindFreePort;

    // A fresh directory under the system's temporary folder, removed with the object.
    class TemporaryDirectory
    {
    public:
      TemporaryDirectory();
      ~TemporaryDirectory();
      const std::string& GetPath() const { return path_; }
      std::string Write(const std::string& name, const std::string& content) const;

    private:
      std::string path_;
    };

    // One lumora-devhost process on 127.0.0.1. It is started with a deadline and the option to
    // stop with its parent, so that a test that dies never leaves it behind; it is ended by its
    // process id.
    class DevHostProcess
    {
    public:
      // Writes the configuration (HttpPort set to a free port unless given) into a temporary
      // directory and starts the host.
      explicit DevHostProcess(Json::Value configuration);
      ~DevHostProcess();  // SIGTERM, then waits

      DevHostProcess(const DevHostProcess&) = delete;
      DevHostProcess& operator=(const DevHostProcess&) = delete;

      // Waits until the host says that it listens on its port and GET /system answers (200, or
      // 401 with the access control on); false when the process ended first, or after
      // TestSupport::kHostStartDeadline. When the port chosen for it was taken before the host
      // could bind it, the host starts again on another one (GetPort changes).
      bool WaitUntilReady();

      // Sends SIGTERM and waits; the exit status (or 128 + signal).
      int Stop();

      // Waits for the process to end on its own (start-up failures); -1 after the timeout.
      int WaitForExit(unsigned int seconds);

      uint16_t GetPort() const { return port_; }
      std::string GetStandardError() const;  // what it wrote so far

    private:
      void Launch();
      std::string GetLogPath() const;

      TemporaryDirectory directory_;
      Json::Value configuration_;
      bool portChosen_;
      uint16_t port_;
      pid_t pid_;
      int status_;
    };

    // Runs the host with these arguments only (no configuration written) and gives its exit
    // status and standard error.
    int RunDevHost(std::string& standardError, const std::vector<std::string>& arguments);
  }
}
