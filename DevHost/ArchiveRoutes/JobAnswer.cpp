/*
 * Runs a piece of work inside the request or submits it to the job engine; the same function
 * serves both ways.
 */
#include "ArchiveRoutes/JobAnswer.h"

namespace Morvane
{
  namespace DevHost
  {
    void RunOrQueueJob(RestAnswer& answer, JobEngine& jobs, bool synchronous,
                       const std::string& jobType, const JobWork& work)
    {
      if (synchronous)
      {
        // The work needs a context to report to even here, where progress has no reader.
        struct NoProgress : public JobContext
        {
          void SetProgress(unsigned int) override {}
        } context;
        Json::Value content = Json::objectValue;
        // If the work throws, no content has been set on the answer.
        work(content, context);
        answer.SetJson(content);
      }
      else
      {
        const std::string id = jobs.Submit(jobType, work);
        Json::Value result;
        result["ID"] = id;
        result["Path"] = "/jobs/" + id;
        answer.SetJson(result);
      }
    }
  }
}
