#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // How the host reaches a peer host: its address and the credentials it presents. These
    // never leave the host (answers describe a peer without them).
    struct PeerAddress
    {
      std::string url;       // always ends with "/"
      std::string username;  // basic authentication when not empty
      std::string password;
      std::vector<std::pair<std::string, std::string>> headers;  // "HttpHeaders"
    };
  }
}
