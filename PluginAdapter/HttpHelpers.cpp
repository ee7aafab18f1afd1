/*
 * Moves HTTP headers between the host's parallel C arrays and a sorted map, in both directions,
 * and looks up MIME types. The outgoing lists only borrow the map's strings.
 */
#include "HttpHelpers.h"

#include "PluginContext.h"

namespace MorvanePlugins
{
  void GetHttpHeaders(HttpHeaders& target, const MorvanePluginHttpRequest* request)
  {
    target.clear();
    for (uint32_t i = 0; i < request->headersCount; i++)
    {
      target[request->headersKeys[i]] = request->headersValues[i];
    }
  }


  PluginHttpHeaders::PluginHttpHeaders(const HttpHeaders& headers)
  {
    names_.reserve(headers.size());
    values_.reserve(headers.size());
    // One pass fills both lists, so index i in each refers to the same header.
    for (const auto& header : headers)
    {
      names_.push_back(header.first.c_str());
      values_.push_back(header.second.c_str());
    }
  }


  const char* AutodetectMimeType(const std::string& path)
  {
    MorvanePluginContext* context = GetGlobalContext();

    const char* mimeType = nullptr;
    MorvanePluginRetrieveStaticString record{&mimeType, path.c_str()};
    // Both failures get the generic binary type, so callers never receive null.
    if (context->InvokeService(context, MorvanePluginService_AutodetectMimeType, &record) != 0 ||
        mimeType == nullptr)
    {
      return "application/octet-stream";
    }
    return mimeType;
  }
}
