/*
 * Answers the REST routes through which a user makes this host act as a client of the configured
 * DICOMweb servers. Each POST handler first resolves the server name of the path to a target, then
 * checks the body, and only then contacts the server or creates a job. A query is answered within
 * the request itself, while retrieve and stow hand their work to the job engine, which runs it at
 * once or queues it. Wrong input leaves as a bad request exception before any job exists.
 */
#include "DicomWeb/DicomWebClientRoutes.h"

#include "DicomWeb/DicomWebClientJobs.h"
#include "DicomWeb/DicomWebClientQuery.h"

#include "ArchiveRoutes/JobAnswer.h"
#include "ArchiveRoutes/RouteHelpers.h"
#include "DicomServices/ArchiveStoreFiles.h"
#include "DicomServices/StoreRequest.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Does not return, so the checks below need no return or else after calling it.
      [[noreturn]] void Refuse(const std::string& why)
      {
        throw MorvaneException(ErrorCode_BadRequest, why, false);
      }

      // "?expand" alone asks for the descriptions; "expand=false" or "expand=0" does not.
      bool IsExpanded(const RestRequest& request)
      {
        // An empty value counts as yes, and so does any text other than exactly "false" or "0".
        std::string value;
        return request.LookupGetArgument(value, "expand") && value != "false" && value != "0";
      }

      DicomWebTarget GetTarget(const DicomWebClientServers& servers, const std::string& name)
      {
        DicomWebTarget target;
        target.name = name;
        target.address = servers.GetAddress(name);
        // This host speaks plain HTTP only: a server it could never reach is refused at once.
        if (target.address.url.compare(0, 7, "http://") != 0)
        {
          Refuse("The DICOMweb server \"" + name +
                 "\" has an address that is not plain http://, which this host cannot reach");
        }
        return target;
      }

      // The handlers look up members by name, which needs an object; a list or a plain text is
      // refused here.
      Json::Value ParseBodyObject(const RestRequest& request)
      {
        Json::Value body = ParseJsonBody(request);
        if (!body.isObject())
        {
          Refuse("The body must be a JSON object");
        }
        return body;
      }

      // A missing member reads as null and is refused like a number would be, which is what makes
      // "Study" mandatory. The segment check keeps a value such as "1.2/3" from adding a level to
      // the path.
      std::string GetUid(const Json::Value& resource, const char* member)
      {
        const Json::Value& uid = resource[member];
        if (!uid.isString())
        {
          Refuse(std::string("\"") + member + "\" of each resource must be a UID as text");
        }
        CheckUriSegment(uid.asString(), member);
        return uid.asString();
      }

      // "studies/{Study}[/series/{Series}[/instances/{Instance}]]" for each resource.
      std::vector<std::string> ReadRetrievePaths(const Json::Value& resources)
      {
        // An empty list is refused too, so a retrieve job has at least one path.
        if (!resources.isArray() || resources.empty())
        {
          Refuse("\"Resources\" must be a non-empty list of {\"Study\", \"Series\", \"Instance\"}");
        }
        std::vector<std::string> paths;
        // {"Study": "1.2", "Series": "1.2.3"} becomes "studies/1.2/series/1.2.3". One invalid
        // entry refuses the whole request, and an entry listed twice gives its path twice.
        for (const Json::Value& resource : resources)
        {
          if (!resource.isObject())
          {
            Refuse("Each of \"Resources\" must be an object of UIDs");
          }
          std::string path = "studies/" + GetUid(resource, "Study");
          if (resource.isMember("Series"))
          {
            path += "/series/" + GetUid(resource, "Series");
          }
          if (resource.isMember("Instance"))
          {
            // An instance path contains its series, so an instance given with the study alone
            // cannot be addressed.
            if (!resource.isMember("Series"))
            {
              Refuse("A resource with an \"Instance\" needs its \"Series\" too");
            }
            path += "/instances/" + GetUid(resource, "Instance");
          }
          paths.push_back(path);
        }
        return paths;
      }

      // Waits for the remote server within the request and creates no job. "Arguments" may be
      // absent and is then passed on as null.
      void Query(const DicomWebClientServers& servers, RestAnswer& answer,
                 const RestRequest& request)
      {
        const DicomWebTarget target = GetTarget(servers, request.groups[0]);
        const Json::Value body = ParseBodyObject(request);
        if (!body["Uri"].isString())
        {
          Refuse("\"Uri\" must be the path of the query below the server's address");
        }
        answer.SetJson(QueryDicomWebServer(target, body["Uri"].asString(), body["Arguments"]));
      }

      // Without "Asynchronous" the caller waits for the job, hence the negation: RunOrQueueJob
      // takes whether to run synchronously.
      void Retrieve(const DicomWebClientServers& servers, Archive& archive, JobEngine& jobs,
                    RestAnswer& answer, const RestRequest& request)
      {
        RetrieveFromDicomWeb retrieve;
        retrieve.target = GetTarget(servers, request.groups[0]);
        const Json::Value body = ParseBodyObject(request);
        retrieve.paths = ReadRetrievePaths(body["Resources"]);
        RunOrQueueJob(answer, jobs, !GetBoolMember(body, "Asynchronous", false),
                      kDicomWebRetrieveJobType, MakeRetrieveFromDicomWebWork(retrieve, archive));
      }

      // The files are collected before the job is created, so the work carries its own list of
      // files and identifiers and does not need the archive.
      void Stow(const DicomWebClientServers& servers, Archive& archive, JobEngine& jobs,
                RestAnswer& answer, const RestRequest& request)
      {
        StowToDicomWeb stow;
        stow.target = GetTarget(servers, request.groups[0]);
        // The same body as a store to a peer: identifiers, or {"Resources", "Synchronous"}.
        const StoreRequest body = ReadStoreRequest(request, StoreRequestForm_Peer);
        CollectStoreFiles(stow.files, stow.instanceIds, archive, body.resources);
        RunOrQueueJob(answer, jobs, body.synchronous, kDicomWebStowJobType,
                      MakeStowToDicomWebWork(stow));
      }
    }

    void RegisterDicomWebClientRoutes(RestRouter& router, const DicomWebClientServers& servers,
                                      Archive& archive, JobEngine& jobs)
    {
      // The handlers run long after this function has returned, so they capture copies of these
      // pointers and nothing local to it.
      const DicomWebClientServers* s = &servers;
      Archive* a = &archive;
      JobEngine* j = &jobs;
      router.RegisterGet("/dicom-web/servers", [s](RestAnswer& answer, const RestRequest& request) {
        answer.SetJson(s->List(IsExpanded(request)));
      });
      // The group matches exactly one path segment, the server name that the handlers read as
      // groups[0].
      router.RegisterPost(
        "/dicom-web/servers/([^/]+)/qido",
        [s](RestAnswer& answer, const RestRequest& request) { Query(*s, answer, request); });
      router.RegisterPost("/dicom-web/servers/([^/]+)/retrieve",
                          [s, a, j](RestAnswer& answer, const RestRequest& request) {
                            Retrieve(*s, *a, *j, answer, request);
                          });
      router.RegisterPost("/dicom-web/servers/([^/]+)/stow",
                          [s, a, j](RestAnswer& answer, const RestRequest& request) {
                            Stow(*s, *a, *j, answer, request);
                          });
    }
  }
}
