#pragma once

#include <cstdint>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Where a remote DICOM modality answers: its application entity title, host and port.
    struct RemoteModality
    {
      std::string aet;
      std::string host;
      uint16_t port = 0;
    };
  }
}
