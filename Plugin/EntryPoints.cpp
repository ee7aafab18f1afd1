// The four functions the host looks up by name; the only symbols the library exports.

#include "PluginLifecycle.h"

#define LUMORA_EXPORT extern "C" __attribute__((visibility("default")))

LUMORA_EXPORT int32_t MorvanePluginInitialize(MorvanePluginContext* context)
{
  return Lumora::InitializePlugin(context);
}

LUMORA_EXPORT void MorvanePluginFinalize()
{
  // The state is released when the library is unloaded.
}

LUMORA_EXPORT const char* MorvanePluginGetName()
{
  return Lumora::kPluginName;
}

LUMORA_EXPORT const char* MorvanePluginGetVersion()
{
  return Lumora::kPluginVersion;
}
