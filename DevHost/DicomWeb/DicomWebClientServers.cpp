/*
 * Reads the configured DICOMweb servers once and then answers lookups by name. The constructor
 * fills two maps under the same names, one with descriptions that may be shown and one with the
 * addresses used for requests. Nothing changes them afterwards, so the const methods need no lock.
 */
#include "DicomWeb/DicomWebClientServers.h"

#include "NodeRoutes/NodeDirectory.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    DicomWebClientServers::DicomWebClientServers(const Json::Value& servers)
    {
      if (servers.isNull())
      {
        return;
      }
      if (!servers.isObject())
      {
        throw MorvaneException(ErrorCode_BadFileFormat,
                               "The configuration option \"DicomWeb.Servers\" must be an object",
                               true);
      }
      for (const std::string& name : servers.getMemberNames())
      {
        // Both entries are created before the call; if it throws, the constructor fails and no
        // half-filled object remains.
        ReadPeerEntry(descriptions_[name], addresses_[name], servers[name],
                      "DicomWeb.Servers." + name);
      }
    }

    Json::Value DicomWebClientServers::List(bool expand) const
    {
      // Chosen up front so that no servers give [] or {} and not null.
      Json::Value result = expand ? Json::Value(Json::objectValue) : Json::Value(Json::arrayValue);
      for (const auto& entry : descriptions_)
      {
        if (expand)
        {
          result[entry.first] = entry.second;
        }
        else
        {
          result.append(entry.first);
        }
      }
      return result;
    }

    // The reference stays valid as long as this object lives.
    const PeerAddress& DicomWebClientServers::GetAddress(const std::string& name) const
    {
      auto found = addresses_.find(name);
      if (found == addresses_.end())
      {
        throw MorvaneException(ErrorCode_InexistentItem, "Unknown DICOMweb server: " + name, false);
      }
      return found->second;
    }
  }
}
