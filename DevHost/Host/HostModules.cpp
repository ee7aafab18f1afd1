#include "Host/HostModules.h"

#include "Archive/ArchiveModule.h"
#include "NodeRoutes/NodeModule.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      class BuiltModules : public HostModules
      {
      public:
        std::unique_ptr<NodeModule> nodes;
        std::unique_ptr<ArchiveModule> archive;
      };
    }

    std::unique_ptr<HostModules> HostModules::Create(const Configuration& configuration, RestRouter& router)
    {
      std::unique_ptr<BuiltModules> modules(new BuiltModules);

      // First: a mistake among the nodes or a DICOM port in use stops the host before the
      // archive opens its store.
      modules->nodes = CreateNodeModule(configuration, router);

      // The archive's routes answer before the host's fallbacks (such as the zero statistics).
      modules->archive = CreateArchiveModule(configuration, router);

      return std::unique_ptr<HostModules>(modules.release());
    }
  }
}
