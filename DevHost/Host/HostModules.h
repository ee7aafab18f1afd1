#pragma once

#include "../Configuration/Configuration.h"
#include "../Rest/RestRouter.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // The optional parts of the host that bring routes of their own (the archive). They are
    // created before the host's fallback routes, so that their routes take precedence, and
    // live until the host is destroyed.
    class HostModules
    {
    public:
      virtual ~HostModules() {}

      // Defined in HostModules.cpp: builds whatever modules this build contains.
      static std::unique_ptr<HostModules> Create(const Configuration& configuration, RestRouter& router);
    };
  }
}
