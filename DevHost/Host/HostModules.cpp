#include "HostModules.h"

#if LUMORA_DEVHOST_WITH_ARCHIVE == 1
#  include "../Archive/ArchiveModule.h"
#endif

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      class BuiltModules : public HostModules
      {
      public:
#if LUMORA_DEVHOST_WITH_ARCHIVE == 1
        std::unique_ptr<ArchiveModule> archive;
#endif
      };
    }

    std::unique_ptr<HostModules> HostModules::Create(const Configuration& configuration, RestRouter& router)
    {
      std::unique_ptr<BuiltModules> modules(new BuiltModules);
#if LUMORA_DEVHOST_WITH_ARCHIVE == 1
      // The archive's routes answer before the host's fallbacks (such as the zero statistics).
      modules->archive = CreateArchiveModule(configuration, router);
#else
      (void) configuration;
      (void) router;
#endif
      return std::unique_ptr<HostModules>(modules.release());
    }
  }
}
