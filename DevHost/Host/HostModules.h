#pragma once

#include "Configuration/Configuration.h"
#include "Extensions/RestGateway.h"
#include "HostRoutes/HostRoutes.h"
#include "Rest/RestRouter.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // The parts of the host that bring routes of their own (the DICOM nodes, the archive). They
    // are created before the host's fallback routes, so that their routes take precedence, and
    // live until the host is destroyed.
    class JobEngine;

    class HostModules
    {
    public:
      virtual ~HostModules() {}

      // The gate HTTP requests pass before `dispatch` (the access control), or null.
      virtual RestGateway* GetHttpGate() = 0;

      // Adds the extensions that modules stand in for (the access control appears as the
      // "authorization" extension), unless the list has one of that name already.
      virtual void ListStandIns(std::vector<ExtensionInfo>& target) const = 0;

      // The engine behind /jobs, which runs the jobs of extensions too.
      virtual JobEngine& GetJobs() = 0;

      // Throws MorvaneException when a module cannot start (a bad node entry, a busy port).
      // `dispatch` is the host's dispatch, which a gate hands the requests it lets through.
      static std::unique_ptr<HostModules> Create(const Configuration& configuration,
                                                 RestRouter& router, RestGateway& dispatch);
    };
  }
}
