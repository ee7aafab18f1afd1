/*
 * Packs each kind of route answer into a small record and passes it to the host. Bodies funnel
 * down one path: AnswerJson serialises, AnswerString supplies pointer and length, and AnswerBuffer
 * checks the size and calls the host. Redirects, statuses and headers go to the host directly with
 * records of their own.
 */
#include "RestAnswers.h"

#include "BodySize.h"
#include "JsonText.h"
#include "PluginContext.h"

namespace MorvanePlugins
{
  void AnswerBuffer(MorvanePluginRestOutput* output, const void* data, size_t size,
                    const char* mimeType)
  {
    // Taken before the size check, so without a context that error is reported even for an
    // oversized body.
    MorvanePluginContext* context = GetGlobalContext();
    MorvanePluginAnswerBuffer record{output, data, CheckBodySize(size), mimeType};
    context->InvokeService(context, MorvanePluginService_AnswerBuffer, &record);
  }


  void AnswerString(MorvanePluginRestOutput* output, const std::string& body, const char* mimeType)
  {
    // The length travels with the pointer, so zero bytes inside the body are kept.
    AnswerBuffer(output, body.data(), body.size(), mimeType);
  }


  void AnswerJson(MorvanePluginRestOutput* output, const Json::Value& value)
  {
    std::string body;
    WriteStyledJson(body, value);
    // The text is a local string, valid only until this call returns.
    AnswerString(output, body, "application/json");
  }


  void AnswerRedirect(MorvanePluginRestOutput* output, const std::string& location)
  {
    MorvanePluginContext* context = GetGlobalContext();
    MorvanePluginOutputPlusArgument record{output, location.c_str()};
    context->InvokeService(context, MorvanePluginService_Redirect, &record);
  }


  void AnswerHttpError(MorvanePluginRestOutput* output, uint16_t httpStatus)
  {
    MorvanePluginContext* context = GetGlobalContext();
    MorvanePluginSendHttpStatusCode record{output, httpStatus};
    context->InvokeService(context, MorvanePluginService_SendHttpStatusCode, &record);
  }


  void AnswerMethodNotAllowed(MorvanePluginRestOutput* output, const char* allowedMethods)
  {
    MorvanePluginContext* context = GetGlobalContext();
    MorvanePluginOutputPlusArgument record{output, allowedMethods};
    context->InvokeService(context, MorvanePluginService_SendMethodNotAllowed, &record);
  }


  void SetAnswerHeader(MorvanePluginRestOutput* output, const char* name, const std::string& value)
  {
    MorvanePluginContext* context = GetGlobalContext();
    // No length is passed here, so the value ends at its first zero character.
    MorvanePluginSetHttpHeader record{output, name, value.c_str()};
    context->InvokeService(context, MorvanePluginService_SetHttpHeader, &record);
  }


  bool AcceptOnlyGet(MorvanePluginRestOutput* output, const MorvanePluginHttpRequest* request)
  {
    // The request is read without a null test, so the caller must supply one.
    if (request->method == MorvanePluginHttpMethod_Get)
    {
      return true;
    }
    AnswerMethodNotAllowed(output, "GET");
    return false;
  }
}
