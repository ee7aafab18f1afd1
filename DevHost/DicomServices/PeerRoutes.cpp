/*
 * Serves two routes under /peers/{name}: /store gathers archive files and sends them as a job, and
 * /system relays the peer's system information within the request. Both resolve the name through
 * the services' directory and leave the HTTP exchange to PeerJobs.
 */
#include "DicomServices/DicomServicesRoutes.h"

#include "DicomServices/ArchiveStoreFiles.h"
#include "DicomServices/PeerJobs.h"
#include "DicomServices/StoreRequest.h"

#include "ArchiveRoutes/JobAnswer.h"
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
        const StoreRequest body = ReadStoreRequest(request, StoreRequestForm_Peer);
        // Done before the job is made, so a failure to gather the files is answered to the request
        // itself.
        CollectStoreFiles(store.files, store.instanceIds, services.archive, body.resources);
        RunOrQueueJob(answer, services.jobs, body.synchronous, kPeerStoreJobType,
                      MakeStoreToPeerWork(store));
      }

      void System(DicomServices& services, RestAnswer& answer, const RestRequest& request)
      {
        const PeerAddress& peer = services.directory->GetPeerAddress(request.groups[0]);
        // Kept outside the try below, so its own account of an unreachable or refusing peer passes
        // through unchanged.
        const std::string body = GetPeerSystem(peer, services.settings.scuTimeoutSeconds);
        Json::Value system;
        try
        {
          system = ReadStrictJson(body);
        }
        catch (MorvaneException&)
        {
          // A malformed answer is the peer's failure, so the parser's error is replaced by a
          // network one and cannot be taken for a mistake in the client's request.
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
      // The handlers hold this pointer, so the services must outlive the router.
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
