#pragma once

#include "AccessControl/AccessControlSettings.h"
#include "AccessControl/Authenticator.h"
#include "AccessControl/RouteRules.h"
#include "AccessControl/StudyReach.h"

#include "Archive/Archive.h"
#include "Extensions/RestGateway.h"

namespace Morvane
{
  namespace DevHost
  {
    // The one place where a request coming over HTTP meets the access control, before the host
    // dispatches it: a request without accepted credentials gets 401 (except on the open paths),
    // one whose caller lacks the route's permission or does not reach its resources gets 403,
    // and a caller who reaches only some studies has searches, lists and the change log
    // narrowed to them. Requests of extensions through the REST services are trusted, as the
    // host trusts its extensions; the stand-in's own routes check the credentials they are
    // handed. Safe to use from any thread.
    class AccessGate : public RestGateway
    {
    public:
      AccessGate(RestGateway& inner, const AccessControlSettings& settings,
                 const Authenticator& authenticator, Archive& archive);

      void Call(RestAnswer& answer, RestRequest& request, bool extensionRoutes) override;

    private:
      bool IsOpen(const std::string& path) const;
      bool ReachesNamedResources(const Caller& caller, const RouteRule& rule,
                                 const RestRequest& request,
                                 const std::vector<std::string>& groups);
      void NarrowedFind(RestAnswer& answer, const Caller& caller, const RestRequest& request);
      void NarrowAnswer(RestAnswer& answer, const Caller& caller, const RouteRule& rule,
                        const std::vector<std::string>& groups);

      RestGateway& inner_;
      const AccessControlSettings& settings_;
      const Authenticator& authenticator_;
      Archive& archive_;
      StudyReach reach_;
      RouteRules rules_;
    };
  }
}
