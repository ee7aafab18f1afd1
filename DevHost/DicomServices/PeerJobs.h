#pragma once

#include "Jobs/JobEngine.h"
#include "Network/DicomStoreScu.h"
#include "NodeRoutes/PeerAddress.h"

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Job type of a store to a peer host, as "Type" of GET /jobs/{id} names it.
    extern const char* const kPeerStoreJobType;        // "PeerStore"
    extern const char* const kPeerAcceleratorJobType;  // "PeerAcceleratorSend"

    // What a store to a peer sends, gathered before the work starts.
    struct StoreToPeer
    {
      std::string peerName;
      PeerAddress peer;
      unsigned int timeoutSeconds = 60;
      bool gzip = false;  // bodies sent with "Content-Encoding: gzip"
      std::vector<StoreFile> files;
      std::vector<std::string> instanceIds;  // the archive's, one per file
    };

    // Posts each file to {Url}/instances with the peer's credentials, two at a time over two
    // kept-alive connections (on a thread of its own for the second), the progress advancing per
    // instance. Content: {"Peer", "InstancesCount", "InstancesCompleted", "InstancesFailed",
    // "FailedInstances" (archive identifiers), "Compression" ("gzip" or "none"), "UncompressedBytes",
    // "SentBytes" (the bodies as they travelled)}. A peer that cannot be
    // reached or refuses the credentials ends the job at once with that reason; an instance the
    // peer refuses makes it fail after the others were tried.
    JobWork MakeStoreToPeerWork(const StoreToPeer& store);

    // GET {Url}/system of the peer: its answer, or MorvaneException(ErrorCode_NetworkProtocol)
    // saying why the peer could not be reached or refused.
    std::string GetPeerSystem(const PeerAddress& peer, unsigned int timeoutSeconds);
  }
}
