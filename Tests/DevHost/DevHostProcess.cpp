/*
 * Runs the host executable as a child process for the tests, with its output sent to a log file
 * and its configuration in a temporary directory. Spawn forks and executes, WaitFor polls for the
 * end and reaps the child, and DevHostProcess builds launching, readiness and stopping on the two.
 * pid_ is positive only while there is a child still to be reaped, and status_ keeps the last
 * known exit status after that. RunDevHost is the one-shot variant that takes just arguments and
 * returns once the process is over.
 */
#include "DevHostProcess.h"

#include "Support/HostStart.h"

#include <httplib.h>
#include <json/writer.h>

#include <boost/filesystem.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Morvane
{
  namespace DevHostTests
  {
    namespace
    {
      // The host stops by itself after this, whatever happens to the test.
      const char* const kDeadline = "--exit-after-seconds=120";

      pid_t Spawn(const std::vector<std::string>& arguments, const std::string& standardError)
      {
        std::vector<char*> argv;
        // execv wants writable char pointers, so argv points into this copy. The copy must not be
        // resized afterwards, and it is made before the fork so that the child has little left to
        // do.
        std::vector<std::string> copy(arguments);
        for (std::string& argument : copy)
        {
          argv.push_back(argument.data());
        }
        argv.push_back(nullptr);

        // Taken before the fork so that the child has a value to compare its parent with.
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0)
        {
          throw std::runtime_error("fork failed");
        }
        if (pid == 0)
        {
          // Ends with the test process even if the test is killed.
          prctl(PR_SET_PDEATHSIG, SIGTERM);
          // If the parent died between fork and prctl, the death signal would never come. The
          // child has then been given another parent, which this comparison detects.
          if (getppid() != parent)
          {
            _exit(127);
          }
          // Truncating means that a relaunch on the same path drops the output of the earlier
          // process. If the file can't be opened, the child keeps the inherited outputs.
          const int fd = open(standardError.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd >= 0)
          {
            dup2(fd, STDERR_FILENO);
            dup2(fd, STDOUT_FILENO);
            close(fd);
          }
          execv(argv[0], argv.data());
          // Reached only when execv fails. _exit skips the exit handlers and buffered output that
          // the child copied from the test process.
          _exit(127);
        }
        return pid;
      }

      // Folds both ways of ending into one number, as shells do: an exit with 3 gives 3, an end by
      // SIGTERM (15) gives 143.
      int DecodeStatus(int status)
      {
        if (WIFEXITED(status))
        {
          return WEXITSTATUS(status);
        }
        if (WIFSIGNALED(status))
        {
          return 128 + WTERMSIG(status);
        }
        return -1;
      }

      // -1 when the process is still running after the timeout.
      int WaitFor(pid_t pid, unsigned int milliseconds)
      {
        const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;)
        {
          int status = 0;
          // With WNOHANG this returns 0 while the child runs. Once it returns the pid the child
          // has been reaped, so the caller must not wait for or signal that pid again.
          const pid_t result = waitpid(pid, &status, WNOHANG);
          if (result == pid)
          {
            return DecodeStatus(status);
          }
          // Tested after the poll, so a timeout of 0 still checks the process once; WaitUntilReady
          // relies on that.
          if (std::chrono::steady_clock::now() >= deadline)
          {
            return -1;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }

      // A file that can't be opened gives an empty string.
      std::string ReadWholeFile(const std::string& path)
      {
        std::ifstream stream(path.c_str(), std::ios::binary);
        std::ostringstream content;
        content << stream.rdbuf();
        return content.str();
      }
    }

    const char* GetDevHostPath()
    {
      return LUMORA_DEVHOST_PATH;
    }
    const char* GetTestExtensionPath()
    {
      return LUMORA_TEST_EXTENSION_PATH;
    }
    const char* GetFailingExtensionPath()
    {
      return LUMORA_FAILING_EXTENSION_PATH;
    }
    const char* GetNotAnExtensionPath()
    {
      return LUMORA_NOT_AN_EXTENSION_PATH;
    }
    const char* GetAdapterExtensionPath()
    {
      return LUMORA_ADAPTER_EXTENSION_PATH;
    }

    TemporaryDirectory::TemporaryDirectory()
    {
      path_ = (boost::filesystem::temp_directory_path() /
               boost::filesystem::unique_path("devhost-test-%%%%-%%%%-%%%%"))
                .string();
      boost::filesystem::create_directories(path_);
    }

    TemporaryDirectory::~TemporaryDirectory()
    {
      // The overload with an error code doesn't throw on a file system failure, which matters in a
      // destructor.
      boost::system::error_code error;
      boost::filesystem::remove_all(path_, error);
    }

    // The stream is closed on return, so the content has been flushed before a process started
    // afterwards reads the file.
    std::string TemporaryDirectory::Write(const std::string& name, const std::string& content) const
    {
      std::string path = path_ + "/" + name;
      std::ofstream stream(path.c_str(), std::ios::binary);
      stream << content;
      return path;
    }

    // portChosen_ is read from the member that the argument was moved into, which is declared
    // earlier and thus initialised first. It has to be settled before Launch adds HttpPort to the
    // configuration.
    DevHostProcess::DevHostProcess(Json::Value configuration) :
      configuration_(std::move(configuration)),
      portChosen_(!configuration_.isMember("HttpPort")),
      pid_(-1),
      status_(-1)
    {
      Launch();
    }

    void DevHostProcess::Launch()
    {
      if (portChosen_)
      {
        // Nothing holds the port between this lookup and the host's own bind, so another process
        // can take it. WaitUntilReady handles that by launching again.
        configuration_["HttpPort"] = FindFreePort();
      }
      port_ = static_cast<uint16_t>(configuration_["HttpPort"].asUInt());

      const std::string path = directory_.Write(
        "configuration.json", "// written by the test\n" + configuration_.toStyledString());
      pid_ = Spawn({GetDevHostPath(), kDeadline, "--exit-with-parent", path}, GetLogPath());
      status_ = -1;
    }

    std::string DevHostProcess::GetLogPath() const
    {
      return directory_.GetPath() + "/stderr.txt";
    }

    DevHostProcess::~DevHostProcess()
    {
      Stop();
    }

    bool DevHostProcess::WaitUntilReady()
    {
      // One deadline covers all attempts; a relaunch doesn't extend it.
      const auto deadline = std::chrono::steady_clock::now() + TestSupport::kHostStartDeadline;
      for (int attempt = 1; pid_ > 0; attempt++)
      {
        int exitStatus = -1;
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(
          deadline - std::chrono::steady_clock::now());
        switch (TestSupport::WaitForHostToListen(exitStatus, pid_, port_, GetLogPath(), left))
        {
          case TestSupport::HostStart_Exited:
            // Cleared so that Stop and the destructor don't signal a process that has already
            // ended.
            pid_ = -1;
            status_ = exitStatus;
            // The port it was given was taken meanwhile: another one, unless the test chose it.
            if (exitStatus == TestSupport::kHostPortTaken && portChosen_ && attempt < 5)
            {
              // Allowed for attempts 1 to 4, so at most five processes are started, counting the
              // constructor's. The continue applies to the outer loop, while the break further
              // down only leaves the switch.
              Launch();
              continue;
            }
            return false;
          case TestSupport::HostStart_TimedOut:
            return false;
          case TestSupport::HostStart_Listening:
            break;
        }

        // It listens: its routes answer once it accepts.
        while (std::chrono::steady_clock::now() < deadline)
        {
          // Checked before each request, so that a host that dies while starting ends the wait at
          // once instead of at the deadline.
          const int exited = WaitFor(pid_, 0);
          if (exited != -1)
          {
            status_ = exited;
            pid_ = -1;
            return false;
          }
          httplib::Client client("127.0.0.1", port_);
          client.set_connection_timeout(5);
          auto result = client.Get("/system");
          // 401: the host answers, with its access control on.
          if (result && (result->status == 200 || result->status == 401))
          {
            return true;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
      }
      return false;
    }

    // Can be called repeatedly: once the process is gone, it returns the stored status without
    // sending a signal. A host that ignores SIGTERM for 30 seconds is killed, which shows as 137
    // (128 + 9).
    int DevHostProcess::Stop()
    {
      if (pid_ > 0)
      {
        kill(pid_, SIGTERM);
        status_ = WaitFor(pid_, 30000);
        if (status_ == -1)
        {
          kill(pid_, SIGKILL);
          status_ = WaitFor(pid_, 5000);
        }
        pid_ = -1;
      }
      return status_;
    }

    int DevHostProcess::WaitForExit(unsigned int seconds)
    {
      if (pid_ > 0)
      {
        const int status = WaitFor(pid_, seconds * 1000);
        if (status == -1)
        {
          // pid_ is kept, so a later Stop or the destructor can still end the process.
          return -1;
        }
        status_ = status;
        pid_ = -1;
      }
      return status_;
    }

    std::string DevHostProcess::GetStandardError() const
    {
      return ReadWholeFile(GetLogPath());
    }

    int RunDevHost(std::string& standardError, const std::vector<std::string>& arguments)
    {
      TemporaryDirectory directory;
      std::vector<std::string> all = {GetDevHostPath(), kDeadline, "--exit-with-parent"};
      all.insert(all.end(), arguments.begin(), arguments.end());
      const std::string output = directory.GetPath() + "/stderr.txt";
      const pid_t pid = Spawn(all, output);
      int status = WaitFor(pid, 30000);
      if (status == -1)
      {
        kill(pid, SIGKILL);
        // Reaps the killed process but drops its status, so the caller gets -1 for a timeout and
        // not 137.
        WaitFor(pid, 5000);
      }
      // Has to be read before returning, because the directory and the log in it are removed with
      // the local object.
      standardError = ReadWholeFile(output);
      return status;
    }
  }
}
