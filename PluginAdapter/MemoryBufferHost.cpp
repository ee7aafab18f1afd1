// The host services that fill a MemoryBuffer: its REST API, its HTTP client, files and DICOM.
// Every one releases the previous content first, so refilling never leaks.

#include "MemoryBuffer.h"

#include "BodySize.h"
#include "JsonText.h"
#include "MorvaneString.h"
#include "PluginContext.h"

#include <MorvaneException.h>


namespace MorvanePlugins
{
  namespace
  {
    // The result borrows the characters of the string, which must therefore live until the host
    // has read the record; the callers pass their own parameters, which do. An empty name gives
    // null, "joe" a pointer to its characters.
    const char* NullIfEmpty(const std::string& text)
    {
      return text.empty() ? nullptr : text.c_str();
    }

    // Picks between two service numbers for the same verb, so one record serves both: a GET with
    // the flag set goes out as RestApiGetAfterPlugins, otherwise as RestApiGet. The variants with
    // headers don't need this, since their records carry the flag as a field.
    int32_t RestService(int32_t builtIn, int32_t afterPlugins, bool useAfterPlugins)
    {
      return useAfterPlugins ? afterPlugins : builtIn;
    }
  }


  // Must run before the host writes into buffer_, whose old pointer would otherwise be overwritten
  // and its allocation lost. Arguments that point into this buffer, such as a body taken from
  // GetData, are no longer valid afterwards.
  void MemoryBuffer::Prepare()
  {
    Clear();
    // Called for its exception, the result is dropped. Clear accepts a missing context when the
    // buffer is empty, so without this line that case would show up later, after headers or JSON
    // had been prepared.
    GetGlobalContext();
  }


  // The record must name buffer_ as its target, because CheckHttp answers a failure by emptying
  // this buffer without releasing it. A second buffer in the record would not be handled, which is
  // why the POST with headers does not come through here.
  bool MemoryBuffer::CallHttp(int32_t service, const void* record)
  {
    MorvanePluginContext* context = GetGlobalContext();
    return CheckHttp(context->InvokeService(context, service, record));
  }


  // Same path as CallHttp but through Check, so codes 7 and 17 throw here too instead of giving
  // false.
  void MemoryBuffer::Call(int32_t service, const void* record)
  {
    MorvanePluginContext* context = GetGlobalContext();
    Check(context->InvokeService(context, service, record));
  }


  bool MemoryBuffer::RestApiGet(const std::string& uri, bool afterPlugins)
  {
    Prepare();
    MorvanePluginRestApiGet record{&buffer_, uri.c_str()};
    return CallHttp(RestService(MorvanePluginService_RestApiGet,
                                MorvanePluginService_RestApiGetAfterPlugins, afterPlugins),
                    &record);
  }


  bool MemoryBuffer::RestApiGet(const std::string& uri, const HttpHeaders& headers,
                                bool afterPlugins)
  {
    Prepare();
    // The record takes its name and value arrays from this object, so it is a named local that is
    // still alive when the host reads them.
    PluginHttpHeaders lists(headers);
    MorvanePluginRestApiGetWithHeaders record{&buffer_,          uri.c_str(),
                                              lists.GetSize(),   lists.GetNames(),
                                              lists.GetValues(), afterPlugins ? 1u : 0u};
    return CallHttp(MorvanePluginService_RestApiGetWithHeaders, &record);
  }


  bool MemoryBuffer::RestApiPost(const std::string& uri, const void* body, size_t bodySize,
                                 bool afterPlugins)
  {
    // The record holds a 32-bit length. A plain cast would turn 4294967296 bytes into 0, so the
    // size goes through CheckBodySize.
    const uint32_t size = CheckBodySize(bodySize);
    Prepare();
    MorvanePluginRestApiPostPut record{&buffer_, uri.c_str(), body, size};
    return CallHttp(RestService(MorvanePluginService_RestApiPost,
                                MorvanePluginService_RestApiPostAfterPlugins, afterPlugins),
                    &record);
  }


  bool MemoryBuffer::RestApiPost(const std::string& uri, const void* body, size_t bodySize,
                                 const HttpHeaders& headers, bool afterPlugins)
  {
    const uint32_t size = CheckBodySize(bodySize);
    Prepare();
    PluginHttpHeaders lists(headers);

    // The answer's headers and status are asked for by the record but not used here.
    MemoryBuffer answerHeaders;
    uint16_t httpStatus = 0;
    // This service takes the HTTP method as a field and fills two buffers: the body goes to
    // buffer_, the headers to the local one, whose destructor releases them at return.
    MorvanePluginCallRestApi record{&buffer_,
                                    *answerHeaders,
                                    &httpStatus,
                                    MorvanePluginHttpMethod_Post,
                                    uri.c_str(),
                                    lists.GetSize(),
                                    lists.GetNames(),
                                    lists.GetValues(),
                                    body,
                                    size,
                                    static_cast<uint8_t>(afterPlugins ? 1 : 0)};

    MorvanePluginContext* context = GetGlobalContext();
    const MorvanePluginErrorCode code =
      context->InvokeService(context, MorvanePluginService_CallRestApi, &record);
    // Has to come before CheckHttp, which may throw: unwinding then destroys answerHeaders, and it
    // must be empty by that time so that its destructor has nothing to release.
    if (code != 0)
    {
      // The host gave nothing in either buffer.
      answerHeaders.Release();
    }
    return CheckHttp(code);
  }


  bool MemoryBuffer::RestApiPut(const std::string& uri, const void* body, size_t bodySize,
                                bool afterPlugins)
  {
    const uint32_t size = CheckBodySize(bodySize);
    Prepare();
    MorvanePluginRestApiPostPut record{&buffer_, uri.c_str(), body, size};
    return CallHttp(RestService(MorvanePluginService_RestApiPut,
                                MorvanePluginService_RestApiPutAfterPlugins, afterPlugins),
                    &record);
  }


  bool MemoryBuffer::RestApiPost(const std::string& uri, const Json::Value& body, bool afterPlugins)
  {
    std::string text;
    // The text stays alive while the overload for raw bytes runs; that overload checks the size,
    // clears the buffer and calls the host.
    WriteFastJson(text, body);
    return RestApiPost(uri, text.c_str(), text.size(), afterPlugins);
  }


  bool MemoryBuffer::RestApiPost(const std::string& uri, const Json::Value& body,
                                 const HttpHeaders& headers, bool afterPlugins)
  {
    std::string text;
    WriteFastJson(text, body);
    return RestApiPost(uri, text.c_str(), text.size(), headers, afterPlugins);
  }


  bool MemoryBuffer::RestApiPut(const std::string& uri, const Json::Value& body, bool afterPlugins)
  {
    std::string text;
    WriteFastJson(text, body);
    return RestApiPut(uri, text.c_str(), text.size(), afterPlugins);
  }


  bool MemoryBuffer::HttpGet(const std::string& url, const std::string& username,
                             const std::string& password)
  {
    Prepare();
    MorvanePluginCallHttpClient record{&buffer_,
                                       MorvanePluginHttpMethod_Get,
                                       url.c_str(),
                                       NullIfEmpty(username),
                                       NullIfEmpty(password),
                                       nullptr,
                                       0};
    return CallHttp(MorvanePluginService_CallHttpClient, &record);
  }


  bool MemoryBuffer::HttpPost(const std::string& url, const std::string& body,
                              const std::string& username, const std::string& password)
  {
    const uint32_t size = CheckBodySize(body.size());
    Prepare();
    MorvanePluginCallHttpClient record{&buffer_,
                                       MorvanePluginHttpMethod_Post,
                                       url.c_str(),
                                       NullIfEmpty(username),
                                       NullIfEmpty(password),
                                       body.c_str(),
                                       size};
    return CallHttp(MorvanePluginService_CallHttpClient, &record);
  }


  bool MemoryBuffer::HttpPut(const std::string& url, const std::string& body,
                             const std::string& username, const std::string& password)
  {
    const uint32_t size = CheckBodySize(body.size());
    Prepare();
    // An empty body goes out as a null pointer with size 0; "abc" goes out as its characters with
    // size 3.
    MorvanePluginCallHttpClient record{&buffer_,
                                       MorvanePluginHttpMethod_Put,
                                       url.c_str(),
                                       NullIfEmpty(username),
                                       NullIfEmpty(password),
                                       body.empty() ? nullptr : body.c_str(),
                                       size};
    return CallHttp(MorvanePluginService_CallHttpClient, &record);
  }


  void MemoryBuffer::ReadFile(const std::string& path)
  {
    Prepare();
    MorvanePluginReadFile record{&buffer_, path.c_str()};
    Call(MorvanePluginService_ReadFile, &record);
  }


  void MemoryBuffer::GetDicomInstance(const std::string& instanceId)
  {
    Prepare();
    // This service takes the same record as a REST GET, with the instance identifier in the place
    // of the URI.
    MorvanePluginRestApiGet record{&buffer_, instanceId.c_str()};
    Call(MorvanePluginService_GetDicomForInstance, &record);
  }


  void MemoryBuffer::CreateDicom(const Json::Value& tags, uint32_t flags)
  {
    CreateDicom(tags, nullptr, flags);
  }


  void MemoryBuffer::CreateDicom(const Json::Value& tags, const MorvanePluginImage* image,
                                 uint32_t flags)
  {
    Prepare();
    std::string json;
    WriteFastJson(json, tags);
    MorvanePluginCreateDicom record{&buffer_, json.c_str(), image, flags};
    Call(MorvanePluginService_CreateDicom, &record);
  }


  void MemoryBuffer::GetDicomQuery(const MorvanePluginWorklistQuery* query)
  {
    Prepare();
    // Just the query to read from and the buffer to fill are set; the fields between them stay
    // null or zero.
    MorvanePluginWorklistQueryOperation record{query, nullptr, 0, nullptr, &buffer_};
    Call(MorvanePluginService_WorklistGetDicomQuery, &record);
  }


  void MemoryBuffer::DicomToJson(Json::Value& target, uint32_t format, uint32_t flags,
                                 uint32_t maxStringLength)
  {
    // There is no Prepare here, because the bytes of this buffer are the input and clearing would
    // destroy them. An empty buffer is still sent, as a null pointer.
    MorvanePluginContext* context = GetGlobalContext();

    char* result = nullptr;
    MorvanePluginDicomToJson record{&result,        nullptr, IsEmpty() ? nullptr : buffer_.data,
                                    buffer_.size,   format,  flags,
                                    maxStringLength};

    // A failed call leaves a null string, which the parse reports.
    context->InvokeService(context, MorvanePluginService_DicomBufferToJson, &record);

    MorvaneString text;
    // Ownership moves to text before the parse, so the host's string is released even when ToJson
    // throws.
    text.Assign(result);
    text.ToJson(target);
  }
}
