// The extension's answer to storage-commitment requests that the host receives.

#pragma once

#include <MorvaneCPlugin.h>

#include <string>

namespace MorvanePlugins
{
  // One handler per storage-commitment request; the host asks it about each instance and then
  // destroys it through Destructor.
  class IStorageCommitmentScpHandler
  {
  public:
    virtual ~IStorageCommitmentScpHandler() {}

    virtual MorvanePluginStorageCommitmentFailureReason Lookup(
      const std::string& sopClassUid, const std::string& sopInstanceUid) = 0;

    // The trampolines the host calls. Lookup answers 0, the code of a MorvaneException, or 1
    // for any other exception; Destructor destroys the handler (nothing for null), never throws.
    static MorvanePluginErrorCode Lookup(int32_t* target, void* handler, const char* sopClassUid,
                                         const char* sopInstanceUid);
    static void Destructor(void* handler);
  };
}
