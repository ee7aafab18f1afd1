// The fake host's service entry: decodes each record into a ServiceCall and answers from the
// script. Records are read only as far as the Sdk header defines them.

#include "FakeHost.h"

#include <cinttypes>
#include <cstdio>

namespace FakeHostTesting
{
  namespace
  {
    // The copy lets a recorded call outlive the caller's record. Null stays distinct from "" so
    // tests can check which of the two was passed.
    std::optional<std::string> CopyText(const char* text)
    {
      if (text == nullptr)
      {
        return std::nullopt;
      }
      return std::string(text);
    }

    // The size is taken as given, so bytes after an embedded zero are kept. A null pointer gives
    // nullopt whatever the size says, while a non-null pointer with size 0 gives an empty string.
    std::optional<std::string> CopyBytes(const void* data, uint32_t size)
    {
      if (data == nullptr)
      {
        return std::nullopt;
      }
      return std::string(static_cast<const char*>(data), size);
    }

    void CopyHeaders(ServiceCall& call, uint32_t count, const char* const* names,
                     const char* const* values)
    {
      call.headerNamesNull = (names == nullptr);
      call.headerValuesNull = (values == nullptr);
      // Pairs are copied only when both arrays are present. With a count of 2, valid names and
      // null values, headerValuesNull is set and the header list stays empty; the count itself is
      // kept by the caller in numbers.
      if (names != nullptr && values != nullptr)
      {
        for (uint32_t i = 0; i < count; i++)
        {
          call.headers.emplace_back(names[i] == nullptr ? "" : names[i],
                                    values[i] == nullptr ? "" : values[i]);
        }
      }
    }

    bool IsEmpty(const MorvanePluginMemoryBuffer* target)
    {
      // No target at all counts as empty, so targetWasEmpty turns false only when a real buffer
      // arrives with leftover data or a non-zero size. Null data with size 8, for instance, is not
      // empty.
      return target == nullptr || (target->data == nullptr && target->size == 0);
    }

    // FNV-1a: a stand-in digest that changes whenever the bytes change.
    std::string DefaultDigest(const void* data, uint32_t size)
    {
      uint64_t hash = 1469598103934665603ull;
      const unsigned char* bytes = static_cast<const unsigned char*>(data);
      for (uint32_t i = 0; i < size; i++)
      {
        // Unsigned arithmetic wraps modulo 2^64, which is intended here. With size 0 the loop is
        // skipped, data is not read, and the digest is the starting value, 14650fb0739d0383.
        hash = (hash ^ bytes[i]) * 1099511628211ull;
      }
      // Sixteen hex digits plus the terminating zero. The %016 format pads with leading zeros, so
      // the digest has the same length for every input.
      char text[17];
      snprintf(text, sizeof(text), "%016" PRIx64, hash);
      return text;
    }

    struct RestService
    {
      int32_t service;
      MorvanePluginHttpMethod method;
      bool afterPlugins;
    };

    // clang-format off
    const RestService kRestServices[] = {
      {MorvanePluginService_RestApiGet,               MorvanePluginHttpMethod_Get,    false},
      {MorvanePluginService_RestApiGetAfterPlugins,   MorvanePluginHttpMethod_Get,    true},
      {MorvanePluginService_RestApiPost,              MorvanePluginHttpMethod_Post,   false},
      {MorvanePluginService_RestApiPostAfterPlugins,  MorvanePluginHttpMethod_Post,   true},
      {MorvanePluginService_RestApiPut,               MorvanePluginHttpMethod_Put,    false},
      {MorvanePluginService_RestApiPutAfterPlugins,   MorvanePluginHttpMethod_Put,    true},
      {MorvanePluginService_RestApiDelete,            MorvanePluginHttpMethod_Delete, false},
      {MorvanePluginService_RestApiDeleteAfterPlugins, MorvanePluginHttpMethod_Delete, true},
    };
    // clang-format on

    const RestService* LookupRestService(int32_t service)
    {
      // Null means the service is not one of the plain REST calls. The two REST services that
      // carry request headers are not in the table, because their records have a different layout;
      // Serve handles them in its switch.
      for (const RestService& entry : kRestServices)
      {
        if (entry.service == service)
        {
          return &entry;
        }
      }
      return nullptr;
    }
  }


  MorvanePluginErrorCode FakeHost::Dispatch(int32_t service, const void* params)
  {
    // Held through decoding, answering and recording, because the script maps, the call list and
    // the memory accounting are shared by all threads calling services. Only a test's own handler
    // runs without it.
    std::unique_lock<std::mutex> lock(mutex_);

    auto handler = handlers_.find(service);
    // A scripted failure takes precedence, so a handler runs only while its service has no entry
    // in failures_. This path skips Serve and CaptureAnswer, so a handled service of the 2000
    // family leaves no trace in the RouteAnswer.
    if (handler != handlers_.end() && failures_.count(service) == 0)
    {
      // Copied while the lock is held, so the function stays valid even if the test replaces the
      // handler during the call.
      ServiceHandler function = handler->second;
      ServiceCall call;
      call.service = service;
      // Recorded before the handler runs, so services called from inside it appear after this call
      // in the list.
      calls_.push_back(std::move(call));
      // The mutex is not recursive: a handler that calls back into the extension, which then calls
      // a service, would deadlock if it were still held.
      lock.unlock();
      return function(params);
    }

    ServiceCall call;
    call.service = service;

    MorvanePluginErrorCode result;
    auto failure = failures_.find(service);
    if (failure != failures_.end())
    {
      // A refused call is still recorded, decoded but not served.
      Serve(call, -service, params);
      // The scripted code replaces whatever Serve returned, even the 35 for a null record.
      // CaptureAnswer is skipped too, so a refused answer does not reach the RouteAnswer.
      result = failure->second;
    }
    else
    {
      result = Serve(call, service, params);
      CaptureAnswer(service, params);
    }

    // Still under the lock, so calls served here are listed in the order in which their threads
    // obtained it.
    calls_.push_back(std::move(call));
    return result;
  }


  // A negative service number decodes the record of -service without answering anything.
  MorvanePluginErrorCode FakeHost::Serve(ServiceCall& call, int32_t service, const void* params)
  {
    // Every case below has to fill in call first and check this flag before it allocates, stores a
    // callback or writes through a pointer of the record. A new case that ignores it would make
    // FailService have side effects.
    const bool decodeOnly = (service < 0);
    if (decodeOnly)
    {
      service = -service;
    }

    if (params == nullptr)
    {
      // Nothing can be decoded, so the call is recorded with its service number alone.
      return 35;  // null pointer
    }

    if (const RestService* rest = LookupRestService(service))
    {
      if (rest->method == MorvanePluginHttpMethod_Delete)
      {
        // Deletion has no record around its argument: params is the URI itself. It has no answer
        // buffer either, so a scripted success gives code 0 and the scripted body is not handed
        // out.
        const char* uri = static_cast<const char*>(params);
        call.texts = {CopyText(uri)};
        return decodeOnly ? 0 : ServeRest(rest->method, uri, nullptr, nullptr, nullptr);
      }
      else if (rest->method == MorvanePluginHttpMethod_Get)
      {
        const auto& p = *static_cast<const MorvanePluginRestApiGet*>(params);
        call.texts = {CopyText(p.uri)};
        call.targetWasEmpty = IsEmpty(p.target);
        return decodeOnly ? 0 : ServeRest(rest->method, p.uri, p.target, nullptr, nullptr);
      }
      else
      {
        const auto& p = *static_cast<const MorvanePluginRestApiPostPut*>(params);
        call.texts = {CopyText(p.uri)};
        call.body = CopyBytes(p.body, p.bodySize);
        call.numbers = {p.bodySize};
        call.targetWasEmpty = IsEmpty(p.target);
        return decodeOnly ? 0 : ServeRest(rest->method, p.uri, p.target, nullptr, nullptr);
      }
    }

    switch (service)
    {
      case MorvanePluginService_LogInfo:
      case MorvanePluginService_LogWarning:
      case MorvanePluginService_LogError:
        // For these three services params is the message text itself, not a pointer to a record.
        call.texts = {CopyText(static_cast<const char*>(params))};
        return 0;

      case MorvanePluginService_LogMessage:
      {
        const auto& p = *static_cast<const MorvanePluginLogMessage*>(params);
        call.texts = {CopyText(p.message), CopyText(p.plugin), CopyText(p.file)};
        call.numbers = {p.line, p.category, p.level};
        return 0;
      }

      case MorvanePluginService_SetPluginProperty:
      {
        const auto& p = *static_cast<const MorvanePluginSetPluginProperty*>(params);
        call.texts = {CopyText(p.plugin), CopyText(p.value)};
        call.numbers = {static_cast<uint64_t>(p.property)};
        return 0;
      }

      case MorvanePluginService_GetConfiguration:
      {
        const auto& p = *static_cast<const MorvanePluginRetrieveDynamicString*>(params);
        call.texts = {CopyText(p.argument)};
        if (!decodeOnly)
        {
          *p.result = configuration_ ? AllocateString(*configuration_) : nullptr;
        }
        return 0;
      }

      case MorvanePluginService_ComputeSha1:
      {
        const auto& p = *static_cast<const MorvanePluginComputeHash*>(params);
        call.body = CopyBytes(p.data, p.size);
        call.numbers = {p.size};
        if (!decodeOnly)
        {
          *p.result = AllocateString(digest_ ? *digest_ : DefaultDigest(p.data, p.size));
        }
        return 0;
      }

      case MorvanePluginService_AutodetectMimeType:
      {
        const auto& p = *static_cast<const MorvanePluginRetrieveStaticString*>(params);
        call.texts = {CopyText(p.path)};
        if (!decodeOnly)
        {
          // A null path must not reach find(), which would build a std::string from it. The answer
          // points into mimeTypes_ and is not allocated: the caller must not free it, and it lasts
          // only as long as that entry is unchanged.
          auto found = (p.path == nullptr ? mimeTypes_.end() : mimeTypes_.find(p.path));
          *p.result = (found == mimeTypes_.end() ? nullptr : found->second.c_str());
        }
        return 0;
      }

      case MorvanePluginService_CreateMemoryBuffer:
      {
        const auto& p = *static_cast<const MorvanePluginCreateMemoryBuffer*>(params);
        call.numbers = {p.size};
        call.targetWasEmpty = IsEmpty(p.target);
        if (!decodeOnly)
        {
          // The block comes from the tracked allocator, so the caller owns it and has to give it
          // back through the context's Free.
          p.target->data = Allocate(p.size);
          p.target->size = p.size;
        }
        return 0;
      }

      case MorvanePluginService_ReadFile:
      case MorvanePluginService_GetDicomForInstance:
      {
        // Both records are {target, text}.
        const auto& p = *static_cast<const MorvanePluginRestApiGet*>(params);
        call.texts = {CopyText(p.uri)};
        call.targetWasEmpty = IsEmpty(p.target);
        if (decodeOnly)
        {
          return 0;
        }
        // The service number is part of the key, so the same text scripted for a file path and for
        // an instance id gives two separate answers. A null text is looked up as "".
        auto found =
          bufferAnswers_.find(std::make_pair(service, p.uri == nullptr ? "" : std::string(p.uri)));
        if (found == bufferAnswers_.end())
        {
          return (service == MorvanePluginService_ReadFile ? 13 : 17);
        }
        ScriptedAnswer answer{found->second, 0, 200};
        return FillBuffer(p.target, &answer, 17);
      }

      case MorvanePluginService_CreateDicom:
      case MorvanePluginService_WorklistGetDicomQuery:
      {
        MorvanePluginMemoryBuffer* target;
        if (service == MorvanePluginService_CreateDicom)
        {
          const auto& p = *static_cast<const MorvanePluginCreateDicom*>(params);
          call.texts = {CopyText(p.json)};
          call.numbers = {p.flags};
          call.handle = p.image;
          target = p.target;
        }
        else
        {
          const auto& p = *static_cast<const MorvanePluginWorklistQueryOperation*>(params);
          call.body = CopyBytes(p.dicom, p.size);
          // A callback pointer cannot be compared with anything useful in a test, so only its
          // presence is kept: 1 if set, 0 if null.
          call.numbers = {p.size, p.isMatch == nullptr ? 0u : 1u};
          call.handle = p.query;
          target = p.target;
        }
        call.targetWasEmpty = IsEmpty(target);
        if (decodeOnly)
        {
          return 0;
        }
        // The key is the empty text whatever the record holds, so each of these two services has a
        // single scripted answer for all its calls.
        auto found = bufferAnswers_.find(std::make_pair(service, std::string()));
        if (found == bufferAnswers_.end())
        {
          return 17;
        }
        ScriptedAnswer answer{found->second, 0, 200};
        return FillBuffer(target, &answer, 17);
      }

      case MorvanePluginService_DicomBufferToJson:
      {
        const auto& p = *static_cast<const MorvanePluginDicomToJson*>(params);
        call.texts = {CopyText(p.instanceId)};
        call.body = CopyBytes(p.buffer, p.size);
        call.numbers = {p.size, p.format, p.flags, p.maxStringLength};
        if (!decodeOnly)
        {
          *p.result = dicomJson_ ? AllocateString(*dicomJson_) : nullptr;
        }
        return 0;
      }

      case MorvanePluginService_CallHttpClient:
      {
        const auto& p = *static_cast<const MorvanePluginCallHttpClient*>(params);
        call.texts = {CopyText(p.url), CopyText(p.username), CopyText(p.password)};
        call.body = CopyBytes(p.body, p.bodySize);
        call.numbers = {static_cast<uint64_t>(p.method), p.bodySize};
        call.targetWasEmpty = IsEmpty(p.target);
        if (decodeOnly)
        {
          return 0;
        }
        // Method and URL must both match exactly: an answer scripted for GET is not found by a
        // POST to the same URL, which gets 17. Request body and credentials are recorded but play
        // no part in the choice.
        auto found =
          httpAnswers_.find(std::make_pair(p.method, p.url == nullptr ? "" : std::string(p.url)));
        return FillBuffer(p.target, found == httpAnswers_.end() ? nullptr : &found->second, 17);
      }

      case MorvanePluginService_RestApiGetWithHeaders:
      {
        const auto& p = *static_cast<const MorvanePluginRestApiGetWithHeaders*>(params);
        call.texts = {CopyText(p.uri)};
        CopyHeaders(call, p.headersCount, p.headersKeys, p.headersValues);
        call.numbers = {p.headersCount, p.afterPlugins};
        call.targetWasEmpty = IsEmpty(p.target);
        return decodeOnly
                 ? 0
                 : ServeRest(MorvanePluginHttpMethod_Get, p.uri, p.target, nullptr, nullptr);
      }

      case MorvanePluginService_CallRestApi:
      {
        // Here the method comes from the record, not from the service number. This is the one REST
        // service that passes on pointers for the HTTP status and the answer headers; the others
        // give null for both.
        const auto& p = *static_cast<const MorvanePluginCallRestApi*>(params);
        call.texts = {CopyText(p.uri)};
        CopyHeaders(call, p.headersCount, p.headersKeys, p.headersValues);
        call.body = CopyBytes(p.body, p.bodySize);
        call.numbers = {p.method, p.headersCount, p.bodySize, p.afterPlugins};
        call.targetWasEmpty = IsEmpty(p.answerBody);
        return decodeOnly ? 0
                          : ServeRest(static_cast<MorvanePluginHttpMethod>(p.method), p.uri,
                                      p.answerBody, p.httpStatus, p.answerHeaders);
      }

      case MorvanePluginService_RegisterOnChangeCallback:
      {
        const auto& p = *static_cast<const MorvanePluginOnChangeCallbackRecord*>(params);
        call.changeCallback = p.callback;
        if (!decodeOnly)
        {
          // Registering the same callback twice adds it twice, and NotifyChange then calls it
          // twice.
          changeCallbacks_.push_back(p.callback);
        }
        return 0;
      }

      case MorvanePluginService_RegisterRestCallbackNoLock:
      {
        const auto& p = *static_cast<const MorvanePluginRestCallbackRecord*>(params);
        call.texts = {CopyText(p.pathRegularExpression)};
        call.restCallback = p.callback;
        if (!decodeOnly)
        {
          // Order matters, as InvokeRoute takes the first match. A null expression is stored as
          // "", which matches only an empty URL.
          routes_.emplace_back(p.pathRegularExpression == nullptr ? "" : p.pathRegularExpression,
                               p.callback);
        }
        return 0;
      }

      case MorvanePluginService_AnswerBuffer:
      {
        // The answering services are only decoded here. Dispatch calls CaptureAnswer next, which
        // reads the same record again to fill the RouteAnswer of the request in progress.
        const auto& p = *static_cast<const MorvanePluginAnswerBuffer*>(params);
        call.output = p.output;
        call.body = CopyBytes(p.answer, p.answerSize);
        call.texts = {CopyText(p.mimeType)};
        call.numbers = {p.answerSize};
        return 0;
      }

      case MorvanePluginService_Redirect:
      case MorvanePluginService_SendMethodNotAllowed:
      {
        const auto& p = *static_cast<const MorvanePluginOutputPlusArgument*>(params);
        call.output = p.output;
        call.texts = {CopyText(p.argument)};
        return 0;
      }

      case MorvanePluginService_SendHttpStatusCode:
      {
        const auto& p = *static_cast<const MorvanePluginSendHttpStatusCode*>(params);
        call.output = p.output;
        call.numbers = {p.status};
        return 0;
      }

      case MorvanePluginService_SetHttpHeader:
      {
        const auto& p = *static_cast<const MorvanePluginSetHttpHeader*>(params);
        call.output = p.output;
        call.texts = {CopyText(p.key), CopyText(p.value)};
        return 0;
      }

      case MorvanePluginService_SetHttpErrorDetails:
      {
        const auto& p = *static_cast<const MorvanePluginSetHttpErrorDetails*>(params);
        call.output = p.output;
        call.texts = {CopyText(p.details)};
        call.numbers = {p.log};
        return 0;
      }

      default:
        // The call is still recorded, with its number only. HandleService is the way to have such
        // a service answered.
        return 26;  // the host does not know this service
    }
  }


  MorvanePluginErrorCode FakeHost::ServeRest(MorvanePluginHttpMethod method, const char* uri,
                                             MorvanePluginMemoryBuffer* target,
                                             uint16_t* httpStatus,
                                             MorvanePluginMemoryBuffer* answerHeaders)
  {
    // Method and URI form the key, and the URI is compared as plain text, so "/a" and "/a?x=1"
    // need separate answers. A null URI is looked up as "".
    auto found = restAnswers_.find(
      std::make_pair(static_cast<int32_t>(method), uri == nullptr ? "" : std::string(uri)));
    const ScriptedAnswer* answer = (found == restAnswers_.end() ? nullptr : &found->second);

    MorvanePluginErrorCode result = FillBuffer(target, answer, 17);
    // A result of 0 implies that an answer was found, which is why it can be dereferenced below.
    // On an error, the caller's status and header buffer are left untouched.
    if (result == 0)
    {
      if (httpStatus != nullptr)
      {
        *httpStatus = answer->httpStatus;
      }
      if (answerHeaders != nullptr)
      {
        // Each successful answer carries this same header object. It is a second allocated block,
        // which the caller must release in addition to the body.
        ScriptedAnswer headers{R"({"Content-Type":"application/json"})", 0, 200};
        FillBuffer(answerHeaders, &headers, 0);
      }
    }
    return result;
  }


  MorvanePluginErrorCode FakeHost::FillBuffer(MorvanePluginMemoryBuffer* target,
                                              const ScriptedAnswer* answer,
                                              MorvanePluginErrorCode missingCode)
  {
    if (answer == nullptr)
    {
      return missingCode;
    }
    // Both error exits come before the target is touched, so a failed call allocates nothing and
    // leaves the caller's buffer as it was.
    if (answer->code != 0)
    {
      return answer->code;
    }
    // Without a target the call still succeeds, as a deletion needs. Otherwise the body is copied
    // without a terminating zero, so the caller has to rely on size: "abc" gives a block of 3
    // bytes.
    if (target != nullptr)
    {
      // Overwrites whatever the record held: a caller that did not release a previous answer
      // leaks it, which ExpectNoLeaks then reports.
      target->data = Allocate(answer->body.size());
      answer->body.copy(static_cast<char*>(target->data), answer->body.size());
      target->size = static_cast<uint32_t>(answer->body.size());
    }
    return 0;
  }
}
