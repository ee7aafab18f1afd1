// An extension whose initialization registers a route and a change callback, then fails: the
// host must carry on without it and withdraw both.
#include "MorvaneCPlugin.h"

// C linkage keeps the names unmangled, so the host can look them up, and default visibility
// exports them even if the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
  MorvanePluginContext* context_ = nullptr;

  int32_t Route(MorvanePluginRestOutput* output, const char*, const MorvanePluginHttpRequest*)
  {
    // 22 is the length of the text without its terminator; change both together.
    MorvanePluginAnswerBuffer record = {output, "should never be served", 22, "text/plain"};
    return context_->InvokeService(context_, MorvanePluginService_AnswerBuffer, &record);
  }

  int32_t OnChange(MorvanePluginChangeType, MorvanePluginResourceType, const char*)
  {
    return 0;
  }
}

EXPORT int32_t MorvanePluginInitialize(MorvanePluginContext* context)
{
  // Stored before the registrations, because Route reaches the host through it.
  context_ = context;
  MorvanePluginRestCallbackRecord route = {"/failing/route", Route};
  context->InvokeService(context, MorvanePluginService_RegisterRestCallbackNoLock, &route);
  MorvanePluginOnChangeCallbackRecord change = {OnChange};
  context->InvokeService(context, MorvanePluginService_RegisterOnChangeCallback, &change);
  context->InvokeService(context, MorvanePluginService_LogError,
                         "devhost-failing refuses to start");
  // Fails only after both registrations, so that the host has something to withdraw.
  return -1;
}

// Needed even though it is empty: the host refuses a library that does not export it.
EXPORT void MorvanePluginFinalize() {}

EXPORT const char* MorvanePluginGetName()
{
  return "devhost-failing";
}

EXPORT const char* MorvanePluginGetVersion()
{
  return "0.0.1";
}
