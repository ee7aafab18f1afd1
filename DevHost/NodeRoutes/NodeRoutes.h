#pragma once

#include "NodeRoutes/NodeDirectory.h"
#include "NodeRoutes/NodeSettings.h"

#include "Rest/RestRouter.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // GET /modalities, /modalities/{name}, POST /modalities/{name}/echo, GET /peers and
    // /peers/{name}. The handlers share the directory, which must not change afterwards.
    void RegisterNodeRoutes(RestRouter& router,
                            const std::shared_ptr<const NodeDirectory>& directory,
                            const NodeSettings& settings);
  }
}
