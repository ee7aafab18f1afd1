#include "NodeRoutes/NodeModule.h"

#include "NodeRoutes/NodeRoutes.h"

#include "Network/EchoCommandHandler.h"

namespace Morvane
{
  namespace DevHost
  {
    NodeModule::NodeModule(const Configuration& configuration, RestRouter& router)
    {
      const NodeSettings settings = ReadNodeSettings(configuration);
      std::shared_ptr<const NodeDirectory> directory(new NodeDirectory(configuration.dicomModalities,
                                                                       configuration.peers));
      if (settings.listenerEnabled)
      {
        DicomListenerSettings listener;
        listener.bindAddress = settings.bindAddress;
        listener.port = settings.port;
        listener.aet = settings.aet;

        // C-STORE, C-FIND and C-MOVE join here, a handler each.
        std::vector<std::unique_ptr<DicomCommandHandler> > handlers;
        handlers.emplace_back(new EchoCommandHandler);
        listener_.reset(new DicomListener(listener, std::move(handlers)));
      }
      RegisterNodeRoutes(router, directory, settings);
    }

    std::unique_ptr<NodeModule> CreateNodeModule(const Configuration& configuration, RestRouter& router)
    {
      return std::unique_ptr<NodeModule>(new NodeModule(configuration, router));
    }
  }
}
