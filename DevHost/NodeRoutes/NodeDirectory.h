#pragma once

#include "Network/RemoteModality.h"
#include "NodeRoutes/PeerAddress.h"

#include <json/value.h>

#include <map>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Reads one entry of another host reached over HTTP (a peer, a DICOMweb server): [Url],
    // [Url, Username, Password], or an object with "Url" and optionally "Username", "Password",
    // "HttpHeaders" and further keys. `description` is what answers may show: the entry without
    // any member ending in "Password" (answered null) and with "HttpHeaders" as the list of
    // header names. Throws MorvaneException(ErrorCode_BadFileFormat) naming `entry`.
    void ReadPeerEntry(Json::Value& description, PeerAddress& address, const Json::Value& value,
                       const std::string& entry);

    // The remote DICOM modalities ("DicomModalities") and peer hosts ("Peers") of the
    // configuration, checked once at start-up and then only read (from any thread).
    //
    // A modality is [AET, Host, Port] or [AET, Host, Port, Manufacturer], or an object with
    // "AET", "Host" and "Port" and any further keys. A peer is [Url], [Url, Username, Password],
    // or an object with "Url" and any further keys. Answers never carry a password: every
    // member whose name ends with "Password" is answered null, and "HttpHeaders" (whose values
    // may hold credentials) is answered as the list of header names.
    class NodeDirectory
    {
    public:
      // Throws MorvaneException(ErrorCode_BadFileFormat) naming the entry, e.g.
      // "DicomModalities.PACS".
      NodeDirectory(const Json::Value& modalities, const Json::Value& peers);

      // The names in order; with expand, an object from name to its description.
      Json::Value ListModalities(bool expand) const { return List(modalities_, expand); }
      Json::Value ListPeers(bool expand) const { return List(peers_, expand); }

      // Throw MorvaneException(ErrorCode_InexistentItem) for an unknown name.
      const Json::Value& GetModalityDescription(const std::string& name) const;
      const Json::Value& GetPeerDescription(const std::string& name) const;
      const RemoteModality& GetModalityAddress(const std::string& name) const;
      const PeerAddress& GetPeerAddress(const std::string& name) const;

    private:
      static Json::Value List(const std::map<std::string, Json::Value>& descriptions, bool expand);

      std::map<std::string, Json::Value> modalities_;
      std::map<std::string, RemoteModality> addresses_;
      std::map<std::string, Json::Value> peers_;
      std::map<std::string, PeerAddress> peerAddresses_;
    };
  }
}
