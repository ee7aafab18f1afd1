#pragma once

#include "Extensions/RestGateway.h"

namespace Morvane
{
  namespace DevHost
  {
    // What requests coming over HTTP go through: the host's dispatch, or a gate in front of it
    // (the access control) once one is routed to. Route before the HTTP server starts.
    class HttpEntry : public RestGateway
    {
    public:
      explicit HttpEntry(RestGateway& dispatch) : target_(&dispatch) {}

      void RouteThrough(RestGateway& gate) { target_ = &gate; }

      void Call(RestAnswer& answer, RestRequest& request, bool extensionRoutes) override
      {
        target_->Call(answer, request, extensionRoutes);
      }

    private:
      RestGateway* target_;
    };
  }
}
