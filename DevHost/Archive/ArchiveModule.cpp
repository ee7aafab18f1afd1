#include "Archive/ArchiveModule.h"

#include "ArchiveRoutes/ArchiveRoutes.h"

namespace Morvane
{
  namespace DevHost
  {
    ArchiveModule::ArchiveModule(const std::string& storageDirectory, RestRouter& router) :
      archive_(storageDirectory)
    {
      RegisterArchiveRoutes(router, archive_, jobs_);
    }

    std::unique_ptr<ArchiveModule> CreateArchiveModule(const Configuration& configuration,
                                                       RestRouter& router)
    {
      return std::unique_ptr<ArchiveModule>(new ArchiveModule(configuration.storageDirectory, router));
    }
  }
}
