#pragma once

#include "Configuration/Configuration.h"
#include "Rest/RestRouter.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // The parts of the host that bring routes of their own (the DICOM nodes, the archive). They
    // are created before the host's fallback routes, so that their routes take precedence, and
    // live until the host is destroyed.
    class HostModules
    {
    public:
      virtual ~HostModules() {}

      // Throws MorvaneException when a module cannot start (a bad node entry, a busy port).
      static std::unique_ptr<HostModules> Create(const Configuration& configuration, RestRouter& router);
    };
  }
}
