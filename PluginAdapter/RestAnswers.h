// What a route answers, through the answer handle the host gave it: the handle comes first in
// every operation. Each takes the stored context and throws ErrorCode_BadSequenceOfCalls
// without one; none examines the host's result code. Any thread the host runs a route on.

#pragma once

#include <MorvaneCPlugin.h>

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace MorvanePlugins
{
  // Host service 2000 with the bytes as they are, without copying them first. A size beyond
  // 32 bits is refused before the host is called (CheckBodySize).
  void AnswerBuffer(MorvanePluginRestOutput* output, const void* data, size_t size,
                    const char* mimeType);

  void AnswerString(MorvanePluginRestOutput* output, const std::string& body, const char* mimeType);

  // The styled text of WriteStyledJson, as "application/json".
  void AnswerJson(MorvanePluginRestOutput* output, const Json::Value& value);

  // Host service 2002: redirects the client to the location, as the client sees it.
  void AnswerRedirect(MorvanePluginRestOutput* output, const std::string& location);

  // Host service 2003: the host answers with that bare status.
  void AnswerHttpError(MorvanePluginRestOutput* output, uint16_t httpStatus);

  // Host service 2005, for instance with "GET".
  void AnswerMethodNotAllowed(MorvanePluginRestOutput* output, const char* allowedMethods);

  // Host service 2007: one header of the answer; call it before the body is answered.
  void SetAnswerHeader(MorvanePluginRestOutput* output, const char* name, const std::string& value);

  // True for GET. For any other method, answers with the host's method-not-allowed answer
  // naming "GET" and gives false: the caller then returns without answering anything else.
  bool AcceptOnlyGet(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request);
}
