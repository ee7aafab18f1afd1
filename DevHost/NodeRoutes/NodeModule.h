#pragma once

#include "Configuration/Configuration.h"
#include "Network/DicomListener.h"
#include "Rest/RestRouter.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // The host's DICOM nodes as the host keeps them while it serves: the routes of its
    // modalities and peers, and its DICOM listener when enabled.
    class NodeModule
    {
    public:
      NodeModule(const Configuration& configuration, RestRouter& router);

      // 0 when the listener is off.
      uint16_t GetListenerPort() const { return listener_ ? listener_->GetPort() : 0; }

    private:
      std::unique_ptr<DicomListener> listener_;
    };

    // Checks "DicomModalities", "Peers" and the DICOM keys, registers the routes and starts
    // the listener. Throws MorvaneException: ErrorCode_BadFileFormat for a bad entry,
    // ErrorCode_DicomPortUnavailable when the listener cannot bind its port.
    std::unique_ptr<NodeModule> CreateNodeModule(const Configuration& configuration, RestRouter& router);
  }
}
