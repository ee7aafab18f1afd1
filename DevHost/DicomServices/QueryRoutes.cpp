/*
 * Serves the HTTP routes over stored DICOM queries: listing, describing and deleting them, reading
 * their answers, and moving what they found to a target through a job. The handlers that read
 * answers look the query up in the shared DicomServices by the identifier in the path and hold it
 * by shared pointer while they work. Both retrieve routes turn answers into resources made of
 * unique keys and pass them to one helper, which takes target and mode from the body, prepares the
 * move and runs or queues it.
 */
#include "DicomServices/DicomServicesRoutes.h"

#include "ArchiveRoutes/JobAnswer.h"
#include "ArchiveRoutes/RouteHelpers.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The unique keys of the four DICOM query levels, from patient down to instance.
      const char* const kUniqueKeywords[] = {"PatientID", "StudyInstanceUID", "SeriesInstanceUID",
                                             "SOPInstanceUID"};

      // The result refers into the query, so the caller must keep its shared pointer for as long
      // as it uses the answer.
      const QueryAnswer& GetAnswer(const StoredQuery& query, const std::string& index)
      {
        // The order matters: std::stoul is reached only with one to nine digits, so it can neither
        // throw nor overflow (999999999 fits 32 bits). With 3 answers "2" passes, while "3", "-1"
        // and "1x" end as an unknown resource.
        if (index.empty() || index.size() > 9 ||
            index.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(index) >= query.answers.size())
        {
          throw MorvaneException(ErrorCode_UnknownResource, "Unknown answer: " + index, false);
        }
        return query.answers[std::stoul(index)];
      }

      Json::Value DescribeQuery(const std::string& id, const StoredQuery& query)
      {
        Json::Value result;
        result["ID"] = id;
        result["Path"] = "/queries/" + id;
        result["Modality"] = query.modalityName;
        result["Level"] = GetLevelName(query.level);
        result["Query"] = query.query;
        // The cast picks one integer constructor of Json::Value; a bare size_t can be ambiguous,
        // depending on the platform.
        result["AnswersCount"] = static_cast<Json::UInt64>(query.answers.size());
        return result;
      }

      // The unique keys of an answer, as a resource of a move.
      Json::Value AnswerResource(const QueryAnswer& answer)
      {
        Json::Value resource = Json::objectValue;
        for (const char* keyword : kUniqueKeywords)
        {
          // A key that is absent or not text is left out, so an answer with just a patient and a
          // study key gives an object of two members.
          if (answer.simplified.isMember(keyword) && answer.simplified[keyword].isString())
          {
            resource[keyword] = answer.simplified[keyword];
          }
        }
        return resource;
      }

      // The body of a retrieve: empty, the target title as text, or {"TargetAet", "Synchronous"}.
      void ReadRetrieveBody(std::string& target, bool& synchronous, const RestRequest& request)
      {
        // An empty or blank body leaves both outputs as they came in, so the caller must set the
        // defaults first.
        const size_t start = request.body.find_first_not_of(" \t\r\n");
        if (start == std::string::npos)
        {
          return;
        }
        if (request.body[start] != '{')
        {
          // Blanks around the title are cut: for a tab, "STORE" and a line feed, start is 1 and
          // the last character is at 5, which gives a length of 5. The mode keeps the caller's
          // default in this form.
          target = request.body.substr(start, request.body.find_last_not_of(" \t\r\n") - start + 1);
          return;
        }
        const Json::Value body = ParseJsonBody(request);
        if (body.isMember("TargetAet"))
        {
          if (!body["TargetAet"].isString() || body["TargetAet"].asString().empty())
          {
            throw MorvaneException(ErrorCode_BadRequest, "\"TargetAet\" must be a non-empty text",
                                   false);
          }
          target = body["TargetAet"].asString();
        }
        synchronous = GetBoolMember(body, "Synchronous", true);
      }

      void Retrieve(DicomServices& services, RestAnswer& answer, const RestRequest& request,
                    const StoredQuery& query, const Json::Value& resources)
      {
        // Without a target in the body the move goes to the title from this host's own settings.
        std::string target = services.settings.aet;
        bool synchronous = true;
        ReadRetrieveBody(target, synchronous, request);
        // Reached by the route for a whole query without answers; the route for a single answer
        // passes a list of one.
        if (resources.empty())
        {
          // Nothing answered, nothing to move: done at once.
          Json::Value content;
          content["Modality"] = query.modalityName;
          content["ResourcesCount"] = 0;
          content["InstancesCompleted"] = 0;
          content["InstancesFailed"] = 0;
          content["InstancesWarning"] = 0;
          // The work holds its own copy of the content, since a queued job can run after this call
          // has returned.
          RunOrQueueJob(answer, services.jobs, synchronous, kDicomMoveJobType,
                        [content](Json::Value& result, JobContext&) { result = content; });
          return;
        }
        // Prepared before there is a job: an exception from here leaves through the route handler
        // and nothing is run or queued.
        const MoveFromModality move =
          PrepareMove(services, query.modalityName, query.level, resources, target);
        RunOrQueueJob(answer, services.jobs, synchronous, kDicomMoveJobType,
                      MakeMoveFromModalityWork(move));
      }
    }

    void RegisterQueryRoutes(RestRouter& router, DicomServices& services)
    {
      // The handlers outlive this call and copy this pointer, so the services must live as long as
      // the router can call them.
      DicomServices* shared = &services;
      router.RegisterGet("/queries", [shared](RestAnswer& answer, const RestRequest&) {
        // Typed as an array from the start, so that no queries give [] and not null.
        Json::Value ids = Json::arrayValue;
        for (const std::string& id : shared->queries.List())
        {
          ids.append(id);
        }
        answer.SetJson(ids);
      });

      router.RegisterGet(
        "/queries/([^/]+)", [shared](RestAnswer& answer, const RestRequest& request) {
          // The temporary shared pointer lives until the end of the full expression, so the query
          // stays alive while it is described.
          answer.SetJson(DescribeQuery(request.groups[0], *shared->queries.Get(request.groups[0])));
        });

      router.RegisterDelete("/queries/([^/]+)",
                            [shared](RestAnswer& answer, const RestRequest& request) {
                              shared->queries.Remove(request.groups[0]);
                              answer.SetJson(Json::objectValue);
                            });

      router.RegisterGet(
        "/queries/([^/]+)/answers", [shared](RestAnswer& answer, const RestRequest& request) {
          // Holding the pointer keeps the query alive during the loop, even if a DELETE removes it
          // from the store meanwhile.
          std::shared_ptr<const StoredQuery> query = shared->queries.Get(request.groups[0]);
          const bool expand = HasGetArgument(request, "expand");
          const bool simplify = HasGetArgument(request, "simplify");
          Json::Value result = Json::arrayValue;
          for (size_t i = 0; i < query->answers.size(); i++)
          {
            if (!expand)
            {
              // The positions are given as text, in the form the routes for one answer take in
              // their path. Without "expand" the "simplify" argument has no effect.
              result.append(std::to_string(i));
            }
            else
            {
              result.append(simplify ? query->answers[i].simplified : query->answers[i].tags);
            }
          }
          answer.SetJson(result);
        });

      router.RegisterGet(
        "/queries/([^/]+)/answers/([^/]+)/content",
        [shared](RestAnswer& answer, const RestRequest& request) {
          std::shared_ptr<const StoredQuery> query = shared->queries.Get(request.groups[0]);
          const QueryAnswer& found = GetAnswer(*query, request.groups[1]);
          answer.SetJson(HasGetArgument(request, "simplify") ? found.simplified : found.tags);
        });

      router.RegisterPost("/queries/([^/]+)/answers/([^/]+)/retrieve",
                          [shared](RestAnswer& answer, const RestRequest& request) {
                            std::shared_ptr<const StoredQuery> query =
                              shared->queries.Get(request.groups[0]);
                            Json::Value resources = Json::arrayValue;
                            // A bad answer number throws here, before the body is read or a job is
                            // made.
                            resources.append(AnswerResource(GetAnswer(*query, request.groups[1])));
                            Retrieve(*shared, answer, request, *query, resources);
                          });

      router.RegisterPost(
        "/queries/([^/]+)/retrieve", [shared](RestAnswer& answer, const RestRequest& request) {
          std::shared_ptr<const StoredQuery> query = shared->queries.Get(request.groups[0]);
          Json::Value resources = Json::arrayValue;
          // The answers go into one list and so into one job, not one job per answer.
          for (const QueryAnswer& found : query->answers)
          {
            resources.append(AnswerResource(found));
          }
          Retrieve(*shared, answer, request, *query, resources);
        });
    }
  }
}
