#pragma once

#include "Rest/RestAnswer.h"
#include "Rest/RestRequest.h"

namespace Morvane
{
  namespace DevHost
  {
    // The host's dispatch of one REST request, as seen by the services that extensions call.
    // Implementations are safe to call from any thread.
    class RestGateway
    {
    public:
      virtual ~RestGateway() {}

      // With extensionRoutes, the routes of extensions are tried first, exactly as for an
      // incoming HTTP request; without, only the host's own API answers. Never throws: every
      // failure ends in an error answer (404 when nothing serves the path).
      virtual void Call(RestAnswer& answer, RestRequest& request, bool extensionRoutes) = 0;
    };
  }
}
