#pragma once

#include <MorvaneCPlugin.h>

#include <cstddef>
#include <string>

namespace Lumora
{
  // The few answer operations the handlers need beyond the adapter's own. Each takes the global
  // context of the adapter and throws MorvaneException(ErrorCode_BadSequenceOfCalls) without one.
  // Any thread that the host runs a handler on.

  // True for GET. For any other method, answers with the host's method-not-allowed answer
  // naming "GET" and gives false: the caller then returns without answering anything else.
  bool AcceptOnlyGet(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request);

  // Answers the bytes as they are, without copying them first (host service 2000).
  void AnswerBuffer(MorvanePluginRestOutput* output, const void* data, size_t size, const char* mimeType);

  // Redirects the client to the target, a location as the client sees it (host service 2002).
  void AnswerRedirect(MorvanePluginRestOutput* output, const std::string& target);

  // Sets one header of the answer; call before the body is answered (host service 2007).
  void SetAnswerHeader(MorvanePluginRestOutput* output, const char* name, const std::string& value);

  // The host's digest of the bytes, a fixed-length text that changes whenever the bytes change
  // (host service 24). Throws MorvaneException with the host's code when the host fails.
  std::string ComputeDigest(const std::string& bytes);
}
