#include "HostModules.h"

// The archive joins once its library exists and declares its module (see Rest/NOTES.md).
#if defined(LUMORA_DEVHOST_WITH_ARCHIVE) && __has_include("../Archive/ArchiveModule.h")
#  include "../Archive/ArchiveModule.h"
#  define LUMORA_DEVHOST_ARCHIVE_MODULE 1
#endif

// The DICOM modalities, peers and listener (DevHost/NodeRoutes, DevHost/Network).
#if defined(LUMORA_DEVHOST_WITH_NODES) && __has_include("../NodeRoutes/NodeModule.h")
#  include "../NodeRoutes/NodeModule.h"
#  define LUMORA_DEVHOST_NODE_MODULE 1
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
#ifdef LUMORA_DEVHOST_ARCHIVE_MODULE
        std::unique_ptr<ArchiveModule> archive;
#endif
#ifdef LUMORA_DEVHOST_NODE_MODULE
        std::unique_ptr<NodeModule> nodes;
#endif
      };
    }

    std::unique_ptr<HostModules> HostModules::Create(const Configuration& configuration, RestRouter& router)
    {
      std::unique_ptr<BuiltModules> modules(new BuiltModules);
#ifdef LUMORA_DEVHOST_NODE_MODULE
      // First: a mistake among the nodes or a DICOM port in use stops the host before the
      // archive opens its store.
      modules->nodes = CreateNodeModule(configuration, router);
#endif
#ifdef LUMORA_DEVHOST_ARCHIVE_MODULE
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
