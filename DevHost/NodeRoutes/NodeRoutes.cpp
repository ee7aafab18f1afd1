/*
 * Serves the DICOM modalities and peers over REST: listings and descriptions come from the shared
 * directory as JSON, and an echo goes out to the remote modality before it is answered. The
 * handlers report trouble by throwing, which the router turns into an error answer.
 */
#include "NodeRoutes/NodeRoutes.h"

#include "Network/DicomEcho.h"

#include "Rest/StrictJson.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // "?expand" alone asks for the descriptions; "expand=false" or "expand=0" does not.
      bool IsExpanded(const RestRequest& request)
      {
        std::string value;
        // An absent argument ends the test at once. The comparison is exact and case-sensitive, so
        // "expand=False" still expands.
        return request.LookupGetArgument(value, "expand") && value != "false" && value != "0";
      }

      // The browser posts "{}"; an empty body is as good, anything else is a mistake.
      void CheckEchoBody(const std::string& body)
      {
        if (body.find_first_not_of(" \t\r\n") == std::string::npos)
        {
          return;
        }
        if (!ReadStrictJson(body).isObject())
        {
          throw MorvaneException(ErrorCode_BadFileFormat,
                                 "The body of a C-ECHO request must be a JSON object", false);
        }
      }
    }

    void RegisterNodeRoutes(RestRouter& router,
                            const std::shared_ptr<const NodeDirectory>& directory,
                            const NodeSettings& settings)
    {
      router.RegisterGet("/modalities",
                         [directory](RestAnswer& answer, const RestRequest& request) {
                           answer.SetJson(directory->ListModalities(IsExpanded(request)));
                         });

      // The router matches the decoded path, so a name holding "%2F" spans two levels and does not
      // match here.
      router.RegisterGet("/modalities/([^/]+)",
                         [directory](RestAnswer& answer, const RestRequest& request) {
                           answer.SetJson(directory->GetModalityDescription(request.groups[0]));
                         });

      // Copied because the handler runs after this call has returned, when the caller's settings
      // may be gone.
      const std::string callingAet = settings.aet;
      const unsigned int timeout = settings.scuTimeoutSeconds;
      router.RegisterPost(
        "/modalities/([^/]+)/echo",
        [directory, callingAet, timeout](RestAnswer& answer, const RestRequest& request) {
          // The name is resolved and the body checked before the network is touched; "{}" is sent
          // only when the echo returns without throwing.
          const RemoteModality& modality = directory->GetModalityAddress(request.groups[0]);
          CheckEchoBody(request.body);
          EchoRemoteModality(callingAet, modality, timeout);
          answer.SetJson(Json::objectValue);
        });

      router.RegisterGet("/peers", [directory](RestAnswer& answer, const RestRequest& request) {
        answer.SetJson(directory->ListPeers(IsExpanded(request)));
      });

      router.RegisterGet("/peers/([^/]+)",
                         [directory](RestAnswer& answer, const RestRequest& request) {
                           answer.SetJson(directory->GetPeerDescription(request.groups[0]));
                         });
    }
  }
}
