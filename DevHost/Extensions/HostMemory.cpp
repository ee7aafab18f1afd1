/*
 * Copies bytes and text into fresh malloc blocks for extensions, and reports refused sizes, failed
 * allocations and null pointers by throwing MorvaneException.
 */
#include "Extensions/HostMemory.h"

#include "MorvaneException.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace Morvane
{
  namespace DevHost
  {
    namespace HostMemory
    {
      void FillBuffer(MorvanePluginMemoryBuffer& target, const void* data, size_t size)
      {
        // The target's size field holds 32 bits: 4294967295 bytes pass, 4294967296 throw, and the
        // target is still untouched then.
        if (size > std::numeric_limits<uint32_t>::max())
        {
          throw MorvaneException(ErrorCode_OutOfMemory);
        }

        // Cleared before the allocation, so a failed malloc leaves an empty buffer and no stale
        // pointer.
        target.data = nullptr;
        target.size = 0;
        if (size == 0)
        {
          return;
        }

        void* copy = std::malloc(size);
        if (copy == nullptr)
        {
          throw MorvaneException(ErrorCode_OutOfMemory);
        }
        if (data != nullptr)
        {
          std::memcpy(copy, data, size);
        }
        target.data = copy;
        target.size = static_cast<uint32_t>(size);
      }

      char* CopyString(const std::string& text)
      {
        // One byte more for the terminator: "png" takes 4.
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        if (copy == nullptr)
        {
          throw MorvaneException(ErrorCode_OutOfMemory);
        }
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
      }

      void CheckNotNull(const void* pointer)
      {
        if (pointer == nullptr)
        {
          throw MorvaneException(ErrorCode_NullPointer);
        }
      }
    }
  }
}
