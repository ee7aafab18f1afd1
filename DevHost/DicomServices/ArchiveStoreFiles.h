#pragma once

#include "Archive/Archive.h"
#include "Network/DicomStoreScu.h"

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // The files of every instance below the resources (any level), in arrival order, each
    // once, with their SOP class and stored transfer syntax. `instanceIds` receives the
    // archive's identifier of each. Unknown identifiers throw as the archive does.
    void CollectStoreFiles(std::vector<StoreFile>& files, std::vector<std::string>& instanceIds,
                           Archive& archive, const std::vector<std::string>& resourceIds);
  }
}
