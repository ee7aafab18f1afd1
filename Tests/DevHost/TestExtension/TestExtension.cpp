// An extension written on the raw C interface, so that the dev host can be tested without any
// other layer: each route exercises one thing the host must do for extensions.

#include "MorvaneCPlugin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
  const char* const kName = "devhost-test";

  // Set first thing in MorvanePluginInitialize; the helpers below reach the host through it and
  // must not run earlier.
  MorvanePluginContext* context_ = nullptr;

  // Guards changes_, which OnChange extends and the /test/changes route reads, possibly on
  // different threads.
  std::mutex changesMutex_;
  std::vector<std::string> changes_;  // JSON objects, one per notification

  int32_t Invoke(int32_t service, const void* params)
  {
    // The service number alone decides how params is read, so nothing checks that the record fits
    // the service. The result is the host's code, 0 for success.
    return context_->InvokeService(context_, service, params);
  }

  // Escapes quotes, backslashes and bytes below 0x20, the characters that JSON does not allow as
  // they are within a string. Other bytes are copied, so UTF-8 text passes through unchanged.
  std::string JsonString(const std::string& text)
  {
    std::string result = "\"";
    // As signed values, the bytes of UTF-8 sequences would be negative and fall into the control
    // character branch.
    for (unsigned char c : text)
    {
      if (c == '"' || c == '\\')
      {
        result += '\\';
        result += static_cast<char>(c);
      }
      else if (c < 0x20)
      {
        char escaped[8];
        std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
        result += escaped;
      }
      else
      {
        result += static_cast<char>(c);
      }
    }
    return result + "\"";
  }

  // With a count of 0 the result is "[]" and items is not read, so it may be null.
  std::string JsonList(uint32_t count, const char* const* items)
  {
    std::string result = "[";
    for (uint32_t i = 0; i < count; i++)
    {
      result += (i ? "," : "") + JsonString(items[i]);
    }
    return result + "]";
  }

  // Pairs in a list instead of an object keep the order and any repeated key: n=1 and n=2 give
  // [["n","1"],["n","2"]].
  std::string JsonPairs(uint32_t count, const char* const* keys, const char* const* values)
  {
    std::string result = "[";
    for (uint32_t i = 0; i < count; i++)
    {
      result +=
        std::string(i ? "," : "") + "[" + JsonString(keys[i]) + "," + JsonString(values[i]) + "]";
    }
    return result + "]";
  }

  void Answer(MorvanePluginRestOutput* output, const std::string& body, const char* mime)
  {
    // The size is passed explicitly, so a body may contain zero bytes. The record only borrows the
    // text, which lives until the call returns.
    MorvanePluginAnswerBuffer record = {output, body.data(), static_cast<uint32_t>(body.size()),
                                        mime};
    Invoke(MorvanePluginService_AnswerBuffer, &record);
  }

  void SetHeader(MorvanePluginRestOutput* output, const char* key, const char* value)
  {
    MorvanePluginSetHttpHeader record = {output, key, value};
    Invoke(MorvanePluginService_SetHttpHeader, &record);
  }

  // The first argument with this key wins. A missing argument and an empty one both give "", so
  // callers cannot tell them apart.
  std::string GetArgument(const MorvanePluginHttpRequest* request, const char* key)
  {
    for (uint32_t i = 0; i < request->getCount; i++)
    {
      if (std::strcmp(request->getKeys[i], key) == 0)
      {
        return request->getValues[i];
      }
    }
    return "";
  }

  // Everything the host put in the request record, as JSON.
  std::string DescribeRequest(const char* url, const MorvanePluginHttpRequest* request)
  {
    std::ostringstream json;
    // The method appears as its number in the interface. A request without a body may carry a null
    // pointer, which must not reach the string constructor, so it is written as "".
    json << "{\"url\":" << JsonString(url) << ",\"method\":" << request->method
         << ",\"groups\":" << JsonList(request->groupsCount, request->groups)
         << ",\"get\":" << JsonPairs(request->getCount, request->getKeys, request->getValues)
         << ",\"headers\":"
         << JsonPairs(request->headersCount, request->headersKeys, request->headersValues)
         << ",\"body\":"
         << JsonString(request->body == nullptr
                         ? std::string()
                         : std::string(static_cast<const char*>(request->body), request->bodySize))
         << "}";
    return json.str();
  }

  int32_t Echo(MorvanePluginRestOutput* output, const char* url,
               const MorvanePluginHttpRequest* request)
  {
    Answer(output, DescribeRequest(url, request), "application/json");
    return 0;
  }

  int32_t Body(MorvanePluginRestOutput* output, const char*, const MorvanePluginHttpRequest*)
  {
    // Headers are set before the body is answered, as they precede it in an HTTP response.
    SetHeader(output, "X-Test-Header", "first");
    SetHeader(output, "Cache-Control", "no-cache");
    Answer(output, "plain body", "text/plain");
    return 0;
  }

  int32_t Binary(MorvanePluginRestOutput* output, const char*, const MorvanePluginHttpRequest*)
  {
    // The explicit length is required: without it the string would end at the leading zero byte
    // and be empty.
    const std::string bytes("\x00\x01\x02\xff", 4);
    Answer(output, bytes, "application/octet-stream");
    return 0;
  }

  int32_t ErrorWithDetails(MorvanePluginRestOutput* output, const char*,
                           const MorvanePluginHttpRequest*)
  {
    // This only attaches the text; the error itself is signalled by the code returned below.
    MorvanePluginSetHttpErrorDetails record = {output, "The test extension refuses this file", 0};
    Invoke(MorvanePluginService_SetHttpErrorDetails, &record);
    return 15;  // bad file format: 400
  }

  int32_t ErrorWithoutDetails(MorvanePluginRestOutput*, const char*,
                              const MorvanePluginHttpRequest*)
  {
    return 17;  // unknown resource: 404
  }

  int32_t Redirect(MorvanePluginRestOutput* output, const char*, const MorvanePluginHttpRequest*)
  {
    // The target is relative. Resolved against /test/redirect as it stands, it leads to
    // /test/ui/app/.
    MorvanePluginOutputPlusArgument record = {output, "ui/app/"};
    Invoke(MorvanePluginService_Redirect, &record);
    return 0;
  }

  int32_t GetOnly(MorvanePluginRestOutput* output, const char*,
                  const MorvanePluginHttpRequest* request)
  {
    // A refused method is a complete answer of its own, so the callback reports success here as
    // well.
    if (request->method != MorvanePluginHttpMethod_Get)
    {
      MorvanePluginOutputPlusArgument record = {output, "GET"};
      Invoke(MorvanePluginService_SendMethodNotAllowed, &record);
      return 0;
    }
    Answer(output, "got it", "text/plain");
    return 0;
  }

  int32_t Status(MorvanePluginRestOutput* output, const char*,
                 const MorvanePluginHttpRequest* request)
  {
    // The route's expression has exactly one group, made of digits, so groups[0] exists and atoi
    // has a number to read.
    MorvanePluginSendHttpStatusCode record = {output,
                                              static_cast<uint16_t>(std::atoi(request->groups[0]))};
    // The service's own code is passed on, so a status that the host rejects becomes an error of
    // this route.
    return Invoke(MorvanePluginService_SendHttpStatusCode, &record);
  }

  int32_t Nothing(MorvanePluginRestOutput*, const char*, const MorvanePluginHttpRequest*)
  {
    // Reports success without having answered, which leaves the host to decide what the client
    // receives.
    return 0;
  }

  int32_t Changes(MorvanePluginRestOutput* output, const char*, const MorvanePluginHttpRequest*)
  {
    std::string json = "[";
    {
      // The lock covers only the copying; it is released before the answer is handed to the host,
      // so a notification arriving meanwhile need not wait for that.
      std::lock_guard<std::mutex> lock(changesMutex_);
      for (size_t i = 0; i < changes_.size(); i++)
      {
        json += (i ? "," : "") + changes_[i];
      }
    }
    Answer(output, json + "]", "application/json");
    return 0;
  }

  // Takes over a buffer filled by the host: the bytes are copied first, then the memory goes back
  // through the host's own Free, since it came from the host's allocator. Resetting the fields
  // keeps a second call from freeing the same block again.
  std::string TakeBuffer(MorvanePluginMemoryBuffer& buffer)
  {
    std::string text = buffer.data == nullptr
                         ? std::string()
                         : std::string(static_cast<const char*>(buffer.data), buffer.size);
    context_->Free(buffer.data);
    buffer.data = nullptr;
    buffer.size = 0;
    return text;
  }

  // Calls one REST service of the host with the arguments of the query, forwarding the
  // incoming request's headers where the service takes headers, and answers
  // {"code": ..., "body": ..., "status": ..., "headers": ...}.
  int32_t Call(MorvanePluginRestOutput* output, const char*,
               const MorvanePluginHttpRequest* request)
  {
    // A missing or non-numeric service becomes 0.
    const int service = std::atoi(GetArgument(request, "service").c_str());
    // These strings are kept as locals because the records below hold only pointers into them.
    const std::string uri = GetArgument(request, "uri");
    const std::string body = GetArgument(request, "body");
    // Read only by the two services whose record has a field for it. The others choose between the
    // host's routes and those of extensions through separate service numbers.
    const bool after = GetArgument(request, "after") == "1";

    // Both buffers start empty and pass through TakeBuffer at the end, whichever service ran. One
    // that the service did not fill is reported as "", and the status stays 0 except where
    // CallRestApi sets it.
    MorvanePluginMemoryBuffer target = {nullptr, 0};
    MorvanePluginMemoryBuffer headers = {nullptr, 0};
    uint16_t status = 0;
    int32_t code;

    switch (service)
    {
      case MorvanePluginService_RestApiGet:
      case MorvanePluginService_RestApiGetAfterPlugins:
      {
        // Both variants take the same record; only the service number passed on differs.
        MorvanePluginRestApiGet record = {&target, uri.c_str()};
        code = Invoke(service, &record);
        break;
      }
      case MorvanePluginService_RestApiPost:
      case MorvanePluginService_RestApiPut:
      case MorvanePluginService_RestApiPostAfterPlugins:
      case MorvanePluginService_RestApiPutAfterPlugins:
      {
        MorvanePluginRestApiPostPut record = {&target, uri.c_str(), body.data(),
                                              static_cast<uint32_t>(body.size())};
        code = Invoke(service, &record);
        break;
      }
      case MorvanePluginService_RestApiDelete:
      case MorvanePluginService_RestApiDeleteAfterPlugins:
        // Deleting takes the URI itself as its parameter, not a record, and yields no body.
        code = Invoke(service, uri.c_str());
        break;
      case MorvanePluginService_RestApiGetWithHeaders:
      {
        MorvanePluginRestApiGetWithHeaders record = {&target,
                                                     uri.c_str(),
                                                     request->headersCount,
                                                     request->headersKeys,
                                                     request->headersValues,
                                                     after ? 1u : 0u};
        code = Invoke(service, &record);
        break;
      }
      case MorvanePluginService_CallRestApi:
      {
        // The call is made as a POST whatever method the incoming request used. This is the only
        // record that also collects the status and the headers of the answer.
        MorvanePluginCallRestApi record = {&target,
                                           &headers,
                                           &status,
                                           MorvanePluginHttpMethod_Post,
                                           uri.c_str(),
                                           request->headersCount,
                                           request->headersKeys,
                                           request->headersValues,
                                           body.data(),
                                           static_cast<uint32_t>(body.size()),
                                           static_cast<uint8_t>(after ? 1 : 0)};
        code = Invoke(service, &record);
        break;
      }
      default:
        // Services without a case get an empty text. That suits numbers the host does not know or
        // services that take a string; one that expects a record needs a case of its own above.
        code = Invoke(service, "");
    }

    std::ostringstream json;
    json << "{\"code\":" << code << ",\"body\":" << JsonString(TakeBuffer(target))
         << ",\"status\":" << status << ",\"headers\":" << JsonString(TakeBuffer(headers)) << "}";
    Answer(output, json.str(), "application/json");
    // Success even if the inner call failed: its code is part of the JSON, where the test can read
    // it.
    return 0;
  }

  // The host's other services: configuration (13), digest (24), MIME type (30), file (15).
  int32_t Tools(MorvanePluginRestOutput* output, const char*,
                const MorvanePluginHttpRequest* request)
  {
    std::ostringstream json;

    char* configuration = nullptr;
    MorvanePluginRetrieveDynamicString configurationRecord = {&configuration, nullptr};
    const int32_t configurationCode =
      Invoke(MorvanePluginService_GetConfiguration, &configurationRecord);
    // The configuration is itself JSON, but it is embedded as an escaped string, so the reader has
    // to parse it a second time. The code tells a failed call from an empty text.
    json << "{\"configurationCode\":" << configurationCode
         << ",\"configuration\":" << JsonString(configuration ? configuration : "");
    // The text has already been copied into the stream, so the host's string can be returned.
    context_->Free(configuration);

    const std::string data = GetArgument(request, "data");
    char* digest = nullptr;
    // The length is given explicitly; the digest comes back as a new string that this function
    // must free.
    MorvanePluginComputeHash hashRecord = {&digest, data.data(),
                                           static_cast<uint32_t>(data.size())};
    Invoke(MorvanePluginService_ComputeSha1, &hashRecord);
    json << ",\"sha1\":" << JsonString(digest ? digest : "");
    context_->Free(digest);

    // Unlike the digest, this is a static string that stays with the host and must not be freed.
    const char* mime = nullptr;
    const std::string path = GetArgument(request, "path");
    MorvanePluginRetrieveStaticString mimeRecord = {&mime, path.c_str()};
    Invoke(MorvanePluginService_AutodetectMimeType, &mimeRecord);
    json << ",\"mime\":" << JsonString(mime ? mime : "");

    // The same path argument serves the MIME type and the file. If reading fails, the code says so
    // and the content is "".
    MorvanePluginMemoryBuffer file = {nullptr, 0};
    MorvanePluginReadFile fileRecord = {&file, path.c_str()};
    const int32_t fileCode = Invoke(MorvanePluginService_ReadFile, &fileRecord);
    json << ",\"fileCode\":" << fileCode << ",\"file\":" << JsonString(TakeBuffer(file));

    MorvanePluginMemoryBuffer allocated = {nullptr, 0};
    // Asks for 1000 bytes; the size reported in the answer is the one the host filled in.
    MorvanePluginCreateMemoryBuffer allocation = {&allocated, 1000};
    const int32_t allocationCode = Invoke(MorvanePluginService_CreateMemoryBuffer, &allocation);
    json << ",\"allocationCode\":" << allocationCode << ",\"allocatedSize\":" << allocated.size;
    if (allocated.data != nullptr)
    {
      std::memset(allocated.data, 'x', allocated.size);  // the sanitizer checks the size is real
    }
    context_->Free(allocated.data);

    // Ends the list with a number that stands for no service, so the answer shows the code the
    // host returns for it.
    json << ",\"unknownServiceCode\":" << Invoke(987654, "") << "}";
    Answer(output, json.str(), "application/json");
    return 0;
  }

  // Whether a TCP connection to the host's HTTP port succeeds right now.
  bool IsHostListening()
  {
    char* configuration = nullptr;
    MorvanePluginRetrieveDynamicString record = {&configuration, nullptr};
    if (Invoke(MorvanePluginService_GetConfiguration, &record) != 0 || configuration == nullptr)
    {
      return false;
    }
    // A plain text search for the key, then for the number after its colon; atoi skips blanks in
    // between. Without the key the port is 0, where no connection can succeed.
    const char* port = std::strstr(configuration, "\"HttpPort\"");
    const int value = port ? std::atoi(std::strchr(port, ':') + 1) : 0;
    // Freed only now, because port points into this text.
    context_->Free(configuration);

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(value));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes a connection as soon as the port is listening, even before the host
    // accepts it, so this works while the host is busy with the notification.
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
  }

  int32_t OnChange(MorvanePluginChangeType type, MorvanePluginResourceType level, const char* id)
  {
    // Probed before the lock is taken, so a slow connection attempt does not hold up the route
    // that reads the list. The result describes the moment of the notification, not that of the
    // later reading.
    const bool listening = IsHostListening();
    std::ostringstream json;
    // Notifications may come without an identifier; a null pointer is recorded as "".
    json << "{\"type\":" << type << ",\"level\":" << level << ",\"id\":" << JsonString(id ? id : "")
         << ",\"listening\":" << (listening ? "true" : "false") << "}";
    std::lock_guard<std::mutex> lock(changesMutex_);
    changes_.push_back(json.str());
    return 0;
  }

  void Register(const char* expression, MorvanePluginRestCallback callback)
  {
    // The groups of the expression reach the callback as request->groups, in order.
    MorvanePluginRestCallbackRecord record = {expression, callback};
    Invoke(MorvanePluginService_RegisterRestCallbackNoLock, &record);
  }

  void SetProperty(int32_t property, const char* value)
  {
    // Properties are filed under the extension's name, the same constant that MorvanePluginGetName
    // returns.
    MorvanePluginSetPluginProperty record = {kName, property, value};
    Invoke(MorvanePluginService_SetPluginProperty, &record);
  }

  void Log(int32_t service, const char* message)
  {
    // The service number selects the level of the message; the parameter is the bare text, without
    // a record.
    Invoke(service, message);
  }
}

EXPORT int32_t MorvanePluginInitialize(MorvanePluginContext* context)
{
  // Has to come first, since the calls below go through it.
  context_ = context;

  std::string version = std::string("host version ") + context->morvaneVersion;
  Log(MorvanePluginService_LogWarning, version.c_str());

  // The file and the line are fixed values rather than __FILE__ and __LINE__, so edits to this
  // source do not change the expected log line.
  MorvanePluginLogMessage origin = {
    "logged with its origin", kName, "/src/TestExtension.cpp", 42, 1, 2};
  Invoke(MorvanePluginService_LogMessage, &origin);

  SetProperty(MorvanePluginProperty_Description, "Routes that test the host");
  SetProperty(MorvanePluginProperty_RootUri, "/test/app/");
  SetProperty(MorvanePluginProperty_ExplorerScript, "console.log('devhost-test');");

  // Order matters: the specific route comes before the catch-all that would shadow it.
  Register("/test/body", Body);
  Register("/test/binary", Binary);
  Register("/test/error-details", ErrorWithDetails);
  Register("/test/error", ErrorWithoutDetails);
  Register("/test/redirect", Redirect);
  Register("/test/get-only", GetOnly);
  Register("/test/status/([0-9]+)", Status);
  Register("/test/nothing", Nothing);
  Register("/test/changes", Changes);
  Register("/test/call", Call);
  Register("/test/tools", Tools);
  // The routes around the catch-all show both sides of the order: "/test/echo/shadowed" is
  // answered with "plain body", while "/test/echo/never" goes to Echo with the group "never".
  Register("/test/echo/shadowed", Body);
  Register("/test/echo/(.*)", Echo);
  Register("/test/echo/never", Body);
  Register("/plugins/shadowed", Body);  // an extension route answers before the host's own

  MorvanePluginOnChangeCallbackRecord change = {OnChange};
  // From here on each change is recorded in changes_, including whether the HTTP port was already
  // open at that moment.
  Invoke(MorvanePluginService_RegisterOnChangeCallback, &change);
  return 0;
}

// Nothing to release: memory obtained from the host is returned within the call that asked for it.
// The symbol still has to exist, as a library without it is refused.
EXPORT void MorvanePluginFinalize() {}

EXPORT const char* MorvanePluginGetName()
{
  return kName;
}

EXPORT const char* MorvanePluginGetVersion()
{
  return "1.2.3";
}
