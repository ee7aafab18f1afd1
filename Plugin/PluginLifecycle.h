#pragma once

#include <MorvaneCPlugin.h>

#include <cstdint>

namespace Lumora
{
  extern const char* const kPluginName;     // "lumora"
  extern const char* const kPluginVersion;  // "mainline"
  extern const char* const kPluginDescription;

  // The body of the exported initialization entry point: stores the context, enters plugin-mode
  // logging, checks the host version, reads the configuration and registers every route, the
  // optional redirect of "/", the change callback and the script for the host's own interface.
  // Gives 0 on success (also when the extension is disabled) and -1 on failure, after an error
  // line. Never throws. Host's loading thread, once, before any request.
  int32_t InitializePlugin(MorvanePluginContext* context);

  // Redirect of the server's root to the application, relative to the server's root.
  void RedirectRoot(MorvanePluginRestOutput* output, const char* url,
                    const MorvanePluginHttpRequest* request);

  // Change callback. On "host has started" (10) learns the sibling extensions and publishes them
  // with the user-profile flag; every other change gives 0 at once. Never throws: a failure is
  // logged as "Exception: " and its text, answered with a non-zero code, and the published value
  // is left as it was. Host's change-notification thread, while requests may be served.
  MorvanePluginErrorCode OnChangeCallback(MorvanePluginChangeType changeType,
                                          MorvanePluginResourceType resourceType,
                                          const char* resourceId);
}
