// Processes, clocks, environment, network interfaces and signals of SystemToolbox.

#include "SystemToolbox.h"

#include "MorvaneException.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/filesystem.hpp>

#include <chrono>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Morvane
{
  namespace
  {
    // Written by the signal handler, read by the waiting thread.
    volatile sig_atomic_t barrierSignal_ = 0;

    // Does nothing but store the number, since a handler may interrupt any code and few calls are
    // allowed inside it. If several signals arrive, the last one stays.
    void BarrierSignalHandler(int signalNumber)
    {
      barrierSignal_ = signalNumber;
    }

    // ServerBarrier installs and restores its handlers from this one list, so a signal added here
    // gets both.
    const int kBarrierSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  }

  namespace SystemToolbox
  {
    std::string GetPathToExecutable()
    {
      char buffer[1025];
      // readlink does not terminate the text, so one byte of the buffer is kept back for the zero
      // written below.
      const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
      if (length <= 0)
      {
        throw MorvaneException(ErrorCode_ExecutablePathUnknown);
      }

      buffer[length] = '\0';
      return boost::filesystem::absolute(buffer).string();
    }

    std::string GetDirectoryOfExecutable()
    {
      return boost::filesystem::path(GetPathToExecutable()).parent_path().string();
    }

    void ExecuteSystemCommand(const std::string& command, const std::vector<std::string>& arguments)
    {
      // Built before the fork: the child must not allocate.
      std::vector<char*> argv;
      // By convention the first argument is the program itself. The pointers refer to the caller's
      // strings, which outlive the call, and execvp does not modify them.
      argv.push_back(const_cast<char*>(command.c_str()));
      for (const std::string& argument : arguments)
      {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      // execvp finds the end of the arguments by this null pointer.
      argv.push_back(NULL);

      const pid_t pid = ::fork();
      if (pid == -1)
      {
        throw MorvaneException(ErrorCode_SystemCommand, "Cannot fork a child process", true);
      }

      if (pid == 0)
      {
        ::execvp(command.c_str(), argv.data());
        ::_exit(1);  // the program could not be started
      }

      int status = 0;
      while (::waitpid(pid, &status, 0) == -1)
      {
        // An interrupted wait is simply repeated; giving up there would leave the child unreaped.
        if (errno != EINTR)
        {
          throw MorvaneException(ErrorCode_SystemCommand, "Cannot wait for the child process",
                                 true);
        }
      }

      // This is the raw wait status, not the exit code: a program that exits with 1 gives 256
      // here, and one killed by signal 9 gives 9.
      if (status != 0)
      {
        throw MorvaneException(ErrorCode_SystemCommand,
                               "System command failed with status code " + std::to_string(status),
                               true);
      }
    }

    int GetProcessId()
    {
      return static_cast<int>(::getpid());
    }

    std::string GetNowIsoString(bool utc)
    {
      const boost::posix_time::ptime now = (utc ? boost::posix_time::second_clock::universal_time()
                                                : boost::posix_time::second_clock::local_time());
      return boost::posix_time::to_iso_string(now);
    }

    void GetNowDicom(std::string& date, std::string& time, bool utc)
    {
      // The clock is read once for both texts, so that a call around midnight cannot pair one
      // day's date with the next day's time.
      const boost::posix_time::ptime now = (utc ? boost::posix_time::second_clock::universal_time()
                                                : boost::posix_time::second_clock::local_time());
      const boost::gregorian::date day = now.date();
      const boost::posix_time::time_duration clock = now.time_of_day();

      char buffer[32];
      snprintf(buffer, sizeof(buffer), "%04d%02d%02d", static_cast<int>(day.year()),
               static_cast<int>(day.month()), static_cast<int>(day.day()));
      date = buffer;

      // The clock counts whole seconds, so the fraction is always zero: 09:05:07 gives
      // "090507.000000".
      snprintf(buffer, sizeof(buffer), "%02d%02d%02d.%06d", static_cast<int>(clock.hours()),
               static_cast<int>(clock.minutes()), static_cast<int>(clock.seconds()), 0);
      time = buffer;
    }

    unsigned int GetHardwareConcurrency()
    {
      const unsigned int count = std::thread::hardware_concurrency();
      // The standard library returns 0 when it cannot tell the number of threads.
      return (count == 0 ? 1 : count);
    }

    void GetEnvironmentVariables(std::map<std::string, std::string>& variables)
    {
      variables.clear();

      for (char** entry = environ; entry != NULL && *entry != NULL; entry++)
      {
        const std::string text(*entry);
        const size_t equal = text.find('=');
        // "A=b=c" gives the name "A" and the value "b=c". An entry without "=" is skipped, and a
        // repeated name keeps its last value.
        if (equal != std::string::npos)
        {
          variables[text.substr(0, equal)] = text.substr(equal + 1);
        }
      }
    }

    void GetMacAddresses(std::set<std::string>& target)
    {
      target.clear();

      struct ifaddrs* interfaces = NULL;
      if (::getifaddrs(&interfaces) != 0)
      {
        // Failure is not reported: the caller just gets an empty set.
        return;
      }

      for (struct ifaddrs* it = interfaces; it != NULL; it = it->ifa_next)
      {
        // The list can hold several entries for one interface, one for each address, and an entry
        // may have no address at all. Only the AF_PACKET entries carry the link-level address read
        // below.
        if (it->ifa_addr != NULL && it->ifa_addr->sa_family == AF_PACKET &&
            (it->ifa_flags & IFF_LOOPBACK) == 0)
        {
          const struct sockaddr_ll* link =
            reinterpret_cast<const struct sockaddr_ll*>(it->ifa_addr);
          if (link->sll_halen == 6)
          {
            char buffer[32];
            snprintf(buffer, sizeof(buffer), "%02x:%02x:%02x:%02x:%02x:%02x", link->sll_addr[0],
                     link->sll_addr[1], link->sll_addr[2], link->sll_addr[3], link->sll_addr[4],
                     link->sll_addr[5]);
            // Interfaces that share an address appear once, as the target is a set.
            target.insert(buffer);
          }
        }
      }

      ::freeifaddrs(interfaces);
    }

    void USleep(uint64_t microseconds)
    {
      std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    }

    ServerBarrierEvent ServerBarrier(const std::atomic<bool>& stopFlag)
    {
      // Cleared before the handlers are installed: done afterwards, it could erase a signal that
      // had just arrived, and the wait would go on. It also drops the signal left by an earlier
      // wait.
      barrierSignal_ = 0;
      for (int signalNumber : kBarrierSignals)
      {
        ::signal(signalNumber, BarrierSignalHandler);
      }

      // Polling lets one loop watch both the signal and the flag, and notices a signal even when
      // another thread ran the handler.
      while (barrierSignal_ == 0 && !stopFlag.load())
      {
        USleep(100000);
      }

      for (int signalNumber : kBarrierSignals)
      {
        ::signal(signalNumber, SIG_DFL);
      }

      // The recorded signal survives the restoring of the handlers. If the flag ended the wait, it
      // is still 0, which gives Stop, as do the three signals other than SIGHUP.
      return (barrierSignal_ == SIGHUP ? ServerBarrierEvent_Reload : ServerBarrierEvent_Stop);
    }

    ServerBarrierEvent ServerBarrier()
    {
      // This flag stays false, so a signal alone can end the wait.
      const std::atomic<bool> never(false);
      return ServerBarrier(never);
    }
  }
}
