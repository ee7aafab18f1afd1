#pragma once

#include "DicomServices/DicomServicesRoutes.h"

#include "Archive/ArchiveModule.h"
#include "Network/DicomListener.h"
#include "NodeRoutes/NodeModule.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // The host's DICOM network over its archive: the routes that query, retrieve from and send
    // to modalities, their stored queries, and the DICOM listener (C-ECHO, C-STORE, C-FIND,
    // C-MOVE) when enabled. Created after the nodes and the archive, destroyed before them.
    class DicomServicesModule
    {
    public:
      // Throws MorvaneException(ErrorCode_DicomPortUnavailable) when the listener cannot bind.
      // With `accelerator`, the routes of the transfer accelerator too.
      DicomServicesModule(const NodeModule& nodes, ArchiveModule& archive, RestRouter& router,
                          bool accelerator);

      // 0 when the listener is off.
      uint16_t GetListenerPort() const { return listener_ ? listener_->GetPort() : 0; }

    private:
      QueryRegistry queries_;
      DicomServices services_;
      std::unique_ptr<DicomListener> listener_;
    };
  }
}
