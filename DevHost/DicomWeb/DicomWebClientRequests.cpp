/*
 * Checks what a caller gives for a request, builds the request from a configured server and sends
 * it, wording the failures for a user. Paths and arguments are turned into the end of a URL first,
 * MakeDicomWebRequest adds address, credentials and timeout, and SendToDicomWebServer runs the
 * exchange. Bad input throws ErrorCode_BadRequest, while trouble with the server throws
 * ErrorCode_NetworkProtocol. An HTTP status is only returned, and the caller decides whether it is
 * a refusal.
 */
#include "DicomWeb/DicomWebClientRequests.h"
#include "Jobs/FailureText.h"

#include "MorvaneException.h"
#include "Toolbox.h"

#include <exception>
#include <functional>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      [[noreturn]] void Refuse(const std::string& why)
      {
        throw MorvaneException(ErrorCode_BadRequest, why, false);
      }

      // The allowed characters leave out "/", "?", "#" and "%", so a segment cannot add a level,
      // start a query or carry an escape. "." and ".." are made of allowed characters but would
      // change the level, so they are refused by name.
      bool IsSafeSegment(const std::string& segment)
      {
        return !segment.empty() && segment != "." && segment != ".." &&
               segment.find_first_not_of(
                 "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                 "0123456789.-_") == std::string::npos;
      }

      // The HTTP library names its failures by a word; a user reads a sentence.
      std::string DescribeExchangeFailure(const std::string& word)
      {
        static const struct
        {
          const char* word;
          const char* sentence;
        } kSentences[] = {
          {"Connection", "no connection could be made"},
          {"Read", "its answer could not be read"},
          {"Write", "the request could not be sent"},
          {"ConnectionTimeout", "no connection in time"},
          {"Canceled", "the exchange was interrupted"},
        };
        // A word that is not in the table is returned as it is, so the reason is not lost.
        for (const auto& entry : kSentences)
        {
          if (word == entry.word)
          {
            return entry.sentence;
          }
        }
        return word;
      }

      // Whole numbers are written without a fraction, and those above the signed 64-bit range take
      // the unsigned form. Null, lists, objects and fractions such as 0.5 are refused.
      std::string ArgumentText(const Json::Value& value, const std::string& key)
      {
        if (value.isString())
        {
          return value.asString();
        }
        if (value.isBool())
        {
          return value.asBool() ? "true" : "false";
        }
        if (value.isIntegral())
        {
          return value.isInt64() ? std::to_string(value.asInt64())
                                 : std::to_string(value.asUInt64());
        }
        Refuse("The argument \"" + key + "\" must be a text, a number or a boolean");
      }
    }

    // Drops one leading slash, because the result is appended to an address, then checks each
    // segment. "/studies/1.2" is cut at index 7 of "studies/1.2" into "studies" and "1.2", and
    // returned without its first slash. An empty path, a doubled slash or a slash at the end
    // yields an empty segment and is refused.
    std::string CheckRelativeUri(const std::string& uri)
    {
      std::string path = (!uri.empty() && uri[0] == '/') ? uri.substr(1) : uri;
      size_t start = 0;
      while (true)
      {
        const size_t slash = path.find('/', start);
        const std::string segment =
          path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!IsSafeSegment(segment))
        {
          Refuse(
            "The \"Uri\" must be a path below the DICOMweb server's address, made of "
            "segments of letters, digits, \".\", \"-\" and \"_\": " +
            uri);
        }
        if (slash == std::string::npos)
        {
          return path;
        }
        start = slash + 1;
      }
    }

    // Applies the rule for one segment of CheckRelativeUri, so an identifier put into a path stays
    // a single level of it. The text in "what" names the value in the message.
    void CheckUriSegment(const std::string& segment, const char* what)
    {
      if (!IsSafeSegment(segment))
      {
        Refuse(std::string("The ") + what + " must be a UID: " + segment);
      }
    }

    // Null and an empty object both give an empty text, so the result can be appended to a path in
    // any case. {"limit": 10, "offset": 20} gives "?limit=10&offset=20". Keys are encoded like
    // values, since they also come from the caller.
    std::string FormatQueryArguments(const Json::Value& arguments)
    {
      if (arguments.isNull())
      {
        return "";
      }
      if (!arguments.isObject())
      {
        Refuse("\"Arguments\" must be an object of query arguments");
      }
      std::string query;
      for (const std::string& key : arguments.getMemberNames())
      {
        std::string encodedKey, encodedValue;
        Toolbox::UriEncode(encodedKey, key);
        Toolbox::UriEncode(encodedValue, ArgumentText(arguments[key], key));
        query += (query.empty() ? "?" : "&") + encodedKey + "=" + encodedValue;
      }
      return query;
    }

    OutgoingRequest MakeDicomWebRequest(const DicomWebTarget& target, const std::string& method,
                                        const std::string& path)
    {
      OutgoingRequest request;
      request.method = method;
      // The two are joined without a separator, so the address has to end with a slash when the
      // path has none in front.
      request.url = target.address.url + path;
      request.headers = target.address.headers;
      request.username = target.address.username;
      request.password = target.address.password;
      request.timeout = target.timeoutSeconds;
      return request;
    }

    // Cuts the user information out of the address for use in messages. In "u:p@host/web/" the
    // first slash is at 8 and the "@" at 3, which leaves "host/web/"; a scheme in front is kept.
    std::string GetShownUrl(const DicomWebTarget& target)
    {
      const std::string& url = target.address.url;
      const size_t scheme = url.find("://");
      const size_t start = (scheme == std::string::npos) ? 0 : scheme + 3;
      const size_t end = url.find('/', start);
      // The last "@" before the path is the one that counts, since a password may hold another; an
      // "@" in the path itself is left alone.
      const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
      if (at == std::string::npos || at < start)
      {
        return url;
      }
      return url.substr(0, start) + url.substr(at + 1);
    }

    uint16_t SendToDicomWebServer(const DicomWebTarget& target, const OutgoingRequest& request,
                                  const OutgoingAnswer& answer)
    {
      // What the callbacks throw must not be taken for a failure of the exchange: it is kept
      // aside, the exchange is stopped by a type of its own, and it leaves as it was thrown.
      struct CallbackFailed
      {
      };
      // The wrappers below refer to this variable, to guard and to the caller's objects, so they
      // are valid only during this call.
      std::exception_ptr callbackFailure;
      auto guard = [&callbackFailure](const std::function<void()>& call) {
        try
        {
          call();
        }
        catch (...)
        {
          callbackFailure = std::current_exception();
          // This type is not a MorvaneException, so the handler below that reports an unreachable
          // server does not catch it.
          throw CallbackFailed();
        }
      };

      OutgoingRequest guardedRequest = request;
      // The wrapper is set only if the caller gave a callback; otherwise a request without a
      // streamed body would seem to have one.
      if (request.nextChunk)
      {
        guardedRequest.nextChunk = [&guard, &request](std::string& chunk) {
          bool more = false;
          guard([&]() { more = request.nextChunk(chunk); });
          return more;
        };
      }
      OutgoingAnswer guardedAnswer;
      guardedAnswer.addHeader = [&guard, &answer](const std::string& name,
                                                  const std::string& value) {
        guard([&]() { answer.addHeader(name, value); });
      };
      guardedAnswer.addChunk = [&guard, &answer](const char* data, size_t size) {
        guard([&]() { answer.addChunk(data, size); });
      };

      try
      {
        return SendRequest(guardedRequest, guardedAnswer);
      }
      catch (CallbackFailed&)
      {
        // The caller gets its own exception back with its type and error code, for instance the
        // size limit of a query.
        std::rethrow_exception(callbackFailure);
      }
      catch (MorvaneException& e)
      {
        // The library's reason names the origin, which may carry user information: it is said
        // again here with the address as it may be shown.
        std::string why = GetFailureText(e);
        // The last ": " is sought because an address may hold colons of its own. A text that ends
        // in ": Connection" becomes "no connection could be made". The error codes are looked at
        // first and take precedence over the text.
        const size_t colon = why.rfind(": ");
        if (e.GetErrorCode() == ErrorCode_Timeout)
        {
          why = "no answer in time";
        }
        else if (e.GetErrorCode() == ErrorCode_BadRequest)
        {
          why = "its address is not plain http://";
        }
        else if (colon != std::string::npos)
        {
          why = DescribeExchangeFailure(why.substr(colon + 2));
        }
        throw MorvaneException(ErrorCode_NetworkProtocol,
                               "The DICOMweb server \"" + target.name + "\" at " +
                                 GetShownUrl(target) + " cannot be reached: " + why,
                               false);
      }
    }

    // The server's own words are added only if they are short, from 1 to 511 bytes, and hold no
    // zero byte, which keeps long pages and binary data out of the message. Status 404 with the
    // body "no such study" ends in "answered HTTP 404: no such study". For 401 and 403 the body is
    // left out.
    std::string DescribeDicomWebRefusal(const DicomWebTarget& target, uint16_t status,
                                        const std::string& body)
    {
      std::string why =
        "The DICOMweb server \"" + target.name + "\" answered HTTP " + std::to_string(status);
      if (status == 401 || status == 403)
      {
        why += ": it refused the credentials";
      }
      else if (!body.empty() && body.size() < 512 && body.find('\0') == std::string::npos)
      {
        why += ": " + body;
      }
      return why;
    }

    // Uses the error code that SendToDicomWebServer gives for an unreachable server, so both kinds
    // of failure look alike to whoever handles them.
    void FailDicomWebJob(const std::string& why)
    {
      throw MorvaneException(ErrorCode_NetworkProtocol, why, false);
    }
  }
}
