#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace Morvane
{
  namespace DevHost
  {
    // The studies that received an instance less than `stableAge` ago. A thread of its own
    // reports each study once that age has passed without a new instance.
    //
    // The monitor shares the archive's lock: MarkUnstable, Forget and IsStable are called with
    // `mutex` held, and `onStable` is called with it held too, so that a study is never
    // reported stable while a new instance of it is being stored. Studies still unstable when
    // the monitor stops are never reported.
    class StabilityMonitor
    {
    public:
      typedef std::function<void(const std::string& studyId)> StableCallback;

      StabilityMonitor(std::mutex& mutex, std::chrono::milliseconds stableAge,
                       StableCallback onStable);
      ~StabilityMonitor();

      StabilityMonitor(const StabilityMonitor&) = delete;
      StabilityMonitor& operator=(const StabilityMonitor&) = delete;

      void MarkUnstable(const std::string& studyId);
      void Forget(const std::string& studyId);
      bool IsStable(const std::string& studyId) const { return unstable_.count(studyId) == 0; }

    private:
      void Run();

      std::mutex& mutex_;
      const std::chrono::milliseconds stableAge_;
      const StableCallback onStable_;
      std::map<std::string, std::chrono::steady_clock::time_point>
        unstable_;  // study id -> last instance
      bool stopping_;
      std::condition_variable wakeUp_;
      std::thread thread_;
    };
  }
}
