#pragma once

#include "MorvaneCPlugin.h"

#include <string>

// Memory the host hands to extensions. Everything comes from malloc, because the context's
// release function is free(); an extension owns it once the service answered 0.
namespace Morvane
{
  namespace DevHost
  {
    namespace HostMemory
    {
      // Fills `target` with a copy of the bytes; size 0 gives null data. Throws
      // ErrorCode_OutOfMemory when the size does not fit in 32 bits or malloc fails.
      void FillBuffer(MorvanePluginMemoryBuffer& target, const void* data, size_t size);

      // A NUL-terminated copy; throws ErrorCode_OutOfMemory.
      char* CopyString(const std::string& text);

      // Throws ErrorCode_NullPointer when the pointer is null: every record field the service
      // needs is checked before anything is done.
      void CheckNotNull(const void* pointer);
    }
  }
}
