#pragma once

#include "Network/RemoteModality.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // The outgoing DICOM operations of the host (C-ECHO is in DicomEcho.h). Each opens an
    // association from `callingAet` to the modality, waits at most timeoutSeconds for each step,
    // and throws MorvaneException(ErrorCode_NetworkProtocol) naming the node and the reason on
    // any failure (see ScuAssociation.h). Callable from any thread.

    // C-FIND with the query identifier (QueryRetrieveLevel included) in the information model
    // `findSopClass`; the answers' identifiers, in the order received.
    void FindOnModality(std::vector<std::unique_ptr<DcmDataset>>& answers,
                        const std::string& callingAet, const RemoteModality& modality,
                        unsigned int timeoutSeconds, const std::string& findSopClass,
                        DcmDataset& query);

    struct MoveCounts
    {
      unsigned int remaining = 0;
      unsigned int completed = 0;
      unsigned int failed = 0;
      unsigned int warning = 0;
    };

    // C-MOVE of the identifier to `destinationAet`, in the information model `moveSopClass`.
    // `progress` is called with each pending response's counts. A final status other than
    // success, or any failed sub-operation, is a failure; the counts are filled either way.
    void MoveOnModality(MoveCounts& counts, const std::string& callingAet,
                        const RemoteModality& modality, unsigned int timeoutSeconds,
                        const std::string& moveSopClass, DcmDataset& identifier,
                        const std::string& destinationAet,
                        const std::function<void(const MoveCounts&)>& progress);
  }
}
