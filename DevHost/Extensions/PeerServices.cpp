/*
 * Gives extensions their view of the configured peers. GetPeers turns each configuration entry
 * into a Peer and hands the list over as an opaque handle; the other services go back through
 * Snapshot and Lookup to reach an entry by its index. CallPeerApi joins such an entry with the
 * extension's request and sends it with SendRequest. The extension owns the handle from GetPeers
 * until FreePeers, and texts handed out in between point into it.
 */
#include "Extensions/Services.h"

#include "Configuration/Configuration.h"
#include "Extensions/HostMemory.h"
#include "Extensions/OutgoingHttp.h"

#include "MorvaneException.h"

#include <json/value.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The peers of the configuration ("Peers") for extensions: a snapshot of the list (8000, freed
// with 8001), the names, addresses and user properties of its entries (8003 to 8005, 8007), and
// requests to a peer by its index (8006). The entries were checked when the host started.
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      struct Peer
      {
        std::string name;
        std::string url;  // always ends with "/"
        std::string username;
        std::string password;
        std::vector<std::pair<std::string, std::string>> headers;  // "HttpHeaders"
        std::map<std::string, std::string> properties;             // further string members
      };

      // The extension holds this behind its opaque handle; the texts it is given stay valid until
      // it frees the snapshot.
      struct PeerSnapshot
      {
        std::vector<Peer> peers;
      };

      // Whatever is not a string, a missing member included, counts as empty text.
      std::string String(const Json::Value& value)
      {
        return value.isString() ? value.asString() : "";
      }

      // An entry comes in two forms: an array of URL, user name and password, or an object with
      // named members. Just the object form can carry headers and user properties.
      Peer ReadPeer(const std::string& name, const Json::Value& entry)
      {
        Peer peer;
        peer.name = name;
        if (entry.isArray())
        {
          peer.url = String(entry[0]);
          if (entry.size() == 3)
          {
            peer.username = String(entry[1]);
            peer.password = String(entry[2]);
          }
        }
        else
        {
          static const char* const kKnown[] = {"Url", "Username", "Password", "HttpHeaders"};
          // Reading a missing member of a const value gives null and adds nothing, so String can
          // be applied without asking first.
          peer.url = String(entry["Url"]);
          peer.username = String(entry["Username"]);
          peer.password = String(entry["Password"]);
          const Json::Value& headers = entry["HttpHeaders"];
          if (headers.isObject())
          {
            for (const std::string& header : headers.getMemberNames())
            {
              peer.headers.emplace_back(header, String(headers[header]));
            }
          }
          // Strings under other names become user properties; numbers, objects and the like are
          // left out. The comparison minds letter case, so "url" would count as a property.
          for (const std::string& member : entry.getMemberNames())
          {
            bool known = false;
            for (const char* k : kKnown)
            {
              known = known || member == k;
            }
            if (!known && entry[member].isString())
            {
              peer.properties[member] = entry[member].asString();
            }
          }
        }
        if (peer.url.empty() || peer.url.back() != '/')
        {
          peer.url += "/";
        }
        return peer;
      }

      // Null is the one value it can refuse; the handle must come from GetPeers and must not have
      // been freed yet.
      const PeerSnapshot& Snapshot(const MorvanePluginPeers* peers)
      {
        HostMemory::CheckNotNull(peers);
        return *reinterpret_cast<const PeerSnapshot*>(peers);
      }

      // Valid indexes run from 0 to the count less one. The reference points into the snapshot and
      // ends with it.
      const Peer& Lookup(const MorvanePluginPeers* peers, uint32_t index)
      {
        const PeerSnapshot& snapshot = Snapshot(peers);
        if (index >= snapshot.peers.size())
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
        return snapshot.peers[index];
      }

    }

    namespace Services
    {
      void GetPeers(ServiceEnvironment& environment, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginGetPeers*>(params);
        HostMemory::CheckNotNull(record.target);

        // Owned here until the list is complete, so an exception on the way frees it; release()
        // then passes it to the extension.
        std::unique_ptr<PeerSnapshot> snapshot(new PeerSnapshot);
        const Json::Value& peers = environment.configuration->peers;
        // A peer's index is its place in this list. It stays the same while the snapshot lives, as
        // nothing changes the list afterwards.
        for (const std::string& name : peers.getMemberNames())
        {
          snapshot->peers.push_back(ReadPeer(name, peers[name]));
        }
        *record.target = reinterpret_cast<MorvanePluginPeers*>(snapshot.release());
      }


      // Ends every text pointer handed out from this snapshot. A null handle is accepted, as
      // delete does nothing with it.
      void FreePeers(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginFreePeers*>(params);
        delete reinterpret_cast<PeerSnapshot*>(record.peers);
      }


      void GetPeersCount(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginGetPeersCount*>(params);
        HostMemory::CheckNotNull(record.target);
        *record.target = static_cast<uint32_t>(Snapshot(record.peers).peers.size());
      }


      // Hands out a pointer into the snapshot and not a copy, so the extension must not free it;
      // the same holds for the URL and the user properties.
      void GetPeerName(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginGetPeerProperty*>(params);
        HostMemory::CheckNotNull(record.target);
        *record.target = Lookup(record.peers, record.peerIndex).name.c_str();
      }


      void GetPeerUrl(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginGetPeerProperty*>(params);
        HostMemory::CheckNotNull(record.target);
        *record.target = Lookup(record.peers, record.peerIndex).url.c_str();
      }


      // An unknown property succeeds with a null text.
      void GetPeerUserProperty(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginGetPeerProperty*>(params);
        HostMemory::CheckNotNull(record.target);
        HostMemory::CheckNotNull(record.userProperty);
        const Peer& peer = Lookup(record.peers, record.peerIndex);
        auto found = peer.properties.find(record.userProperty);
        *record.target = (found == peer.properties.end() ? nullptr : found->second.c_str());
      }


      // The URI is appended to the peer's URL; the peer's credentials and "HttpHeaders" go with
      // the extension's headers. Any HTTP answer is a success with its status.
      void CallPeerApi(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginCallPeerApi*>(params);
        // The places for the answer are checked before anything is sent, so a call that could not
        // deliver its result never reaches the peer.
        HostMemory::CheckNotNull(record.answerBody);
        HostMemory::CheckNotNull(record.httpStatus);
        HostMemory::CheckNotNull(record.uri);
        const Peer& peer = Lookup(record.peers, record.peerIndex);

        OutgoingRequest request;
        request.method = GetOutgoingMethodName(record.method);
        std::string uri = record.uri;
        while (!uri.empty() && uri[0] == '/')
        {
          uri.erase(0, 1);
        }
        request.url = peer.url + uri;
        request.username = peer.username;
        request.password = peer.password;
        request.timeout = record.timeout;
        // The extension's headers are added behind these. A name present in both is sent twice;
        // neither replaces the other.
        request.headers = peer.headers;
        if (record.headersCount > 0)
        {
          HostMemory::CheckNotNull(record.headersKeys);
          HostMemory::CheckNotNull(record.headersValues);
        }
        for (uint32_t i = 0; i < record.headersCount; i++)
        {
          // A null name or value is taken as empty text, because a std::string cannot be built
          // from null.
          request.headers.emplace_back(
            record.headersKeys[i] == nullptr ? "" : record.headersKeys[i],
            record.headersValues[i] == nullptr ? "" : record.headersValues[i]);
        }
        // With size 0 the body pointer is not looked at and may be null.
        if (record.bodySize > 0)
        {
          HostMemory::CheckNotNull(record.body);
          request.body.assign(static_cast<const char*>(record.body), record.bodySize);
        }

        std::string body;
        OutgoingAnswer answer;
        // The headers of the answer are dropped, but the callback still has to be set: calling an
        // empty std::function throws.
        answer.addHeader = [](const std::string&, const std::string&) {};
        answer.addChunk = [&body](const char* data, size_t size) { body.append(data, size); };
        const uint16_t status = SendRequest(request, answer);

        // Filled before the status is written, so the status stays untouched if this throws.
        HostMemory::FillBuffer(*record.answerBody, body.data(), body.size());
        *record.httpStatus = status;
      }
    }
  }
}
