#include "Extensions/Services.h"

#include "Extensions/HostMemory.h"
#include "Jobs/JobEngine.h"

#include "MorvaneException.h"

#include <json/reader.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

// Jobs of extensions (9000 to 9002), run by the archive's job engine and listed under /jobs with
// the host's own. The engine runs a job's steps one after the other on one of its threads until
// the job says it succeeded or failed, or until a client pauses or cancels it (the job's stop
// hears why); a resubmitted job is reset first. The priority is accepted and not used (the
// engine runs jobs oldest first). The extension's object is finalized when the engine forgets
// the job, which is when the host stops.
struct _MorvanePluginJob_t
{
  MorvanePluginCreateJob callbacks;
  std::string type;
  bool finalized = false;

  // The extension's object goes back to it exactly once, whatever happened to the job.
  void Finalize()
  {
    if (!finalized)
    {
      finalized = true;
      callbacks.finalize(callbacks.job);
    }
  }

  ~_MorvanePluginJob_t() { Finalize(); }
};

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      void ReadContent(Json::Value& target, const MorvanePluginJob& job)
      {
        const char* text = job.callbacks.getContent(job.callbacks.job);
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        Json::Value content;
        if (text != nullptr && reader->parse(text, text + strlen(text), &content, &errors) &&
            content.isObject())
        {
          target = content;
        }
      }

      // Steps until the job says it succeeded or failed; between two steps the engine may pause
      // or cancel it, and the job hears why through its stop callback.
      void Run(MorvanePluginJob& job, Json::Value& content, JobContext& context)
      {
        const MorvanePluginCreateJob& c = job.callbacks;
        for (;;)
        {
          try
          {
            context.CheckInterruption();
          }
          catch (const JobInterruption& interruption)
          {
            c.stop(c.job, interruption.reason == JobInterruption::Reason_Pause
                            ? MorvanePluginJobStopReason_Paused
                            : MorvanePluginJobStopReason_Canceled);
            ReadContent(content, job);
            throw;
          }

          const int32_t status = c.step(c.job);
          const float progress = c.getProgress(c.job);
          if (std::isfinite(progress) && progress >= 0 && progress <= 1)
          {
            context.SetProgress(static_cast<unsigned int>(std::lround(progress * 100)));
          }

          if (status == MorvanePluginJobStepStatus_Continue)
          {
            continue;
          }
          if (status == MorvanePluginJobStepStatus_Success)
          {
            c.stop(c.job, MorvanePluginJobStopReason_Success);
            ReadContent(content, job);
            return;
          }
          c.stop(c.job, MorvanePluginJobStopReason_Failure);
          ReadContent(content, job);
          throw MorvaneException(ErrorCode_PluginEngine, "The job of the extension failed", false);
        }
      }
    }

    namespace Services
    {
      void CreateJob(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginCreateJob*>(params);
        HostMemory::CheckNotNull(record.target);
        HostMemory::CheckNotNull(record.job);
        HostMemory::CheckNotNull(record.type);
        for (const void* callback : {reinterpret_cast<const void*>(record.finalize),
                                     reinterpret_cast<const void*>(record.reset),
                                     reinterpret_cast<const void*>(record.getProgress),
                                     reinterpret_cast<const void*>(record.getContent),
                                     reinterpret_cast<const void*>(record.step),
                                     reinterpret_cast<const void*>(record.stop)})
        {
          HostMemory::CheckNotNull(callback);
        }

        MorvanePluginJob* job = new MorvanePluginJob;
        job->callbacks = record;
        job->type = record.type;
        *record.target = job;
      }

      void FreeJob(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        delete static_cast<const MorvanePluginFreeJob*>(params)->job;
      }

      // The host owns the job once it answered 0; after a refusal the extension gives the
      // handle back with 9001.
      void SubmitJob(ServiceEnvironment& environment, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginSubmitJob*>(params);
        HostMemory::CheckNotNull(record.job);
        HostMemory::CheckNotNull(record.resultId);
        if (environment.jobs == nullptr)
        {
          throw MorvaneException(ErrorCode_NotImplemented, "This host runs no jobs", false);
        }

        // Owned from the submission on; a submission that throws leaves the job the extension's.
        std::shared_ptr<std::atomic<bool>> owned(new std::atomic<bool>(true));
        std::shared_ptr<MorvanePluginJob> job(record.job, [owned](MorvanePluginJob* j) {
          if (*owned)
          {
            delete j;
          }
        });

        std::string id;
        try
        {
          id = environment.jobs->Submit(
            job->type,
            [job](Json::Value& content, JobContext& context) { Run(*job, content, context); },
            [job] {
              const MorvanePluginErrorCode code = job->callbacks.reset(job->callbacks.job);
              if (code != 0)
              {
                throw MorvaneException(static_cast<ErrorCode>(code),
                                       "The job of the extension cannot start again", false);
              }
            });
        }
        catch (...)
        {
          *owned = false;
          throw;
        }
        *record.resultId = HostMemory::CopyString(id);
      }
    }
  }
}
