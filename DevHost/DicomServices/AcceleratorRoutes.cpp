/*
 * Registers one POST route that sends archive resources to a peer. The handler checks the peer,
 * compression and resources of the JSON body, gathers the files of the named resources into a
 * StoreToPeer, and passes the work made from it to a job that is run or queued. A fault in those
 * three members is refused before files are collected.
 */
#include "DicomServices/DicomServicesRoutes.h"

#include "DicomServices/ArchiveStoreFiles.h"
#include "DicomServices/PeerJobs.h"

#include "ArchiveRoutes/JobAnswer.h"
#include "ArchiveRoutes/RouteHelpers.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      [[noreturn]] void Refuse(const std::string& why)
      {
        throw MorvaneException(ErrorCode_BadRequest, why, false);
      }

      // {"Resources": [{"Level", "ID"}], "Compression": "gzip" or "none", "Peer", "Synchronous"}:
      // the transfer is a store to the peer whose bodies travel compressed.
      void Send(DicomServices& services, RestAnswer& answer, const RestRequest& request)
      {
        const Json::Value body = ParseJsonBody(request);
        // `body` is const, so reading a missing member gives a null value, which fails isString,
        // and adds nothing to the body.
        if (!body.isObject() || !body["Peer"].isString())
        {
          Refuse("The body must be a JSON object with \"Resources\" and \"Peer\"");
        }
        StoreToPeer store;
        store.peerName = body["Peer"].asString();
        store.peer = services.directory->GetPeerAddress(store.peerName);

        std::string compression = "none";
        if (body.isMember("Compression"))
        {
          // A value that is not a string becomes "", which the next test refuses.
          compression = body["Compression"].isString() ? body["Compression"].asString() : "";
          if (compression != "gzip" && compression != "none")
          {
            Refuse("\"Compression\" must be \"gzip\" or \"none\"");
          }
        }
        store.gzip = compression == "gzip";

        const Json::Value& resources = body["Resources"];
        if (!resources.isArray() || resources.empty())
        {
          Refuse("\"Resources\" must be a non-empty list of {\"Level\", \"ID\"}");
        }
        std::vector<std::string> ids;
        for (const Json::Value& resource : resources)
        {
          ResourceLevel level;
          // The tests run left to right: members are looked up only in an object, and text is read
          // only from strings. The level just has to be a known one, since the identifiers alone
          // are passed on.
          if (!resource.isObject() || !resource["ID"].isString() || !resource["Level"].isString() ||
              !LookupLevel(level, resource["Level"].asString()))
          {
            Refuse(
              "Each of \"Resources\" must be {\"Level\", \"ID\"} with a level of \"Patient\", "
              "\"Study\", "
              "\"Series\" or \"Instance\"");
          }
          ids.push_back(resource["ID"].asString());
        }
        CollectStoreFiles(store.files, store.instanceIds, services.archive, ids);
        RunOrQueueJob(answer, services.jobs, GetBoolMember(body, "Synchronous", true),
                      kPeerAcceleratorJobType, MakeStoreToPeerWork(store));
      }
    }

    void RegisterAcceleratorRoutes(RestRouter& router, DicomServices& services)
    {
      // The lambda keeps a pointer and runs after this function has returned, so `services` must
      // outlive the routes.
      DicomServices* shared = &services;
      router.RegisterPost("/peer-accelerator/send",
                          [shared](RestAnswer& answer, const RestRequest& request) {
                            Send(*shared, answer, request);
                          });
    }
  }
}
