/*
 * Runs submitted work on a fixed set of threads and keeps each job's state from submission to its
 * end. Submit enters a job in a lookup table and a queue; a worker takes it from the front of the
 * queue, runs its work with no lock held, then records the outcome. Cancelling or pausing a
 * running job only sets a flag, which the work notices through its context. One mutex guards the
 * jobs, the queue and the stop flag, and one condition variable wakes both idle workers and
 * threads waiting for a job to end.
 */
#include "Jobs/JobEngine.h"
#include "Jobs/FailureText.h"

#include "Logging.h"
#include "MorvaneException.h"
#include "SystemToolbox.h"
#include "Toolbox.h"

#include <algorithm>

namespace Morvane
{
  namespace DevHost
  {
    // Held through shared pointers by the table, the queue and the worker running it. What changes
    // after Submit is accessed under the engine's mutex, except that a worker calls `work` without
    // it: nothing replaces the work while the state is "Running".
    struct JobEngine::Job
    {
      std::string id;
      std::string type;
      JobWork work;
      JobReset reset;
      std::string state = "Pending";
      bool pauseRequested = false;
      bool cancelRequested = false;
      unsigned int progress = 0;
      Json::Value content = Json::objectValue;
      int errorCode = 0;
      std::string errorDescription;
      std::string creationTime;
      std::string completionTime;
    };

    class JobEngine::Context : public JobContext
    {
    public:
      Context(JobEngine& engine, Job& job) : engine_(engine), job_(job) {}

      void SetProgress(unsigned int percent) override
      {
        std::lock_guard<std::mutex> lock(engine_.mutex_);
        // Larger values are cut, so 150 is recorded as 100.
        job_.progress = percent > 100 ? 100 : percent;
      }

      void CheckInterruption() override
      {
        std::lock_guard<std::mutex> lock(engine_.mutex_);
        // Tested before the pause flag, so a job asked to do both is canceled.
        if (job_.cancelRequested)
        {
          throw JobInterruption{JobInterruption::Reason_Cancel};
        }
        if (job_.pauseRequested)
        {
          throw JobInterruption{JobInterruption::Reason_Pause};
        }
      }

    private:
      JobEngine& engine_;
      Job& job_;
    };

    JobEngine::JobEngine(unsigned int workers) : stopping_(false)
    {
      // Zero workers becomes one, since otherwise no queued job would ever run.
      for (unsigned int i = 0; i < (workers == 0 ? 1 : workers); i++)
      {
        workers_.emplace_back([this]() { Work(); });
      }
    }

    JobEngine::~JobEngine()
    {
      {
        // Setting the flag under the mutex keeps a worker from missing the wake-up between testing
        // its wait condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      changed_.notify_all();
      for (std::thread& worker : workers_)
      {
        worker.join();
      }
    }

    std::string JobEngine::Submit(const std::string& type, const JobWork& work,
                                  const JobReset& reset)
    {
      std::shared_ptr<Job> job(new Job);
      job->id = Toolbox::GenerateUuid();
      job->type = type;
      job->work = work;
      job->reset = reset;
      job->creationTime = SystemToolbox::GetNowIsoString(false);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_[job->id] = job;
        order_.push_back(job->id);
        queue_.push_back(job);
      }
      // Threads in WaitForJob sleep on the same condition variable as the workers, so waking just
      // one thread could pick one that cannot take the job.
      changed_.notify_all();
      return job->id;
    }

    void JobEngine::Work()
    {
      while (true)
      {
        std::shared_ptr<Job> job;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          changed_.wait(lock, [this]() { return stopping_ || !queue_.empty(); });
          if (stopping_)
          {
            return;
          }
          job = queue_.front();
          queue_.pop_front();
          job->state = "Running";
        }

        // The outcome is gathered in locals, so GetJob shows only the progress changing during a
        // run. Each run, a resumed one included, starts with empty content.
        Json::Value content = Json::objectValue;
        int errorCode = 0;
        std::string errorDescription;
        bool paused = false;
        try
        {
          // Must run without the mutex: the context's functions lock it themselves, and other jobs
          // and callers would be held up for the whole run.
          Context context(*this, *job);
          job->work(content, context);
        }
        catch (const JobInterruption& interruption)
        {
          if (interruption.reason == JobInterruption::Reason_Pause)
          {
            paused = true;
          }
          else
          {
            errorCode = ErrorCode_JobCanceled;
            errorDescription = "The job was canceled";
          }
        }
        catch (MorvaneException& e)
        {
          errorCode = e.GetErrorCode();
          errorDescription = GetFailureText(e);
        }
        catch (std::exception& e)
        {
          errorCode = ErrorCode_InternalError;
          errorDescription = e.what();
        }

        {
          std::lock_guard<std::mutex> lock(mutex_);
          job->content = content;
          // Clearing both flags keeps a request that came after the work's last check from
          // interrupting a later run of the same job.
          job->pauseRequested = false;
          job->cancelRequested = false;
          if (paused)
          {
            job->state = "Paused";  // the work stays, to go on when resumed
            changed_.notify_all();
            continue;
          }
          job->errorCode = errorCode;
          job->errorDescription = errorDescription;
          job->state = errorCode == 0 ? "Success" : "Failure";
          job->progress = 100;
          job->completionTime = SystemToolbox::GetNowIsoString(false);
          // A failed or canceled job with a reset keeps both functions for Resubmit. Otherwise
          // they are dropped, which frees whatever they captured, although the job itself stays
          // listed.
          if (errorCode == 0 || !job->reset)
          {
            job->work = JobWork();  // nothing can run it again
            job->reset = JobReset();
          }
        }
        if (errorCode != 0)
        {
          CLOG(WARNING, JOBS) << "Job " << job->id << " (" << job->type
                              << ") failed: " << errorDescription;
        }
        changed_.notify_all();
      }
    }

    bool JobEngine::Cancel(const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = jobs_.find(id);
      if (found == jobs_.end())
      {
        return false;
      }
      Job& job = *found->second;
      if (job.state == "Running")
      {
        job.cancelRequested = true;
      }
      else if (job.state == "Pending" || job.state == "Paused")
      {
        // State and queue change under one mutex, so a pending job cannot be taken by a worker
        // meanwhile. A paused job is not in the queue, and the removal then changes nothing.
        queue_.erase(std::remove(queue_.begin(), queue_.end(), found->second), queue_.end());
        job.state = "Failure";
        job.errorCode = ErrorCode_JobCanceled;
        job.errorDescription = "The job was canceled";
        job.completionTime = SystemToolbox::GetNowIsoString(false);
        changed_.notify_all();
      }
      else
      {
        throw MorvaneException(ErrorCode_BadSequenceOfCalls,
                               "A job that has ended cannot be canceled", false);
      }
      return true;
    }

    bool JobEngine::Pause(const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = jobs_.find(id);
      if (found == jobs_.end())
      {
        return false;
      }
      Job& job = *found->second;
      if (job.state == "Running")
      {
        job.pauseRequested = true;
      }
      else if (job.state == "Pending")
      {
        queue_.erase(std::remove(queue_.begin(), queue_.end(), found->second), queue_.end());
        job.state = "Paused";
        changed_.notify_all();
      }
      else if (job.state != "Paused")
      {
        throw MorvaneException(ErrorCode_BadSequenceOfCalls,
                               "A job that has ended cannot be paused", false);
      }
      return true;
    }

    bool JobEngine::Resume(const std::string& id)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = jobs_.find(id);
      if (found == jobs_.end())
      {
        return false;
      }
      if (found->second->state != "Paused")
      {
        throw MorvaneException(ErrorCode_BadSequenceOfCalls, "Only a paused job can be resumed",
                               false);
      }
      // The job goes to the back, behind those already waiting. The same function object is called
      // again, so the work itself has to remember where it stopped.
      found->second->state = "Pending";
      queue_.push_back(found->second);
      changed_.notify_all();
      return true;
    }

    bool JobEngine::Resubmit(const std::string& id)
    {
      std::shared_ptr<Job> job;
      JobReset reset;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = jobs_.find(id);
        if (found == jobs_.end())
        {
          return false;
        }
        job = found->second;
        // Work drops these functions when a job succeeds or has no reset, so both are tested
        // before being called again.
        if (job->state != "Failure" || !job->reset || !job->work)
        {
          throw MorvaneException(ErrorCode_BadSequenceOfCalls,
                                 "Only a failed job that can start again can be resubmitted",
                                 false);
        }
        job->state = "Resetting";  // neither runnable, nor to cancel or pause, while its reset runs
        reset = job->reset;
      }

      // The reset may call into an extension: no lock is held while it runs.
      try
      {
        reset();
      }
      catch (...)
      {
        // Back to "Failure" with its earlier error untouched, so the job can be resubmitted again;
        // the caller receives the reset's exception.
        std::lock_guard<std::mutex> lock(mutex_);
        job->state = "Failure";
        throw;
      }

      std::lock_guard<std::mutex> lock(mutex_);
      // The previous outcome is wiped before the job is queued, but its content stays visible
      // until the next run replaces it.
      job->state = "Pending";
      job->progress = 0;
      job->errorCode = 0;
      job->errorDescription.clear();
      job->completionTime.clear();
      queue_.push_back(job);
      changed_.notify_all();
      return true;
    }

    bool JobEngine::GetJob(Json::Value& target, const std::string& id) const
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = jobs_.find(id);
      if (found == jobs_.end())
      {
        return false;
      }
      const Job& job = *found->second;
      target = Json::objectValue;
      target["ID"] = job.id;
      target["Type"] = job.type;
      target["State"] =
        (job.state == "Resetting" ? "Pending" : job.state);  // about to be queued again
      target["Progress"] = job.progress;
      target["Content"] = job.content;
      target["ErrorCode"] = job.errorCode;
      // An error code of 0 gives "Success" even for a job still pending, running or paused, so the
      // state is what tells whether it has ended.
      target["ErrorDescription"] = job.errorCode == 0 ? "Success" : job.errorDescription;
      target["CreationTime"] = job.creationTime;
      target["CompletionTime"] = job.completionTime;
      target["Priority"] = 0;
      return true;
    }

    void JobEngine::ListJobs(std::vector<std::string>& target) const
    {
      std::lock_guard<std::mutex> lock(mutex_);
      target = order_;
    }

    bool JobEngine::WaitForJob(const std::string& id) const
    {
      std::unique_lock<std::mutex> lock(mutex_);
      auto found = jobs_.find(id);
      if (found == jobs_.end())
      {
        return false;
      }
      std::shared_ptr<Job> job = found->second;
      // Waiting releases the mutex, so workers can go on. A stopping engine ends the wait too, and
      // the result is then true although the job may not have ended.
      changed_.wait(
        lock, [&]() { return job->state == "Success" || job->state == "Failure" || stopping_; });
      return true;
    }
  }
}
