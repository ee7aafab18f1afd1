#pragma once

#include <cstdint>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    struct Configuration;

    // The DICOM network settings of the host, from its configuration.
    struct NodeSettings
    {
      std::string aet;               // "DicomAet": calling title of echoes, the listener's own
      uint16_t port = 0;             // "DicomPort"
      bool listenerEnabled = false;  // "DicomServerEnabled", and "DicomPort" not 0
      std::string bindAddress = "127.0.0.1";  // "DicomBindAddress"
      unsigned int scuTimeoutSeconds = 5;     // "DicomScuTimeout": bound of each step of an echo
    };

    // Throws MorvaneException(ErrorCode_BadFileFormat) naming a key of the wrong type or range.
    NodeSettings ReadNodeSettings(const Configuration& configuration);
  }
}
