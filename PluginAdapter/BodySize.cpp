/*
 * Narrows a byte count to 32 bits and refuses what does not fit: 4294967295 passes, 4294967296 is
 * logged and thrown.
 */
#include "BodySize.h"

#include "PluginContext.h"

#include <MorvaneException.h>

#include <limits>

namespace MorvanePlugins
{
  uint32_t CheckBodySize(size_t size)
  {
    if (static_cast<uint64_t>(size) > std::numeric_limits<uint32_t>::max())
    {
      LogError("Cannot handle body size > 4GB");
      throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
    }
    return static_cast<uint32_t>(size);
  }
}
