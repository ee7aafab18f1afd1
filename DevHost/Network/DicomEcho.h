#pragma once

#include "Network/RemoteModality.h"

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Opens an association with the modality (calling title `callingAet`, called title the
    // modality's), sends one C-ECHO and releases the association. Every step (connection,
    // association, response) waits at most timeoutSeconds. Throws MorvaneException
    // (ErrorCode_NetworkProtocol) whose details say what failed. Callable from any thread.
    void EchoRemoteModality(const std::string& callingAet, const RemoteModality& modality,
                            unsigned int timeoutSeconds);
  }
}
