/*
 * Registers the routes that list and steer jobs, make DICOM UIDs, and get or set the log level.
 * The job handlers pass identifiers to the job engine, which they hold by reference and which must
 * outlive them, and turn a false result into ErrorCode_UnknownResource. The two log level handlers
 * share a string under a mutex, and the PUT handler keeps the Logging switches in step with it.
 */
#include "ArchiveRoutes/ArchiveRoutes.h"

#include "Dicom/DicomModification.h"
#include "Logging.h"
#include "MorvaneException.h"

#include <mutex>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      std::mutex logLevelMutex_;
      std::string logLevel_ = "default";

      // Strips double quotes as well, so a body sent as a JSON text works like the bare word: for
      // "trace" in its quotes, first is 1, the last index is 5, and 5 characters are kept.
      std::string Trim(const std::string& text)
      {
        const size_t first = text.find_first_not_of(" \t\r\n\"");
        if (first == std::string::npos)
        {
          return "";
        }
        return text.substr(first, text.find_last_not_of(" \t\r\n\"") - first + 1);
      }
    }

    void RegisterToolRoutes(RestRouter& router, JobEngine& jobs)
    {
      router.RegisterGet("/jobs", [&jobs](RestAnswer& answer, const RestRequest&) {
        std::vector<std::string> ids;
        jobs.ListJobs(ids);
        // Starts as an array so that an empty job list is answered as [] and not as null.
        Json::Value result = Json::arrayValue;
        for (const std::string& id : ids)
        {
          result.append(id);
        }
        answer.SetJson(result);
      });

      router.RegisterGet("/jobs/([^/]+)", [&jobs](RestAnswer& answer, const RestRequest& request) {
        Json::Value job;
        // groups[0] is the first bracketed part of the path pattern, not the whole match.
        if (!jobs.GetJob(job, request.groups[0]))
        {
          throw MorvaneException(ErrorCode_UnknownResource,
                                 "No job with identifier \"" + request.groups[0] + "\"", false);
        }
        answer.SetJson(job);
      });

      // What a client may ask of a job; {} once it is asked (a running job stops at its next step).
      router.RegisterPost("/jobs/([^/]+)/(cancel|pause|resume|resubmit)",
                          [&jobs](RestAnswer& answer, const RestRequest& request) {
                            const std::string& id = request.groups[0];
                            const std::string& action = request.groups[1];
                            // The path pattern admits just these four words, so the last branch
                            // can only mean resubmit. A word added to the pattern needs its own
                            // branch here, or it would resubmit the job.
                            const bool known = (action == "cancel"   ? jobs.Cancel(id)
                                                : action == "pause"  ? jobs.Pause(id)
                                                : action == "resume" ? jobs.Resume(id)
                                                                     : jobs.Resubmit(id));
                            if (!known)
                            {
                              throw MorvaneException(ErrorCode_UnknownResource,
                                                     "No job with identifier \"" + id + "\"",
                                                     false);
                            }
                            answer.SetJson(Json::Value(Json::objectValue));
                          });

      router.RegisterGet("/tools/generate-uid", [](RestAnswer& answer, const RestRequest& request) {
        std::string text;
        ResourceLevel level;
        // The order matters: the text is looked up only once the argument was found, and level is
        // used below only after LookupLevel has succeeded.
        if (!request.LookupGetArgument(text, "level") || !LookupLevel(level, text))
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "\"level\" must be patient, study, series or instance", false);
        }
        answer.SetBody(GenerateDicomUid(level), "text/plain");
      });

      router.RegisterGet("/tools/log-level", [](RestAnswer& answer, const RestRequest&) {
        // Held while the string is read, as a PUT on another thread may be replacing it.
        std::lock_guard<std::mutex> lock(logLevelMutex_);
        answer.SetBody(logLevel_, "text/plain");
      });

      router.RegisterPut("/tools/log-level", [](RestAnswer& answer, const RestRequest& request) {
        const std::string level = Trim(request.body);
        // Checked before anything changes, so a refused word leaves the level as it was.
        if (level != "default" && level != "verbose" && level != "trace")
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "The log level must be \"default\", \"verbose\" or \"trace\"",
                                 false);
        }
        // One lock spans the string and both switches; otherwise two PUTs could interleave and
        // leave the reported level at odds with the logging.
        std::lock_guard<std::mutex> lock(logLevelMutex_);
        logLevel_ = level;
        Logging::EnableInfoLevel(true);
        // Called for each accepted level, so that leaving "trace" turns tracing off again.
        Logging::EnableTraceLevel(level == "trace");
        answer.SetBody(level, "text/plain");
      });
    }
  }
}
