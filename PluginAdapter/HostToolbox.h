// The host's small tools that the extension uses.

#pragma once

#include <string>

namespace MorvanePlugins
{
  // Host service 24: the host's SHA-1 of the bytes, as text. Throws MorvaneException with the
  // host's code when the host fails, ErrorCode_InternalError when it gives no text, and refuses
  // sizes beyond 32 bits before calling it (CheckBodySize). Any thread.
  std::string ComputeSha1(const std::string& bytes);
}
