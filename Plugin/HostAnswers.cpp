/*
 * Turns plain C++ arguments into the host's C service calls: an operation takes the adapter's
 * global context, fills a parameter record on the stack and hands it to InvokeService. The records
 * hold pointers into the caller's data, so nothing is copied on this side and the arguments must
 * stay alive until the call returns. Sizes are narrowed to the host's 32-bit fields through one
 * checked conversion.
 */
#include "HostAnswers.h"

#include <MorvaneException.h>
#include <MorvanePluginCppWrapper.h>

#include <cstdint>
#include <limits>

namespace Lumora
{
  namespace
  {
    uint32_t CheckedSize(size_t size)
    {
      // The host's records carry 32-bit sizes; a larger body would be silently cut.
      if (size > std::numeric_limits<uint32_t>::max())
      {
        throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
      }
      return static_cast<uint32_t>(size);
    }
  }

  bool AcceptOnlyGet(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request)
  {
    if (request->method == MorvanePluginHttpMethod_Get)
    {
      return true;
    }

    MorvanePlugins::AnswerMethodNotAllowed(output, "GET");
    return false;
  }

  // CheckedSize throws before InvokeService runs, so a body of 4294967296 bytes or more ends in an
  // exception with nothing answered.
  void AnswerBuffer(MorvanePluginRestOutput* output, const void* data, size_t size, const char* mimeType)
  {
    MorvanePluginContext* context = MorvanePlugins::GetGlobalContext();

    MorvanePluginAnswerBuffer params;
    params.output = output;
    params.answer = data;
    params.answerSize = CheckedSize(size);
    params.mimeType = mimeType;
    context->InvokeService(context, MorvanePluginService_AnswerBuffer, &params);
  }

  void AnswerRedirect(MorvanePluginRestOutput* output, const std::string& target)
  {
    MorvanePluginContext* context = MorvanePlugins::GetGlobalContext();

    MorvanePluginOutputPlusArgument params;
    params.output = output;
    params.argument = target.c_str();
    context->InvokeService(context, MorvanePluginService_Redirect, &params);
  }

  void SetAnswerHeader(MorvanePluginRestOutput* output, const char* name, const std::string& value)
  {
    MorvanePluginContext* context = MorvanePlugins::GetGlobalContext();

    MorvanePluginSetHttpHeader params;
    params.output = output;
    params.key = name;
    params.value = value.c_str();
    context->InvokeService(context, MorvanePluginService_SetHttpHeader, &params);
  }

  std::string ComputeDigest(const std::string& bytes)
  {
    MorvanePluginContext* context = MorvanePlugins::GetGlobalContext();

    char* digest = nullptr;
    MorvanePluginComputeHash params;
    params.result = &digest;
    params.data = bytes.data();
    params.size = CheckedSize(bytes.size());

    MorvanePluginErrorCode code = context->InvokeService(context, MorvanePluginService_ComputeSha1, &params);

    MorvanePlugins::MorvaneString owner;
    owner.Assign(digest);  // owned from here, whatever the code says

    // Tested only once the owner holds the text, so that a throw from here still releases it.
    if (code != 0)
    {
      throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(code));
    }
    // A success code without a text counts as an internal failure, so the copy below has something
    // to read.
    if (digest == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
    }

    // Copied out because the host's text goes away with its owner at the return.
    std::string result;
    owner.ToString(result);
    return result;
  }
}
