/*
 * Lets extensions call the REST API inside the host, without a network connection. Each service
 * reads its own record and reaches the local function Call, most of them through Get, PostPut or
 * Delete. Call builds a RestRequest, runs it through the gateway, turns the outcome into an error
 * code and copies body and headers into the caller's buffers. A result other than success leaves
 * as a MorvaneException, after the HTTP status has been written if the caller asked for it.
 */
#include "Extensions/Services.h"

#include "Extensions/HostMemory.h"
#include "Extensions/RestGateway.h"
#include "Rest/RequestTarget.h"

#include "MorvaneException.h"

#include <json/value.h>
#include <json/writer.h>

// The REST services run the request through the same dispatch as an incoming HTTP request, so
// an extension sees exactly what a browser would: same routes, same errors. An answer that is
// not a success reaches the extension as an error code (404 is ErrorCode_UnknownResource, the
// code callers treat as "no such resource").
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      struct StatusCode
      {
        uint16_t status;
        ErrorCode code;
      };

      // Answers of a bare status or a method refusal carry no code of their own.
      const StatusCode kStatusCodes[] = {{400, ErrorCode_BadRequest},
                                         {401, ErrorCode_BadCredentials},
                                         {403, ErrorCode_Forbidden},
                                         {404, ErrorCode_UnknownResource},
                                         {406, ErrorCode_NotAcceptable},
                                         {409, ErrorCode_DuplicateResource},
                                         {415, ErrorCode_UnsupportedMediaType},
                                         {416, ErrorCode_BadRange},
                                         {503, ErrorCode_DatabaseUnavailable}};

      // Meant for statuses from 400 on. The table is tried first, then the range decides: 405
      // gives ErrorCode_BadRequest and 502 ErrorCode_InternalError, while 503 is found in the
      // table before the range counts.
      ErrorCode StatusToErrorCode(uint16_t status)
      {
        for (const StatusCode& entry : kStatusCodes)
        {
          if (entry.status == status)
          {
            return entry.code;
          }
        }
        return status < 500 ? ErrorCode_BadRequest : ErrorCode_InternalError;
      }

      // An error answer brings its own code. An answer left empty counts as an internal error,
      // since nothing was produced. Everything else is judged by its status, so a redirect below
      // 400 is a success, and Call then reports its target as "Location".
      ErrorCode ResultOf(const RestAnswer& answer)
      {
        switch (answer.GetKind())
        {
          case RestAnswer::Kind_Error:
            return answer.GetErrorCode();
          case RestAnswer::Kind_Empty:
            return ErrorCode_InternalError;
          default:
            return answer.GetHttpStatus() >= 400 ? StatusToErrorCode(answer.GetHttpStatus())
                                                 : ErrorCode_Success;
        }
      }

      // With a count of 0 the arrays may be null. Otherwise the arrays and each of their entries
      // must be set; one null entry refuses the whole call. Order and repeated names are kept.
      RestPairs ReadHeaders(uint32_t count, const char* const* keys, const char* const* values)
      {
        RestPairs headers;
        if (count > 0)
        {
          HostMemory::CheckNotNull(keys);
          HostMemory::CheckNotNull(values);
        }
        for (uint32_t i = 0; i < count; i++)
        {
          HostMemory::CheckNotNull(keys[i]);
          HostMemory::CheckNotNull(values[i]);
          headers.push_back(std::make_pair(std::string(keys[i]), std::string(values[i])));
        }
        return headers;
      }

      // Runs one request; fills the caller's buffers only on success.
      void Call(ServiceEnvironment& environment, RestMethod method, const char* uri,
                RestPairs headers, const void* body, uint32_t bodySize, bool extensionRoutes,
                MorvanePluginMemoryBuffer* target, MorvanePluginMemoryBuffer* answerHeaders,
                uint16_t* httpStatus)
      {
        HostMemory::CheckNotNull(uri);
        if (bodySize > 0)
        {
          HostMemory::CheckNotNull(body);
        }

        RestRequest request;
        request.method = method;
        ParseRequestTarget(request.path, request.getArguments, uri);
        // The list was passed by value, so its content can be taken over without another copy.
        request.headers.swap(headers);
        if (bodySize > 0)
        {
          request.body.assign(static_cast<const char*>(body), bodySize);
        }

        RestAnswer answer;
        environment.gateway->Call(answer, request, extensionRoutes);

        // Written before the result is judged, so an extension that gets an error code can still
        // read the status, such as 404.
        if (httpStatus != nullptr)
        {
          *httpStatus = answer.GetHttpStatus();
        }

        const ErrorCode code = ResultOf(answer);
        if (code != ErrorCode_Success)
        {
          throw MorvaneException(code);
        }

        std::string content;
        answer.ReadBody(content);

        std::string headersText;
        if (answerHeaders != nullptr)
        {
          // Made an object from the start: without any header the text is "{}" and not "null".
          Json::Value json(Json::objectValue);
          if (!answer.GetContentType().empty())
          {
            json["Content-Type"] = answer.GetContentType();
          }
          if (answer.GetKind() == RestAnswer::Kind_Redirect)
          {
            json["Location"] = answer.GetRedirectTarget();
          }
          // Comes last, so a header of the answer replaces a "Content-Type" or "Location" set
          // above when the name is spelled the same. Of repeated names the last value stays.
          for (const auto& header : answer.GetHeaders())
          {
            json[header.first] = header.second;
          }
          Json::StreamWriterBuilder builder;
          // An empty indentation puts the JSON on one line.
          builder["indentation"] = "";
          headersText = Json::writeString(builder, json);
        }

        // The body is first filled into a local buffer, so the caller's target is not touched
        // while the headers can still fail.
        MorvanePluginMemoryBuffer bodyBuffer = {nullptr, 0};
        if (target != nullptr)
        {
          HostMemory::FillBuffer(bodyBuffer, content.data(), content.size());
        }
        if (answerHeaders != nullptr)
        {
          try
          {
            HostMemory::FillBuffer(*answerHeaders, headersText.data(), headersText.size());
          }
          catch (...)
          {
            // The caller has not seen this buffer yet, so nobody else could free it. If no body
            // was asked for the pointer is null, and free ignores it.
            free(bodyBuffer.data);
            throw;
          }
        }
        // Nothing after this point can fail, so the caller gets both buffers or an exception.
        if (target != nullptr)
        {
          *target = bodyBuffer;
        }
      }

      void Get(ServiceEnvironment& environment, const void* params, bool extensionRoutes)
      {
        const MorvanePluginRestApiGet& record =
          *static_cast<const MorvanePluginRestApiGet*>(params);
        // Call would accept a null target and drop the body; for a GET that is refused here,
        // before the request runs.
        HostMemory::CheckNotNull(record.target);
        Call(environment, RestMethod_Get, record.uri, RestPairs(), nullptr, 0, extensionRoutes,
             record.target, nullptr, nullptr);
      }

      // Shared by POST and PUT, which use the same record and differ in `method` alone. With
      // bodySize 0 the body pointer may be null.
      void PostPut(ServiceEnvironment& environment, const void* params, RestMethod method,
                   bool extensionRoutes)
      {
        const MorvanePluginRestApiPostPut& record =
          *static_cast<const MorvanePluginRestApiPostPut*>(params);
        HostMemory::CheckNotNull(record.target);
        Call(environment, method, record.uri, RestPairs(), record.body, record.bodySize,
             extensionRoutes, record.target, nullptr, nullptr);
      }

      // Here `params` is the URI itself and not a record; Call refuses it when null. The body of
      // the answer is not handed back.
      void Delete(ServiceEnvironment& environment, const void* params, bool extensionRoutes)
      {
        Call(environment, RestMethod_Delete, static_cast<const char*>(params), RestPairs(), nullptr,
             0, extensionRoutes, nullptr, nullptr, nullptr);
      }

      // Translates the method codes of the plugin interface into the host's own enumeration; an
      // unknown code throws before any request is made.
      RestMethod ToRestMethod(uint32_t method)
      {
        switch (method)
        {
          case MorvanePluginHttpMethod_Get:
            return RestMethod_Get;
          case MorvanePluginHttpMethod_Post:
            return RestMethod_Post;
          case MorvanePluginHttpMethod_Put:
            return RestMethod_Put;
          case MorvanePluginHttpMethod_Delete:
            return RestMethod_Delete;
          default:
            throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
      }
    }

    namespace Services
    {
      // From here to RestApiDeleteAfterPlugins the services come in pairs that differ in the last
      // argument: false asks the host's own API alone, true tries the routes of extensions first.
      void RestApiGet(ServiceEnvironment& environment, LoadedExtension&, const void* params)
      {
        Get(environment, params, false);
      }

      void RestApiGetAfterPlugins(ServiceEnvironment& environment, LoadedExtension&,
                                  const void* params)
      {
        Get(environment, params, true);
      }

      void RestApiPost(ServiceEnvironment& environment, LoadedExtension&, const void* params)
      {
        PostPut(environment, params, RestMethod_Post, false);
      }

      void RestApiPostAfterPlugins(ServiceEnvironment& environment, LoadedExtension&,
                                   const void* params)
      {
        PostPut(environment, params, RestMethod_Post, true);
      }

      void RestApiPut(ServiceEnvironment& environment, LoadedExtension&, const void* params)
      {
        PostPut(environment, params, RestMethod_Put, false);
      }

      void RestApiPutAfterPlugins(ServiceEnvironment& environment, LoadedExtension&,
                                  const void* params)
      {
        PostPut(environment, params, RestMethod_Put, true);
      }

      void RestApiDelete(ServiceEnvironment& environment, LoadedExtension&, const void* params)
      {
        Delete(environment, params, false);
      }

      void RestApiDeleteAfterPlugins(ServiceEnvironment& environment, LoadedExtension&,
                                     const void* params)
      {
        Delete(environment, params, true);
      }

      void RestApiGetWithHeaders(ServiceEnvironment& environment, LoadedExtension&,
                                 const void* params)
      {
        const MorvanePluginRestApiGetWithHeaders& record =
          *static_cast<const MorvanePluginRestApiGetWithHeaders*>(params);
        HostMemory::CheckNotNull(record.target);
        // One record serves both cases here: any afterPlugins other than 0 includes the routes of
        // extensions.
        Call(environment, RestMethod_Get, record.uri,
             ReadHeaders(record.headersCount, record.headersKeys, record.headersValues), nullptr, 0,
             record.afterPlugins != 0, record.target, nullptr, nullptr);
      }

      // The answer's headers arrive as a compact JSON object (name -> value).
      void CallRestApi(ServiceEnvironment& environment, LoadedExtension&, const void* params)
      {
        const MorvanePluginCallRestApi& record =
          *static_cast<const MorvanePluginCallRestApi*>(params);
        // The body buffer is required. answerHeaders and httpStatus may be null, and Call then
        // leaves them out.
        HostMemory::CheckNotNull(record.answerBody);
        // The method and the headers are converted while the arguments are built, so a mistake in
        // them throws before Call starts and httpStatus stays unwritten.
        Call(environment, ToRestMethod(record.method), record.uri,
             ReadHeaders(record.headersCount, record.headersKeys, record.headersValues),
             record.body, record.bodySize, record.afterPlugins != 0, record.answerBody,
             record.answerHeaders, record.httpStatus);
      }
    }
  }
}
