/*
 * Keeps the time of the last instance per study and lets a background thread sweep the map about
 * every 100 ms, reporting and dropping entries that are old enough. A new mark restarts a study's
 * wait. The thread holds the shared mutex except while it waits, so destroying the monitor with
 * that mutex held would deadlock.
 */
#include "Archive/StabilityMonitor.h"

namespace Morvane
{
  namespace DevHost
  {
    StabilityMonitor::StabilityMonitor(std::mutex& mutex, std::chrono::milliseconds stableAge,
                                       StableCallback onStable) :
      mutex_(mutex),
      stableAge_(stableAge),
      onStable_(std::move(onStable)),
      stopping_(false)
    {
      thread_ = std::thread([this]() { Run(); });
    }

    StabilityMonitor::~StabilityMonitor()
    {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      wakeUp_.notify_all();
      thread_.join();
    }

    void StabilityMonitor::MarkUnstable(const std::string& studyId)
    {
      unstable_[studyId] = std::chrono::steady_clock::now();
    }

    void StabilityMonitor::Forget(const std::string& studyId)
    {
      unstable_.erase(studyId);
    }

    void StabilityMonitor::Run()
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (true)
      {
        // Woken to stop, it logs nothing more: the archive is being closed.
        if (wakeUp_.wait_for(lock, std::chrono::milliseconds(100), [this]() { return stopping_; }))
        {
          return;
        }
        const auto now = std::chrono::steady_clock::now();
        for (auto it = unstable_.begin(); it != unstable_.end();)
        {
          if (now - it->second >= stableAge_)
          {
            // The callback must not lock the mutex again, nor call Forget for this study, whose
            // entry is in use until the erase.
            onStable_(it->first);
            it = unstable_.erase(it);
          }
          else
          {
            ++it;
          }
        }
      }
    }
  }
}
