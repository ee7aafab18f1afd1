#pragma once

#include <json/value.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // What a running job may report while it works. Thread-safe.
    class JobContext
    {
    public:
      virtual ~JobContext() {}
      virtual void SetProgress(unsigned int percent) = 0;  // 0 to 100
    };

    // A job's work: fills `content` (the job's "Content" once it succeeds) and reports
    // failure by throwing MorvaneException (its code and details become "ErrorCode" and
    // "ErrorDescription").
    typedef std::function<void(Json::Value& content, JobContext& context)> JobWork;

    // Runs asynchronous jobs on a few worker threads, oldest first, and keeps their state in
    // memory (jobs are forgotten when the host stops). Every function may be called from any
    // thread. Jobs still pending when the engine is destroyed never run; running ones finish.
    class JobEngine
    {
    public:
      explicit JobEngine(unsigned int workers = 2);
      ~JobEngine();

      JobEngine(const JobEngine&) = delete;
      JobEngine& operator=(const JobEngine&) = delete;

      // Queues the work and returns the job's identifier at once.
      std::string Submit(const std::string& type, const JobWork& work);

      // {"ID", "Type", "State" ("Pending", "Running", "Success", "Failure"), "Progress",
      // "Content", "ErrorCode", "ErrorDescription", "CreationTime", "CompletionTime"};
      // false for an unknown identifier.
      bool GetJob(Json::Value& target, const std::string& id) const;

      void ListJobs(std::vector<std::string>& target) const;

      // Waits until the job leaves the Pending and Running states; false for an unknown job.
      bool WaitForJob(const std::string& id) const;

    private:
      struct Job;
      class Context;

      void Work();

      mutable std::mutex mutex_;
      mutable std::condition_variable changed_;
      std::map<std::string, std::shared_ptr<Job> > jobs_;
      std::vector<std::string> order_;
      std::deque<std::shared_ptr<Job> > queue_;
      bool stopping_;
      std::vector<std::thread> workers_;
    };
  }
}
