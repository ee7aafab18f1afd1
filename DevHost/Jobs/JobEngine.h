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

      // For work made of steps: call it between two steps. When the job was asked to pause or
      // to be canceled it throws JobInterruption, which the work may catch to tidy up but must
      // rethrow. Work that never calls it runs to its end whatever is asked. A context outside the
      // engine never interrupts.
      virtual void CheckInterruption() {}
    };

    // Why a job's work was stopped between two steps.
    struct JobInterruption
    {
      enum Reason
      {
        Reason_Pause,
        Reason_Cancel
      };

      Reason reason;
    };

    // Sets a job that failed or was canceled back to its start before it is resubmitted; given
    // by work that can start again (the jobs of extensions).
    typedef std::function<void()> JobReset;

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

      // Queues the work and returns the job's identifier at once. Only a job with a reset can be
      // resubmitted.
      std::string Submit(const std::string& type, const JobWork& work,
                         const JobReset& reset = JobReset());

      // The changes a client asks for: false for an unknown job; MorvaneException
      // (ErrorCode_BadSequenceOfCalls) when the job is not in a state that allows it.
      // Cancel: a pending or paused job fails at once with ErrorCode_JobCanceled, a running one
      // at its next check. Pause: a pending job waits, a running one stops at its next check.
      // Resume: a paused job is queued again and goes on where it stopped. Resubmit: a job that
      // failed is reset and queued again.
      bool Cancel(const std::string& id);
      bool Pause(const std::string& id);
      bool Resume(const std::string& id);
      bool Resubmit(const std::string& id);

      // {"ID", "Type", "State" ("Pending", "Running", "Paused", "Success", "Failure"), "Progress",
      // "Content", "ErrorCode", "ErrorDescription", "CreationTime", "CompletionTime"};
      // false for an unknown identifier.
      bool GetJob(Json::Value& target, const std::string& id) const;

      void ListJobs(std::vector<std::string>& target) const;

      // Waits until the job succeeds or fails; false for an unknown job. A paused job is waited for
      // until it is resumed and ends.
      bool WaitForJob(const std::string& id) const;

    private:
      struct Job;
      class Context;

      void Work();

      mutable std::mutex mutex_;
      mutable std::condition_variable changed_;
      std::map<std::string, std::shared_ptr<Job>> jobs_;
      std::vector<std::string> order_;
      std::deque<std::shared_ptr<Job>> queue_;
      bool stopping_;
      std::vector<std::thread> workers_;
    };
  }
}
