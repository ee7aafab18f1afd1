#include "Jobs/JobEngine.h"

#include "Logging.h"
#include "MorvaneException.h"
#include "SystemToolbox.h"
#include "Toolbox.h"

namespace Morvane
{
  namespace DevHost
  {
    struct JobEngine::Job
    {
      std::string id;
      std::string type;
      JobWork work;
      std::string state = "Pending";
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
        job_.progress = percent > 100 ? 100 : percent;
      }

    private:
      JobEngine& engine_;
      Job& job_;
    };

    JobEngine::JobEngine(unsigned int workers) : stopping_(false)
    {
      for (unsigned int i = 0; i < (workers == 0 ? 1 : workers); i++)
      {
        workers_.emplace_back([this]() { Work(); });
      }
    }

    JobEngine::~JobEngine()
    {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
      }
      changed_.notify_all();
      for (std::thread& worker : workers_)
      {
        worker.join();
      }
    }

    std::string JobEngine::Submit(const std::string& type, const JobWork& work)
    {
      std::shared_ptr<Job> job(new Job);
      job->id = Toolbox::GenerateUuid();
      job->type = type;
      job->work = work;
      job->creationTime = SystemToolbox::GetNowIsoString(false);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_[job->id] = job;
        order_.push_back(job->id);
        queue_.push_back(job);
      }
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

        Json::Value content = Json::objectValue;
        int errorCode = 0;
        std::string errorDescription;
        try
        {
          Context context(*this, *job);
          job->work(content, context);
        }
        catch (MorvaneException& e)
        {
          errorCode = e.GetErrorCode();
          errorDescription = e.HasDetails() && e.GetDetails()[0] != '\0' ? e.GetDetails() : e.What();
        }
        catch (std::exception& e)
        {
          errorCode = ErrorCode_InternalError;
          errorDescription = e.what();
        }

        {
          std::lock_guard<std::mutex> lock(mutex_);
          job->content = content;
          job->errorCode = errorCode;
          job->errorDescription = errorDescription;
          job->state = errorCode == 0 ? "Success" : "Failure";
          job->progress = 100;
          job->completionTime = SystemToolbox::GetNowIsoString(false);
          job->work = JobWork();
        }
        if (errorCode != 0)
        {
          CLOG(WARNING, JOBS) << "Job " << job->id << " (" << job->type << ") failed: " << errorDescription;
        }
        changed_.notify_all();
      }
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
      target["State"] = job.state;
      target["Progress"] = job.progress;
      target["Content"] = job.content;
      target["ErrorCode"] = job.errorCode;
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
      changed_.wait(lock, [&]() { return job->state == "Success" || job->state == "Failure" || stopping_; });
      return true;
    }
  }
}
