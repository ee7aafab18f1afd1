#pragma once

#include "Jobs/JobEngine.h"
#include "Rest/RestAnswer.h"

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Runs the work now and answers its content (a failure is an error answer with the reason),
    // or queues it as a job of `jobType` and answers {"ID", "Path"}, as the caller's body asked.
    void RunOrQueueJob(RestAnswer& answer, JobEngine& jobs, bool synchronous,
                       const std::string& jobType, const JobWork& work);
  }
}
