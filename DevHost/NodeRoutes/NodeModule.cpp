/*
 * Reads the node settings first, then builds the directory of modalities and peers, and registers
 * the routes last, so a configuration refused on the way leaves no route behind.
 */
#include "NodeRoutes/NodeModule.h"

#include "NodeRoutes/NodeRoutes.h"

namespace Morvane
{
  namespace DevHost
  {
    NodeModule::NodeModule(const Configuration& configuration, RestRouter& router) :
      settings_(ReadNodeSettings(configuration)),
      directory_(new NodeDirectory(configuration.dicomModalities, configuration.peers))
    {
      RegisterNodeRoutes(router, directory_, settings_);
    }

    std::unique_ptr<NodeModule> CreateNodeModule(const Configuration& configuration,
                                                 RestRouter& router)
    {
      return std::unique_ptr<NodeModule>(new NodeModule(configuration, router));
    }
  }
}
