#include "Extensions/Services.h"

#include "Extensions/HostMemory.h"
#include "Extensions/OutgoingHttp.h"

#include "MorvaneException.h"

#include <json/value.h>
#include <json/writer.h>

// The host's HTTP client for extensions: buffered (27) and streamed both ways (34). Every HTTP
// answer, whatever its status, is a success of the service with the status filled in; a server
// that cannot be reached is an error code.
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      std::string Text(const char* text)
      {
        return text == nullptr ? "" : text;
      }

      template <typename Record>
      void ReadCommon(OutgoingRequest& request, const Record& record)
      {
        HostMemory::CheckNotNull(record.url);
        if (record.certificateFile != nullptr || record.pkcs11 != 0)
        {
          throw MorvaneException(ErrorCode_NotImplemented, "This host sends no client certificate",
                                 false);
        }
        request.method = GetOutgoingMethodName(record.method);
        request.url = record.url;
        if (record.headersCount > 0)
        {
          HostMemory::CheckNotNull(record.headersKeys);
          HostMemory::CheckNotNull(record.headersValues);
        }
        for (uint32_t i = 0; i < record.headersCount; i++)
        {
          request.headers.emplace_back(Text(record.headersKeys[i]), Text(record.headersValues[i]));
        }
        request.username = Text(record.username);
        request.password = Text(record.password);
        request.timeout = record.timeout;
      }

      // An error code the extension's callback gave, carried through the HTTP library.
      class CallbackFailure
      {
      public:
        MorvanePluginErrorCode code;
      };
    }

    namespace Services
    {
      void CallHttpClientFull(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginCallHttpClientFull*>(params);
        HostMemory::CheckNotNull(record.answerBody);
        HostMemory::CheckNotNull(record.answerHeaders);
        HostMemory::CheckNotNull(record.httpStatus);

        OutgoingRequest request;
        ReadCommon(request, record);
        if (record.bodySize > 0)
        {
          HostMemory::CheckNotNull(record.body);
          request.body.assign(static_cast<const char*>(record.body), record.bodySize);
        }

        Json::Value headers(Json::objectValue);
        std::string body;
        OutgoingAnswer answer;
        answer.addHeader = [&headers](const std::string& name, const std::string& value) {
          headers[name] = value;
        };
        answer.addChunk = [&body](const char* data, size_t size) { body.append(data, size); };
        const uint16_t status = SendRequest(request, answer);

        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        const std::string headersText = Json::writeString(builder, headers);

        HostMemory::FillBuffer(*record.answerHeaders, headersText.data(), headersText.size());
        try
        {
          HostMemory::FillBuffer(*record.answerBody, body.data(), body.size());
        }
        catch (...)
        {
          free(record.answerHeaders->data);
          record.answerHeaders->data = nullptr;
          record.answerHeaders->size = 0;
          throw;
        }
        *record.httpStatus = status;
      }


      void ChunkedHttpClient(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginChunkedHttpClient*>(params);
        HostMemory::CheckNotNull(record.httpStatus);
        HostMemory::CheckNotNull(reinterpret_cast<const void*>(record.answerAddChunk));
        HostMemory::CheckNotNull(reinterpret_cast<const void*>(record.answerAddHeader));
        HostMemory::CheckNotNull(reinterpret_cast<const void*>(record.bodyIsDone));
        HostMemory::CheckNotNull(reinterpret_cast<const void*>(record.bodyChunkData));
        HostMemory::CheckNotNull(reinterpret_cast<const void*>(record.bodyChunkSize));
        HostMemory::CheckNotNull(reinterpret_cast<const void*>(record.bodyNext));

        OutgoingRequest request;
        ReadCommon(request, record);

        // The body is pulled from the extension chunk by chunk: Next, then the chunk while the
        // producer is not done.
        auto next = [&record](std::string& chunk) {
          MorvanePluginErrorCode code = record.bodyNext(record.body);
          if (code != 0)
          {
            throw CallbackFailure{code};
          }
          if (record.bodyIsDone(record.body))
          {
            return false;
          }
          const uint32_t size = record.bodyChunkSize(record.body);
          const void* data = record.bodyChunkData(record.body);
          chunk.assign(size == 0 ? "" : static_cast<const char*>(data), size);
          return true;
        };

        OutgoingAnswer answer;
        answer.addHeader = [&record](const std::string& name, const std::string& value) {
          MorvanePluginErrorCode code =
            record.answerAddHeader(record.answer, name.c_str(), value.c_str());
          if (code != 0)
          {
            throw CallbackFailure{code};
          }
        };
        answer.addChunk = [&record](const char* data, size_t size) {
          MorvanePluginErrorCode code =
            record.answerAddChunk(record.answer, data, static_cast<uint32_t>(size));
          if (code != 0)
          {
            throw CallbackFailure{code};
          }
        };

        // A code of the extension's callbacks fails the call with that code, also when the body
        // of a GET or DELETE is drained before any request is sent.
        try
        {
          if (request.method == "POST" || request.method == "PUT")
          {
            request.nextChunk = next;
          }
          else
          {
            // A GET or DELETE has no body; the producer is still read to its end, as it expects.
            std::string ignored;
            while (next(ignored))
            {
            }
          }

          *record.httpStatus = SendRequest(request, answer);
        }
        catch (const CallbackFailure& failure)
        {
          throw MorvaneException(static_cast<ErrorCode>(failure.code));
        }
      }
    }
  }
}
