/*
 * Turns the configured modalities and peers into two parallel views: a JSON description to show
 * and a typed address to connect with. The constructor reads all entries, and one bad entry makes
 * it throw. Both views of an entry are stored under the same name, which the address getters rely
 * on: they look up the description first, for its error on unknown names, and then fetch the
 * address. ReadPeerEntry can also be used alone, for a single HTTP entry.
 */
#include "NodeRoutes/NodeDirectory.h"

#include "MorvaneException.h"

#include <boost/algorithm/string/predicate.hpp>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      [[noreturn]] void ThrowBadEntry(const std::string& entry, const std::string& why)
      {
        throw MorvaneException(ErrorCode_BadFileFormat,
                               "The configuration option \"" + entry + "\" " + why, true);
      }

      // A missing object member reads as null from a const Json::Value, so it fails here with the
      // same message as a value of the wrong type.
      std::string ReadNonEmptyString(const Json::Value& value, const std::string& entry,
                                     const char* member)
      {
        if (!value.isString() || value.asString().empty())
        {
          ThrowBadEntry(entry, std::string("needs a non-empty string as ") + member);
        }
        return value.asString();
      }

      // Ports are numbers in the configuration, but a string of digits is accepted too.
      uint16_t ReadPort(const Json::Value& value, const std::string& entry)
      {
        // Stays -1 when neither form matches, so that the range check below rejects wrong types as
        // well. The string "104" gives 104, "70000" is parsed and then found out of range, and
        // "-1" is not parsed because of its sign.
        int64_t port = -1;
        // isInt64 guards asInt64, which throws for a number that does not fit.
        if (value.isIntegral() && value.isInt64())
        {
          port = value.asInt64();
        }
        else if (value.isString() && !value.asString().empty() && value.asString().size() <= 5 &&
                 value.asString().find_first_not_of("0123456789") == std::string::npos)
        {
          // At most five digits get here, so the conversion cannot overflow.
          port = std::stoll(value.asString());
        }
        if (port < 1 || port > 65535)
        {
          ThrowBadEntry(entry, "needs a port between 1 and 65535");
        }
        return static_cast<uint16_t>(port);
      }

      void ReadModality(Json::Value& description, RemoteModality& address, const Json::Value& value,
                        const std::string& entry)
      {
        description = Json::objectValue;
        if (value.isArray())
        {
          if (value.size() < 3 || value.size() > 4)
          {
            ThrowBadEntry(entry, "must be [AET, Host, Port] or [AET, Host, Port, Manufacturer]");
          }
          address.aet = ReadNonEmptyString(value[0], entry, "AET");
          address.host = ReadNonEmptyString(value[1], entry, "Host");
          address.port = ReadPort(value[2], entry);
          description["Manufacturer"] = (value.size() == 4)
                                          ? ReadNonEmptyString(value[3], entry, "Manufacturer")
                                          : std::string("Generic");
        }
        else if (value.isObject())
        {
          address.aet = ReadNonEmptyString(value["AET"], entry, "AET");
          address.host = ReadNonEmptyString(value["Host"], entry, "Host");
          address.port = ReadPort(value["Port"], entry);
          // A default set before the copy, so that a Manufacturer in the entry replaces it.
          description["Manufacturer"] = "Generic";
          for (const std::string& member : value.getMemberNames())
          {
            description[member] = value[member];
          }
        }
        else
        {
          ThrowBadEntry(entry, "must be a list or an object");
        }
        // Written after the members are copied, so the description shows the checked values: a
        // port configured as "104" is shown as the number 104.
        description["AET"] = address.aet;
        description["Host"] = address.host;
        description["Port"] = address.port;
      }

      // The reference points into the map, so it is valid as long as the directory that owns the
      // map. The kind only serves the error message.
      const Json::Value& Find(const std::map<std::string, Json::Value>& descriptions,
                              const std::string& name, const char* kind)
      {
        auto found = descriptions.find(name);
        if (found == descriptions.end())
        {
          throw MorvaneException(ErrorCode_InexistentItem,
                                 std::string("Unknown ") + kind + ": " + name, false);
        }
        return found->second;
      }
    }

    void ReadPeerEntry(Json::Value& description, PeerAddress& address, const Json::Value& value,
                       const std::string& entry)
    {
      description = Json::objectValue;
      // Makes the member present, as null, even when the entry names no user; a configured
      // Username overwrites it below.
      description["Username"] = Json::nullValue;
      if (value.isArray())
      {
        if (value.size() != 1 && value.size() != 3)
        {
          ThrowBadEntry(entry, "must be [Url] or [Url, Username, Password]");
        }
        description["Url"] = address.url = ReadNonEmptyString(value[0], entry, "Url");
        if (value.size() == 3)
        {
          description["Username"] = address.username =
            ReadNonEmptyString(value[1], entry, "Username");
          // Unlike the user name, the password may be empty, so only its type is checked.
          if (!value[2].isString())
          {
            ThrowBadEntry(entry, "needs a string as Password");
          }
          address.password = value[2].asString();
        }
      }
      else if (value.isObject())
      {
        address.url = ReadNonEmptyString(value["Url"], entry, "Url");
        // Both credentials are optional in the object form: a missing one leaves the address field
        // untouched.
        if (value["Username"].isString())
        {
          address.username = value["Username"].asString();
        }
        if (value["Password"].isString())
        {
          address.password = value["Password"].asString();
        }
        for (const std::string& member : value.getMemberNames())
        {
          description[member] = value[member];
        }
        // Must come after the members are copied, because it replaces the copied header object,
        // values included, with the list of names. The values go only to address.headers.
        if (value.isMember("HttpHeaders"))
        {
          if (!value["HttpHeaders"].isObject())
          {
            ThrowBadEntry(entry + ".HttpHeaders", "must be an object");
          }
          Json::Value names = Json::arrayValue;
          for (const std::string& name : value["HttpHeaders"].getMemberNames())
          {
            const Json::Value& header = value["HttpHeaders"][name];
            if (!header.isString())
            {
              // The entry name grows with the depth, so the message points at the exact header, as
              // in "Peers.name.HttpHeaders.header".
              ThrowBadEntry(entry + ".HttpHeaders." + name, "must be a string");
            }
            names.append(name);
            address.headers.emplace_back(name, header.asString());
          }
          description["HttpHeaders"] = names;
        }
      }
      else
      {
        ThrowBadEntry(entry, "must be a list or an object");
      }
      // Ends the URL in a slash so that a relative path can be appended directly. Calling back()
      // is valid because both forms above refuse an empty URL. The description keeps the URL as it
      // was configured.
      if (address.url.back() != '/')
      {
        address.url += "/";
      }

      // Runs last, so that it also covers members copied from the entry. The first line adds a
      // null Password even to the list forms; the loop then clears names such as "ProxyPassword".
      // The match is case-sensitive and looks only at top-level members.
      description["Password"] = Json::nullValue;
      // getMemberNames returns a copy of the names, so assigning to members inside the loop is
      // harmless.
      for (const std::string& member : description.getMemberNames())
      {
        if (boost::algorithm::ends_with(member, "Password"))
        {
          description[member] = Json::nullValue;
        }
      }
    }

    NodeDirectory::NodeDirectory(const Json::Value& modalities, const Json::Value& peers)
    {
      for (const std::string& name : modalities.getMemberNames())
      {
        // Indexing creates the description and the address under the same name, which keeps the
        // keys of the two maps identical. If reading then throws, the construction fails and no
        // half-filled directory remains.
        ReadModality(modalities_[name], addresses_[name], modalities[name],
                     "DicomModalities." + name);
      }
      for (const std::string& name : peers.getMemberNames())
      {
        ReadPeerEntry(peers_[name], peerAddresses_[name], peers[name], "Peers." + name);
      }
    }

    Json::Value NodeDirectory::List(const std::map<std::string, Json::Value>& descriptions,
                                    bool expand)
    {
      // The type is set explicitly so that an empty directory gives an empty object or array
      // instead of null. The order of names is that of the map's sorted keys.
      Json::Value result = expand ? Json::Value(Json::objectValue) : Json::Value(Json::arrayValue);
      for (const auto& entry : descriptions)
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

    const Json::Value& NodeDirectory::GetModalityDescription(const std::string& name) const
    {
      return Find(modalities_, name, "DICOM modality");
    }

    const Json::Value& NodeDirectory::GetPeerDescription(const std::string& name) const
    {
      return Find(peers_, name, "peer");
    }

    const RemoteModality& NodeDirectory::GetModalityAddress(const std::string& name) const
    {
      // Called only for its exception on an unknown name; once it returns, at() finds the address,
      // because the constructor filled both maps together.
      GetModalityDescription(name);
      return addresses_.at(name);
    }

    const PeerAddress& NodeDirectory::GetPeerAddress(const std::string& name) const
    {
      // The same check as for modalities, so an unknown peer gives the directory's own error and
      // not std::out_of_range.
      GetPeerDescription(name);
      return peerAddresses_.at(name);
    }
  }
}
