#include "DicomServices/DicomServicesRoutes.h"

#include "DicomServices/ArchiveStoreFiles.h"
#include "DicomServices/PeerJobs.h"

#include "ArchiveRoutes/RouteHelpers.h"
#include "Rest/StrictJson.h"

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

      // A JSON list of identifiers, an object with "Resources" (and "Synchronous"), or one
      // identifier as text.
      std::vector<std::string> ReadResources(bool& synchronous, const RestRequest& request)
      {
        std::vector<std::string> resources;
        synchronous = true;
        const std::string trimmed =
          request.body.substr(0, request.body.find_last_not_of(" \t\r\n") + 1);
        const size_t start = trimmed.find_first_not_of(" \t\r\n");
        if (start != std::string::npos && trimmed[start] != '[' && trimmed[start] != '{')
        {
          resources.push_back(trimmed.substr(start));
        }
        else
        {
          const Json::Value body = ParseJsonBody(request);
          if (body.isArray())
          {
            Json::Value wrapped;
            wrapped["Resources"] = body;
            resources = GetIdentifierList(wrapped, "Resources");
          }
          else if (body.isObject())
          {
            resources = GetIdentifierList(body, "Resources");
            synchronous = GetBoolMember(body, "Synchronous", true);
          }
          else
          {
            Refuse("The body must list the resources to send");
          }
        }
        if (resources.empty())
        {
          Refuse("No resource to send");
        }
        return resources;
      }

      void Store(DicomServices& services, RestAnswer& answer, const RestRequest& request)
      {
        StoreToPeer store;
        store.peerName = request.groups[0];
        store.peer = services.directory->GetPeerAddress(store.peerName);
        // This host speaks plain HTTP only: a peer it could never reach is refused before a job starts.
        if (store.peer.url.compare(0, 7, "http://") != 0)
        {
          Refuse("The peer \"" + store.peerName +
                 "\" has an address that is not plain http://, which this host cannot reach");
        }
        bool synchronous = true;
        const std::vector<std::string> resources = ReadResources(synchronous, request);
        CollectStoreFiles(store.files, store.instanceIds, services.archive, resources);
        RunOrQueueDicomWork(answer, services, synchronous, kPeerStoreJobType,
                            MakeStoreToPeerWork(store));
      }

      void System(DicomServices& services, RestAnswer& answer, const RestRequest& request)
      {
        const PeerAddress& peer = services.directory->GetPeerAddress(request.groups[0]);
        const std::string body = GetPeerSystem(peer, services.settings.scuTimeoutSeconds);
        Json::Value system;
        try
        {
          system = ReadStrictJson(body);
        }
        catch (MorvaneException&)
        {
          throw MorvaneException(
            ErrorCode_NetworkProtocol,
            "The peer \"" + request.groups[0] + "\" did not answer its system information in JSON",
            false);
        }
        answer.SetJson(system);
      }
    }

    void RegisterPeerRoutes(RestRouter& router, DicomServices& services)
    {
      DicomServices* shared = &services;
      router.RegisterPost("/peers/([^/]+)/store",
                          [shared](RestAnswer& answer, const RestRequest& request) {
                            Store(*shared, answer, request);
                          });
      router.RegisterGet("/peers/([^/]+)/system",
                         [shared](RestAnswer& answer, const RestRequest& request) {
                           System(*shared, answer, request);
                         });
    }
  }
}
