// A task run by the host's job engine, defined by an extension as a subclass.

#pragma once

#include <MorvaneCPlugin.h>

#include <json/value.h>

#include <string>

namespace MorvanePlugins
{
  // The subclass defines Step (one slice of the work: continue, success or failure), Stop and
  // Reset, and reports its public content, serialized form and progress through the protected
  // operations. Once submitted (or given to Create) the object belongs to the host, which
  // destroys it through the finalize callback; until then it belongs to the caller.
  //
  // The host calls the callbacks from its job threads, one call at a time per job. The content,
  // serialized form and progress are read by the host between calls; a subclass that updates
  // them from another thread must guard them itself.
  class MorvaneJob
  {
  private:
    std::string jobType_;
    std::string content_;
    bool hasSerialized_;
    std::string serialized_;
    float progress_;

    static void CallbackFinalize(void* job);
    static float CallbackGetProgress(void* job);
    static const char* CallbackGetContent(void* job);
    static const char* CallbackGetSerialized(void* job);
    static int32_t CallbackStep(void* job);
    static MorvanePluginErrorCode CallbackStop(void* job, int32_t reason);
    static MorvanePluginErrorCode CallbackReset(void* job);

  protected:
    void ClearContent();

    // The value must be a JSON object (else ErrorCode_BadFileFormat).
    void UpdateContent(const Json::Value& content);

    void ClearSerialized();

    // The value must be a JSON object (else ErrorCode_BadFileFormat).
    void UpdateSerialized(const Json::Value& serialized);

    // Between 0 and 1 (else ErrorCode_ParameterOutOfRange, progress unchanged).
    void UpdateProgress(float progress);

  public:
    explicit MorvaneJob(const std::string& jobType);
    virtual ~MorvaneJob() {}

    MorvaneJob(const MorvaneJob&) = delete;
    MorvaneJob& operator=(const MorvaneJob&) = delete;

    virtual MorvanePluginJobStepStatus Step() = 0;
    virtual void Stop(MorvanePluginJobStopReason reason) = 0;
    virtual void Reset() = 0;

    const std::string& GetJobType() const { return jobType_; }
    const std::string& GetContent() const { return content_; }
    float GetProgress() const { return progress_; }

    // The host's handle of a new job over the object (host service 9000); the host owns the
    // object from then on. Null job: ErrorCode_NullPointer; refused: ErrorCode_PluginEngine.
    static MorvanePluginJob* Create(MorvaneJob* job);

    // Creates and submits (9002); gives the job's identifier. Takes ownership of the job in every
    // case (a job that cannot be created is destroyed). A refusal logs "Plugin cannot
    // submit job", gives the handle back (9001) and throws ErrorCode_PluginEngine.
    static std::string Submit(MorvaneJob* job, int priority);

    // Submits and reads "/jobs/<id>" ten times a second until the job has succeeded (result: its
    // "Content", or an empty object) or failed (its "ErrorCode", with "ErrorDescription" as
    // details). A job still pending, running, paused or waiting to retry is waited for. Blocks
    // the calling thread.
    static void SubmitAndWait(Json::Value& result, MorvaneJob* job, int priority);

    // A POST route's answer: takes ownership of the job, reads "Synchronous", "Asynchronous"
    // (which wins) and "Priority" from the body, and answers the job's content (synchronous)
    // or {"ID", "Path"} (asynchronous). Bad options: ErrorCode_BadFileFormat, job destroyed.
    static void SubmitFromRestApiPost(MorvanePluginRestOutput* output, const Json::Value& body,
                                      MorvaneJob* job);
  };
}
