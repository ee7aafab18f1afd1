/*
 * Asks the host to hash a byte string and turns its C-string answer into a std::string. The host's
 * text gets an owner before either check, so both throws leave it to that owner instead of leaking
 * it.
 */
#include "HostToolbox.h"

#include "BodySize.h"
#include "MorvaneString.h"
#include "PluginContext.h"

#include <MorvaneException.h>

namespace MorvanePlugins
{
  std::string ComputeSha1(const std::string& bytes)
  {
    MorvanePluginContext* context = GetGlobalContext();

    char* digest = nullptr;
    MorvanePluginComputeHash record{&digest, bytes.data(), CheckBodySize(bytes.size())};
    const MorvanePluginErrorCode code =
      context->InvokeService(context, MorvanePluginService_ComputeSha1, &record);

    MorvaneString owner;
    owner.Assign(digest);  // owned from here, whatever the code says

    if (code != 0)
    {
      throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(code));
    }
    if (digest == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
    }

    // Copied out, so the result no longer depends on the host's text.
    std::string result;
    owner.ToString(result);
    return result;
  }
}
