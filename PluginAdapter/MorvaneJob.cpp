/*
 * Adapts a C++ job object to the host's C job engine and submits it, either in the background or
 * while the caller waits. Create gives the host a record of static callbacks, which cast the
 * opaque pointer back to the object. The Update operations store JSON text and progress in the
 * object, and the getter callbacks expose them to the host. A REST request flows from
 * SubmitFromRestApiPost to Submit, directly or by way of SubmitAndWait, and Submit calls Create
 * before asking the host to submit the resulting handle.
 */
#include "MorvaneJob.h"

#include "JsonText.h"
#include "MorvaneString.h"
#include "PluginContext.h"
#include "RestAnswers.h"
#include "RestApi.h"

#include <MorvaneException.h>

#include <chrono>
#include <memory>
#include <thread>

namespace MorvanePlugins
{
  namespace
  {
    using Internals::CurrentExceptionCode;

    // The states in which a job has not finished yet: it will run (again) later.
    bool IsUnfinished(const std::string& state)
    {
      return state == "Pending" || state == "Running" || state == "Paused" || state == "Retry";
    }

    // The result tells whether the option is present, not what it says. An absent option leaves
    // the target untouched, so read the target only after a true result. A present value of
    // another type, such as 1 or "true", throws instead of being converted.
    bool ReadBooleanOption(bool& target, const Json::Value& body, const char* name)
    {
      if (!body.isMember(name))
      {
        return false;
      }
      if (!body[name].isBool())
      {
        throw Morvane::MorvaneException(Morvane::ErrorCode_BadFileFormat,
                                        std::string("Option \"") + name + "\" must be Boolean");
      }
      target = body[name].asBool();
      return true;
    }
  }


  MorvaneJob::MorvaneJob(const std::string& jobType) :
    jobType_(jobType),
    content_("{}"),
    hasSerialized_(false),
    progress_(0)
  {
  }


  void MorvaneJob::ClearContent()
  {
    // An empty object rather than an empty string, so the text remains a JSON object, as
    // UpdateContent requires.
    content_ = "{}";
  }


  void MorvaneJob::UpdateContent(const Json::Value& content)
  {
    if (!content.isObject())
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_BadFileFormat);
    }
    WriteFastJson(content_, content);
  }


  void MorvaneJob::ClearSerialized()
  {
    hasSerialized_ = false;
    serialized_.clear();
  }


  void MorvaneJob::UpdateSerialized(const Json::Value& serialized)
  {
    if (!serialized.isObject())
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_BadFileFormat);
    }
    WriteFastJson(serialized_, serialized);
    // Set last: if writing the text throws on a job that had no serialized form, the job still
    // reports none.
    hasSerialized_ = true;
  }


  void MorvaneJob::UpdateProgress(float progress)
  {
    // Written so that a NaN is refused too.
    if (!(progress >= 0 && progress <= 1))
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_ParameterOutOfRange);
    }
    progress_ = progress;
  }


  void MorvaneJob::CallbackFinalize(void* job)
  {
    // A destructor that throws must not reach the host.
    try
    {
      delete static_cast<MorvaneJob*>(job);
    }
    catch (...)
    {
    }
  }


  float MorvaneJob::CallbackGetProgress(void* job)
  {
    return static_cast<const MorvaneJob*>(job)->progress_;
  }


  // The pointer leads into content_ itself, so a later ClearContent or UpdateContent can
  // invalidate it.
  const char* MorvaneJob::CallbackGetContent(void* job)
  {
    return static_cast<const MorvaneJob*>(job)->content_.c_str();
  }


  const char* MorvaneJob::CallbackGetSerialized(void* job)
  {
    const MorvaneJob& that = *static_cast<const MorvaneJob*>(job);
    // Null means that no form was stored. A stored empty object is a form like any other and is
    // returned as text.
    return that.hasSerialized_ ? that.serialized_.c_str() : nullptr;
  }


  int32_t MorvaneJob::CallbackStep(void* job)
  {
    try
    {
      return static_cast<MorvaneJob*>(job)->Step();
    }
    catch (...)
    {
      // An exception must not cross the C interface, so a throwing Step counts as a failed step;
      // its error code and details are dropped here.
      return MorvanePluginJobStepStatus_Failure;
    }
  }


  MorvanePluginErrorCode MorvaneJob::CallbackStop(void* job, int32_t reason)
  {
    try
    {
      static_cast<MorvaneJob*>(job)->Stop(static_cast<MorvanePluginJobStopReason>(reason));
      return 0;
    }
    catch (...)
    {
      // Unlike Step, this callback can pass the exception's code to the host; 0 is kept for
      // success.
      return CurrentExceptionCode();
    }
  }


  MorvanePluginErrorCode MorvaneJob::CallbackReset(void* job)
  {
    try
    {
      static_cast<MorvaneJob*>(job)->Reset();
      return 0;
    }
    catch (...)
    {
      return CurrentExceptionCode();
    }
  }


  // When this throws, the caller still owns the job: nothing here deletes it. Submit relies on
  // that to destroy a refused job exactly once.
  MorvanePluginJob* MorvaneJob::Create(MorvaneJob* job)
  {
    if (job == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_NullPointer);
    }
    MorvanePluginContext* context = GetGlobalContext();

    MorvanePluginJob* handle = nullptr;
    MorvanePluginCreateJob record{&handle,
                                  job,
                                  CallbackFinalize,
                                  job->jobType_.c_str(),
                                  CallbackGetProgress,
                                  CallbackGetContent,
                                  CallbackGetSerialized,
                                  CallbackStep,
                                  CallbackStop,
                                  CallbackReset};
    // A success code alone is not enough: a handle left null also counts as a refusal.
    if (context->InvokeService(context, MorvanePluginService_CreateJob, &record) != 0 ||
        handle == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_PluginEngine);
    }
    return handle;
  }


  std::string MorvaneJob::Submit(MorvaneJob* job, int priority)
  {
    if (job == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_NullPointer);
    }

    // Submit owns the job from the start: a job the host refused to create is destroyed here,
    // one it refused to submit goes back through its handle (the host then finalizes it).
    MorvanePluginJob* handle;
    try
    {
      handle = Create(job);
    }
    catch (...)
    {
      delete job;
      throw;
    }
    MorvanePluginContext* context = GetGlobalContext();

    char* id = nullptr;
    MorvanePluginSubmitJob record{&id, handle, static_cast<int32_t>(priority)};
    if (context->InvokeService(context, MorvanePluginService_SubmitJob, &record) == 0 &&
        id != nullptr)
    {
      MorvaneString owner;
      owner.Assign(id);
      return owner.GetContent();
    }

    LogError("Plugin cannot submit job");
    // Freeing the handle makes the host finalize the job, so a delete here as well would destroy
    // it twice.
    MorvanePluginFreeJob release{handle};
    context->InvokeService(context, MorvanePluginService_FreeJob, &release);
    throw Morvane::MorvaneException(Morvane::ErrorCode_PluginEngine);
  }


  void MorvaneJob::SubmitAndWait(Json::Value& result, MorvaneJob* job, int priority)
  {
    // From here on only the identifier is held. An exception during the polling below ends the
    // wait but does not cancel the job.
    const std::string id = Submit(job, priority);

    for (;;)
    {
      // The pause comes before the first read, so even a job that finishes at once costs the
      // caller at least 100 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));

      Json::Value status;
      // A failed read or an answer without a textual state ends the wait with an exception; it is
      // not tried again.
      if (!RestApiGet(status, "/jobs/" + id, false) || !status.isObject() ||
          !status.isMember("State") || !status["State"].isString())
      {
        throw Morvane::MorvaneException(Morvane::ErrorCode_InexistentItem);
      }

      const std::string state = status["State"].asString();
      if (state == "Success")
      {
        result = status.isMember("Content") ? status["Content"] : Json::Value(Json::objectValue);
        return;
      }
      if (IsUnfinished(state))
      {
        continue;
      }

      // Reached by every state other than "Success" and the four unfinished ones, so an unfamiliar
      // state is treated as a failure instead of being polled forever. Without an integer code
      // there is nothing to pass on, hence the internal error.
      if (!status.isMember("ErrorCode") || !status["ErrorCode"].isInt())
      {
        throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
      }
      const Morvane::ErrorCode code = static_cast<Morvane::ErrorCode>(status["ErrorCode"].asInt());
      if (status.isMember("ErrorDescription") && status["ErrorDescription"].isString())
      {
        throw Morvane::MorvaneException(code, status["ErrorDescription"].asString());
      }
      throw Morvane::MorvaneException(code);
    }
  }


  void MorvaneJob::SubmitFromRestApiPost(MorvanePluginRestOutput* output, const Json::Value& body,
                                         MorvaneJob* job)
  {
    // Owned here until the host takes it over at the submission.
    std::unique_ptr<MorvaneJob> protection(job);

    if (!body.isObject())
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_BadFileFormat,
                                      "Expected a JSON object in the body");
    }

    // A body with neither option waits for the job.
    bool synchronous = true;
    bool value;
    if (ReadBooleanOption(value, body, "Synchronous"))
    {
      synchronous = value;
    }
    // Read second so that it overrides the first option: with both set to true, synchronous
    // becomes true above, then false here, and the job runs in the background.
    if (ReadBooleanOption(value, body, "Asynchronous"))
    {
      synchronous = !value;
    }

    int priority = 0;
    if (body.isMember("Priority"))
    {
      if (!body["Priority"].isInt())
      {
        throw Morvane::MorvaneException(Morvane::ErrorCode_BadFileFormat,
                                        "Option \"Priority\" must be an integer");
      }
      priority = body["Priority"].asInt();
    }

    Json::Value result;
    if (synchronous)
    {
      // Ownership is released only once the options have been accepted; an exception before this
      // point destroys the job through the unique_ptr. Submit then takes over the raw pointer,
      // including its cleanup on failure.
      SubmitAndWait(result, protection.release(), priority);
    }
    else
    {
      const std::string id = Submit(protection.release(), priority);
      result = Json::objectValue;
      result["ID"] = id;
      result["Path"] = "/jobs/" + id;
    }

    AnswerJson(output, result);
  }
}
