// What the tests that start lumora-devhost share: knowing that the host they started is the one
// listening on its port.
//
// A port that FindFreePort chose is free at that moment only: another process may take it before
// the host binds it. The host then exits (kHostPortTaken), while what answers on the port is that
// other process, possibly another test's host. So a test waits for its own host to say that it
// listens, not for the port to answer, and starts again on another port when the port was taken.

#pragma once

#include <httplib.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace TestSupport
{
  // lumora-devhost's exit status when its HTTP port is taken.
  const int kHostPortTaken = 4;

  // How long a host may take to start before a test gives up on it. Only a host that hangs ever
  // waits that long: the wait ends as soon as the host listens, and a sanitizer build on a busy
  // machine takes far longer to start than a plain one.
  const std::chrono::seconds kHostStartDeadline(180);

  inline std::string ReadLog(const std::string& path)
  {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
  }

  // True when `log`, what a host wrote, has the whole line by which it says that its HTTP server
  // listens on `port`.
  inline bool SaysListening(const std::string& log, uint16_t port)
  {
    const std::string marker = "HTTP server listening on ";
    const std::string end = ":" + std::to_string(port);
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1))
    {
      const size_t lineEnd = log.find('\n', at);
      if (lineEnd == std::string::npos)
      {
        return false;  // the line is still being written
      }
      if (lineEnd - at >= end.size() && log.compare(lineEnd - end.size(), end.size(), end) == 0)
      {
        return true;
      }
    }
    return false;
  }

  enum HostStart
  {
    HostStart_Listening,
    HostStart_Exited,   // the child is reaped; `exitStatus` says why (kHostPortTaken, ...)
    HostStart_TimedOut  // still running, not listening
  };

  // Waits until the host `pid`, a child of this process whose output goes to `logPath`, says that
  // it listens on `port`, or until it exits: its exit status (or 128 + signal) in `exitStatus`.
  inline HostStart WaitForHostToListen(int& exitStatus, pid_t pid, uint16_t port,
                                       const std::string& logPath,
                                       std::chrono::seconds deadline = kHostStartDeadline)
  {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;)
    {
      // The log first: a host that has said it listens and stopped at once still listened.
      if (SaysListening(ReadLog(logPath), port))
      {
        return HostStart_Listening;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid)
      {
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return HostStart_Exited;
      }
      if (std::chrono::steady_clock::now() >= end)
      {
        return HostStart_TimedOut;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Once the host listens: sends it one request (GET /system) and waits for its answer, whatever
  // its status. The host then accepts, and what its HTTP library sets up on the first request
  // (tables in function-local statics) is set up by one thread before a test sends requests on
  // several connections at once. ThreadSanitizer cannot see the guard of those statics (the
  // library is not instrumented) and takes a first use by two threads at once for a race.
  inline bool AnswersARequest(uint16_t port, std::chrono::seconds deadline = kHostStartDeadline)
  {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end)
    {
      httplib::Client client("127.0.0.1", port);
      client.set_connection_timeout(5);
      if (client.Get("/system"))
      {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
}
