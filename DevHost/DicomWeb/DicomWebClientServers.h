#pragma once

#include "NodeRoutes/PeerAddress.h"

#include <json/value.h>

#include <map>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The DICOMweb servers this host is a client of ("DicomWeb"."Servers"), checked once at
    // start-up and then only read (from any thread). An entry is written as a peer is: [Url],
    // [Url, Username, Password], or an object with "Url", "Username", "Password", "HttpHeaders"
    // and any further keys. The address and credentials never leave the host: descriptions
    // answer every "...Password" member null and "HttpHeaders" as the list of header names.
    class DicomWebClientServers
    {
    public:
      // `servers` is the "Servers" member (null for none). Throws
      // MorvaneException(ErrorCode_BadFileFormat) naming the entry, e.g. "DicomWeb.Servers.pacs".
      explicit DicomWebClientServers(const Json::Value& servers);

      // The names in order; with expand, an object from name to its description.
      Json::Value List(bool expand) const;

      // Throws MorvaneException(ErrorCode_InexistentItem) for an unknown name.
      const PeerAddress& GetAddress(const std::string& name) const;

    private:
      std::map<std::string, Json::Value> descriptions_;
      std::map<std::string, PeerAddress> addresses_;
    };
  }
}
