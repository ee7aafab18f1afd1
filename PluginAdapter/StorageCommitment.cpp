/*
 * Bridges the host's C callbacks to a C++ storage-commitment handler: an opaque pointer is cast
 * back to the handler, which is asked about one instance per call and finally deleted.
 */
#include "StorageCommitment.h"

#include <MorvaneException.h>

namespace MorvanePlugins
{
  MorvanePluginErrorCode IStorageCommitmentScpHandler::Lookup(int32_t* target, void* handler,
                                                              const char* sopClassUid,
                                                              const char* sopInstanceUid)
  {
    // The target is written only once the virtual Lookup has returned, so an exception leaves it
    // unchanged. Null identifiers become empty text because a std::string cannot be built from
    // null.
    try
    {
      *target = static_cast<IStorageCommitmentScpHandler*>(handler)->Lookup(
        sopClassUid == nullptr ? "" : sopClassUid, sopInstanceUid == nullptr ? "" : sopInstanceUid);
      return 0;
    }
    catch (const Morvane::MorvaneException& e)
    {
      return e.GetErrorCode();
    }
    catch (...)
    {
      return Morvane::ErrorCode_PluginEngine;
    }
  }


  void IStorageCommitmentScpHandler::Destructor(void* handler)
  {
    try
    {
      delete static_cast<IStorageCommitmentScpHandler*>(handler);
    }
    catch (...)
    {
    }
  }
}
