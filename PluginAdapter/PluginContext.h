// The host context kept for the whole library, log lines sent to the host, REST routes behind
// the exception barrier, the change callback and the extension's properties.
//
// Every operation that calls the host takes the stored context first and throws
// ErrorCode_BadSequenceOfCalls without one; the three log operations drop the line instead.
// The context is written once at initialization, before any route exists, and only read
// afterwards, from any thread. Do not reset it while the host can still call a handler.

#pragma once

#include <MorvaneCPlugin.h>

#include <cstdint>
#include <string>

namespace MorvanePlugins
{
  // A route handler: answers through the answer handle and reports failure only by throwing.
  typedef void (*RestCallback)(MorvanePluginRestOutput* output, const char* url,
                               const MorvanePluginHttpRequest* request);

  // Throws ErrorCode_NullPointer for a null context (checked first), and
  // ErrorCode_BadSequenceOfCalls while a context is stored (the stored one stays).
  void SetGlobalContext(MorvanePluginContext* context);

  // As above, then keeps the extension's name.
  void SetGlobalContext(MorvanePluginContext* context, const char* pluginName);

  // Forgets the context and the name; a new SetGlobalContext is then accepted. Never fails.
  void ResetGlobalContext();

  bool HasGlobalContext();

  // Throws ErrorCode_BadSequenceOfCalls without a context.
  MorvanePluginContext* GetGlobalContext();

  // Host services 3, 2 and 1. Without a context the line is dropped silently. Any thread.
  void LogError(const std::string& message);
  void LogWarning(const std::string& message);
  void LogInfo(const std::string& message);

  namespace Internals
  {
    // Converts the exception being handled into the host's error code: a MorvaneException gives
    // its own code (and its details, when a context is stored, go to the host as the error
    // details of this answer, not logged again), a failed lexical cast gives 15, anything else
    // 1. Must be called from inside a catch block. Never throws.
    MorvanePluginErrorCode ConvertCurrentException(MorvanePluginRestOutput* output) noexcept;

    // The code a callback without an answer to fill (a job's, an HTTP client body's) gives the
    // host for the exception being handled: a MorvaneException's own code, 1 for anything else.
    // Must be called from inside a catch block. Never throws.
    MorvanePluginErrorCode CurrentExceptionCode() noexcept;

    // The function actually handed to the host for a handler: no exception ever reaches the host.
    template <RestCallback Callback>
    MorvanePluginErrorCode Protect(MorvanePluginRestOutput* output, const char* url,
                                   const MorvanePluginHttpRequest* request)
    {
      try
      {
        Callback(output, url, request);
        return 0;
      }
      catch (...)
      {
        return ConvertCurrentException(output);
      }
    }

    // With isThreadSafe set, host service 1004: the host may run the callback on several of its
    // threads at once. The serialising registration is not offered (ErrorCode_NotImplemented):
    // every route of this extension is written for concurrent calls.
    void RegisterProtectedRestCallback(const std::string& pathRegularExpression,
                                       MorvanePluginRestCallback callback, bool isThreadSafe);
  }

  // Registers the handler behind Internals::Protect for the paths matching the regular
  // expression (matched by the host against the whole path; capture groups reach the handler).
  template <RestCallback Callback>
  void RegisterRestCallback(const std::string& pathRegularExpression, bool isThreadSafe)
  {
    Internals::RegisterProtectedRestCallback(pathRegularExpression, Internals::Protect<Callback>,
                                             isThreadSafe);
  }

  // Host service 1003: the host calls the callback on each change of its content (and once it
  // has started), on a thread of its own. The callback must not throw.
  void RegisterOnChangeCallback(MorvanePluginOnChangeCallback callback);

  // The property operations below do not examine the host's result code. The answers of a
  // route are in RestAnswers.h.

  // Host service 7 with property 1, 2 and 3.
  void SetDescription(const std::string& pluginName, const std::string& description);
  void SetRootUri(const std::string& pluginName, const std::string& uri);
  void ExtendMorvaneExplorer(const std::string& pluginName, const std::string& script);
}
