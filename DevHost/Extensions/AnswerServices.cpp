/*
 * Lets extensions fill in the answer to a REST request: body, redirect, status, headers and error
 * details. Each service receives an untyped parameter block, casts it to its own record, checks
 * the pointers and values in it, and then passes them to the host's answer object. The casts are
 * unchecked, so the caller must pair each service with the matching record. Refused values are
 * reported by exception before the answer is changed.
 */
#include "Extensions/Services.h"

#include "Extensions/HostMemory.h"
#include "Extensions/LoadedExtension.h"
#include "Extensions/RestOutput.h"

#include "Logging.h"
#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Both the handle and the answer behind it are checked, in this order, since the second
      // check already reads through the handle.
      Morvane::DevHost::RestAnswer& GetAnswer(MorvanePluginRestOutput* output)
      {
        HostMemory::CheckNotNull(output);
        HostMemory::CheckNotNull(output->answer);
        return *output->answer;
      }

      // A line break would let an extension's text forge further headers or a body.
      void CheckHeaderText(const std::string& text)
      {
        if (text.find_first_of("\r\n") != std::string::npos)
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
      }
    }

    namespace Services
    {
      void AnswerBuffer(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const MorvanePluginAnswerBuffer& record =
          *static_cast<const MorvanePluginAnswerBuffer*>(params);
        RestAnswer& answer = GetAnswer(record.output);
        // A null pointer is accepted for an empty body, so the check applies only when there are
        // bytes to read.
        if (record.answerSize > 0)
        {
          HostMemory::CheckNotNull(record.answer);
        }
        // Built from pointer and size, so a binary body may contain zero bytes.
        const std::string body =
          record.answerSize > 0
            ? std::string(static_cast<const char*>(record.answer), record.answerSize)
            : std::string();
        // An extension that names no type gets the generic binary one.
        answer.SetBody(body,
                       record.mimeType != nullptr ? record.mimeType : "application/octet-stream");
      }

      void Redirect(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const MorvanePluginOutputPlusArgument& record =
          *static_cast<const MorvanePluginOutputPlusArgument*>(params);
        RestAnswer& answer = GetAnswer(record.output);
        // Must precede the text check, which builds a std::string from the pointer; doing that
        // from null is undefined.
        HostMemory::CheckNotNull(record.argument);
        CheckHeaderText(record.argument);
        answer.SetRedirect(record.argument);
      }

      void SendHttpStatusCode(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const MorvanePluginSendHttpStatusCode& record =
          *static_cast<const MorvanePluginSendHttpStatusCode*>(params);
        RestAnswer& answer = GetAnswer(record.output);
        // Both ends are included: 100 and 599 pass, 99 and 600 are refused.
        if (record.status < 100 || record.status > 599)
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
        answer.SetStatus(record.status);
      }

      void SendMethodNotAllowed(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const MorvanePluginOutputPlusArgument& record =
          *static_cast<const MorvanePluginOutputPlusArgument*>(params);
        RestAnswer& answer = GetAnswer(record.output);
        HostMemory::CheckNotNull(record.argument);
        // The argument ends up in a header here as well, so it gets the same check as a redirect
        // target.
        CheckHeaderText(record.argument);
        answer.SetMethodNotAllowed(record.argument);
      }

      void SetHttpHeader(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const MorvanePluginSetHttpHeader& record =
          *static_cast<const MorvanePluginSetHttpHeader*>(params);
        RestAnswer& answer = GetAnswer(record.output);
        HostMemory::CheckNotNull(record.key);
        HostMemory::CheckNotNull(record.value);

        const std::string key(record.key);
        const std::string value(record.value);
        CheckHeaderText(key);
        CheckHeaderText(value);
        // A colon separates name and value on the wire, so a key such as "X-A:b" would be read as
        // the header X-A. The value may contain colons.
        if (key.empty() || key.find(':') != std::string::npos)
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange);
        }
        answer.AddHeader(key, value);
      }

      void SetHttpErrorDetails(ServiceEnvironment&, LoadedExtension& caller, const void* params)
      {
        const MorvanePluginSetHttpErrorDetails& record =
          *static_cast<const MorvanePluginSetHttpErrorDetails*>(params);
        // Needs only the handle, not the answer behind it, because the details are kept on the
        // handle itself; hence no GetAnswer.
        HostMemory::CheckNotNull(record.output);
        HostMemory::CheckNotNull(record.details);
        record.output->errorDetails = record.details;
        // The flag decides only about the log line; the details are stored in both cases.
        if (record.log != 0)
        {
          LOG(ERROR) << "Error in the extension \"" << caller.GetName() << "\": " << record.details;
        }
      }
    }
  }
}
