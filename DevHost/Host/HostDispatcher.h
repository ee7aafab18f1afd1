#pragma once

#include "Extensions/ExtensionRoutes.h"
#include "Extensions/RestGateway.h"
#include "Rest/RestRouter.h"

namespace Morvane
{
  namespace DevHost
  {
    // One dispatch for everything: routes of extensions (when asked), then the host's own
    // API, then 404 ("Unknown resource").
    class HostDispatcher : public RestGateway
    {
    public:
      HostDispatcher(const ExtensionRoutes& extensionRoutes, const RestRouter& router) :
        extensionRoutes_(extensionRoutes),
        router_(router)
      {
      }

      void Call(RestAnswer& answer, RestRequest& request, bool extensionRoutes) override;

    private:
      const ExtensionRoutes& extensionRoutes_;
      const RestRouter& router_;
    };
  }
}
