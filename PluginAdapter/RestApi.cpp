/*
 * Wraps calls to the host's REST API and HTTP client so that callers receive a bool and a result
 * instead of buffers and error codes. The get, post and put forms let a temporary MemoryBuffer
 * make the request, then copy its text out or pass the outcome to ParseAnswer. The two delete
 * forms return no body, so they call the host service themselves and let CheckDelete interpret the
 * code.
 */
#include "RestApi.h"

#include "MemoryBuffer.h"
#include "PluginContext.h"

#include <MorvaneException.h>

namespace MorvanePlugins
{
  namespace
  {
    // The JSON forms share one rule: an empty body leaves the result as it was.
    bool ParseAnswer(Json::Value& result, bool found, const MemoryBuffer& answer)
    {
      // A missing resource and an empty body both skip the parse, but only the first makes the
      // caller return false. A caller that needs to notice an empty body must therefore reset its
      // result beforehand.
      if (found && !answer.IsEmpty())
      {
        answer.ToJson(result);
      }
      return found;
    }

    bool CheckDelete(MorvanePluginErrorCode code)
    {
      if (code == 0)
      {
        return true;
      }
      // Deleting something that is already gone is an ordinary outcome, not an exception, so a
      // repeated delete can simply give false.
      if (code == Morvane::ErrorCode_InexistentItem || code == Morvane::ErrorCode_UnknownResource)
      {
        return false;
      }
      // The host's number is kept unchanged. A route that lets this exception escape through
      // Internals::Protect returns the same code to the host.
      throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(code));
    }
  }


  bool RestApiGetString(std::string& result, const std::string& uri, bool afterPlugins)
  {
    MemoryBuffer answer;
    if (!answer.RestApiGet(uri, afterPlugins))
    {
      return false;
    }
    // There is no emptiness test here, unlike in the string form of RestApiPost. If result holds
    // "old" and the answer is empty, a get leaves "" while a post leaves "old".
    answer.ToString(result);
    return true;
  }


  bool RestApiGetString(std::string& result, const std::string& uri, const HttpHeaders& headers,
                        bool afterPlugins)
  {
    MemoryBuffer answer;
    if (!answer.RestApiGet(uri, headers, afterPlugins))
    {
      return false;
    }
    answer.ToString(result);
    return true;
  }


  bool RestApiGet(Json::Value& result, const std::string& uri, bool afterPlugins)
  {
    MemoryBuffer answer;
    // The request runs while the arguments are evaluated. ParseAnswer takes the buffer by
    // reference, so it sees the filled buffer whatever the order in which the arguments are
    // evaluated.
    return ParseAnswer(result, answer.RestApiGet(uri, afterPlugins), answer);
  }


  bool RestApiGet(Json::Value& result, const std::string& uri, const HttpHeaders& headers,
                  bool afterPlugins)
  {
    MemoryBuffer answer;
    return ParseAnswer(result, answer.RestApiGet(uri, headers, afterPlugins), answer);
  }


  bool RestApiPost(std::string& result, const std::string& uri, const void* body, size_t bodySize,
                   bool afterPlugins)
  {
    MemoryBuffer answer;
    if (!answer.RestApiPost(uri, body, bodySize, afterPlugins))
    {
      return false;
    }
    if (!answer.IsEmpty())
    {
      answer.ToString(result);
    }
    return true;
  }


  bool RestApiPost(Json::Value& result, const std::string& uri, const void* body, size_t bodySize,
                   bool afterPlugins)
  {
    MemoryBuffer answer;
    // The pointer and size are handed on unexamined, so body must cover bodySize bytes until the
    // call returns.
    return ParseAnswer(result, answer.RestApiPost(uri, body, bodySize, afterPlugins), answer);
  }


  bool RestApiPost(Json::Value& result, const std::string& uri, const Json::Value& body,
                   bool afterPlugins)
  {
    MemoryBuffer answer;
    // The body is still a JSON value when it reaches MemoryBuffer; only the answer is converted
    // here.
    return ParseAnswer(result, answer.RestApiPost(uri, body, afterPlugins), answer);
  }


  bool RestApiPost(Json::Value& result, const std::string& uri, const Json::Value& body,
                   const HttpHeaders& headers, bool afterPlugins)
  {
    MemoryBuffer answer;
    return ParseAnswer(result, answer.RestApiPost(uri, body, headers, afterPlugins), answer);
  }


  bool RestApiPut(Json::Value& result, const std::string& uri, const void* body, size_t bodySize,
                  bool afterPlugins)
  {
    MemoryBuffer answer;
    return ParseAnswer(result, answer.RestApiPut(uri, body, bodySize, afterPlugins), answer);
  }


  bool RestApiPut(Json::Value& result, const std::string& uri, const Json::Value& body,
                  bool afterPlugins)
  {
    MemoryBuffer answer;
    return ParseAnswer(result, answer.RestApiPut(uri, body, afterPlugins), answer);
  }


  bool RestApiDelete(const std::string& uri, bool afterPlugins)
  {
    MorvanePluginContext* context = GetGlobalContext();
    // The flag picks one of two host services. Both take the bare URI text as their argument
    // instead of a record.
    const int32_t service = afterPlugins ? MorvanePluginService_RestApiDeleteAfterPlugins
                                         : MorvanePluginService_RestApiDelete;
    return CheckDelete(context->InvokeService(context, service, uri.c_str()));
  }


  bool HttpDelete(const std::string& url, const std::string& username, const std::string& password)
  {
    MorvanePluginContext* context = GetGlobalContext();
    // The values are positional and must stay in the field order of the C structure. The text
    // pointers are borrowed from the parameters, which outlive the call.
    MorvanePluginCallHttpClient record{nullptr,
                                       MorvanePluginHttpMethod_Delete,
                                       url.c_str(),
                                       username.empty() ? nullptr : username.c_str(),
                                       password.empty() ? nullptr : password.c_str(),
                                       nullptr,
                                       0};
    return CheckDelete(
      context->InvokeService(context, MorvanePluginService_CallHttpClient, &record));
  }
}
