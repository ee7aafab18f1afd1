#pragma once

#include "Configuration/Configuration.h"
#include "NodeRoutes/NodeDirectory.h"
#include "NodeRoutes/NodeSettings.h"
#include "Rest/RestRouter.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // The host's DICOM nodes as the host keeps them while it serves: the routes of its
    // modalities and peers, and its network settings (the DICOM listener, which needs the
    // archive, is started by DicomServices/DicomServicesModule).
    class NodeModule
    {
    public:
      NodeModule(const Configuration& configuration, RestRouter& router);

      std::shared_ptr<const NodeDirectory> GetDirectory() const { return directory_; }
      const NodeSettings& GetSettings() const { return settings_; }

    private:
      NodeSettings settings_;
      std::shared_ptr<const NodeDirectory> directory_;
    };

    // Checks "DicomModalities", "Peers" and the DICOM keys and registers the routes. Throws
    // MorvaneException(ErrorCode_BadFileFormat) for a bad entry.
    std::unique_ptr<NodeModule> CreateNodeModule(const Configuration& configuration,
                                                 RestRouter& router);
  }
}
