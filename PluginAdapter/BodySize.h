// The one check of the sizes the extension hands to the host.

#pragma once

#include <cstddef>
#include <cstdint>

namespace MorvanePlugins
{
  // The host's records carry 32-bit sizes: a larger one would reach the host cut to its low 32
  // bits, and a body would be answered or sent truncated. Gives the size as the record carries
  // it; beyond 32 bits, logs "Cannot handle body size > 4GB" through the host and throws
  // MorvaneException(ErrorCode_InternalError). Call it before the host is called, so that a
  // refused size leaves nothing half done.
  uint32_t CheckBodySize(size_t size);
}
