#pragma once

#include "Enumerations.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // A body made piece by piece while it is sent, so that an answer of any size costs the
    // memory of one piece (the files of a whole study, one after the other). It is read on the
    // HTTP thread after the handler has returned: it must own, or outlive, what it reads.
    class RestStream
    {
    public:
      virtual ~RestStream() {}

      // Replaces target with the next piece (possibly empty); false once the body is complete.
      // A failure throws: the HTTP layer then cuts the connection, since the status is gone.
      virtual bool Next(std::string& target) = 0;
    };

    // What a handler answered. A handler fills exactly one of the forms below (the last call
    // wins) and may add headers to any of them. Not thread-safe: one answer per request.
    //
    // Failures are normally reported by throwing MorvaneException from the handler: the router
    // turns it into the Error form (see RestRouter.h). The Error form keeps the framework's code,
    // because extensions calling the REST services receive that code rather than a status.
    class RestAnswer
    {
    public:
      enum Kind
      {
        Kind_Empty,             // nothing answered yet; the HTTP layer sends 500
        Kind_Body,              // status (200 unless SetStatus), content type, body
        Kind_File,              // like Body, the bytes come from a file streamed from disk
        Kind_Stream,            // like Body, the bytes come from a RestStream as they are sent
        Kind_Status,            // bare status, empty body
        Kind_Redirect,          // 302 with Location
        Kind_MethodNotAllowed,  // 405 with Allow
        Kind_Error              // framework error code: status of its table, JSON body
      };

      RestAnswer();
      ~RestAnswer();  // deletes a file given with deleteAfterwards that was never taken over

      RestAnswer(const RestAnswer&) = delete;
      RestAnswer& operator=(const RestAnswer&) = delete;

      void SetBody(const std::string& body, const std::string& contentType, uint16_t status = 200);

      // Styled JSON (three-space indentation), "application/json".
      void SetJson(const Json::Value& value);

      // Streams the file's bytes as the body. With deleteAfterwards, the file is removed once
      // the answer is sent or dropped: the answer owns it from now on (large archives).
      void SetFile(const std::string& path, const std::string& contentType, bool deleteAfterwards);

      // Sends the stream's pieces as the body, with chunked transfer encoding over HTTP.
      void SetStream(std::shared_ptr<RestStream> stream, const std::string& contentType,
                     uint16_t status = 200);

      // Bare status with an empty body (for instance 204, 403, 404 answered by an extension).
      void SetStatus(uint16_t status);

      // 302 to the target, given as is in Location (relative targets allowed).
      void SetRedirect(const std::string& target);

      // 405 with "Allow: <allowed>", for instance "GET" or "GET,POST".
      void SetMethodNotAllowed(const std::string& allowed);

      // What "Message" of an error body says: the error code's text (the host's answer for a
      // failing extension route), or the reason given with the error, falling back to the code's
      // text (the host's own routes, whose callers show "Message" to users).
      enum ErrorMessage
      {
        ErrorMessage_CodeText,
        ErrorMessage_Reason
      };

      // The HTTP status is ConvertErrorCodeToHttpStatus(code); the body is a JSON object with
      // "Message", "Details" (when not empty), "ErrorCode" and "HttpStatus".
      void SetError(ErrorCode code, const std::string& details,
                    ErrorMessage message = ErrorMessage_CodeText);

      // Sent with any form. Names are kept as given; a second header of the same name is added,
      // not replaced.
      void AddHeader(const std::string& name, const std::string& value);

      Kind GetKind() const { return kind_; }

      // The HTTP status this answer is sent with (500 for Kind_Empty).
      uint16_t GetHttpStatus() const;

      // Body and content type of Body and Error; empty for the other forms (use GetFilePath).
      const std::string& GetBody() const { return body_; }
      const std::string& GetContentType() const { return contentType_; }

      const std::string& GetFilePath() const { return filePath_; }
      const std::shared_ptr<RestStream>& GetStream() const { return stream_; }
      bool IsFileDeletedAfterwards() const { return deleteFile_; }

      // The file leaves the answer's ownership (the HTTP layer deletes it after streaming).
      void ReleaseFile();

      const std::string& GetRedirectTarget() const { return target_; }
      const std::string& GetAllowedMethods() const { return target_; }

      ErrorCode GetErrorCode() const { return errorCode_; }
      const std::string& GetErrorDetails() const { return details_; }

      // Extra headers in the order added (without Location, Allow and Content-Type, which the
      // HTTP layer derives from the form).
      const std::vector<std::pair<std::string, std::string>>& GetHeaders() const
      {
        return headers_;
      }

      // The bytes an extension receives from a REST service: the body, the file's contents, or
      // the whole stream (read once: the stream is then spent).
      void ReadBody(std::string& target) const;

    private:
      void DropFile();

      Kind kind_;
      uint16_t status_;
      std::string body_;
      std::string contentType_;
      std::string filePath_;
      bool deleteFile_;
      std::shared_ptr<RestStream> stream_;
      std::string target_;
      ErrorCode errorCode_;
      std::string details_;
      std::vector<std::pair<std::string, std::string>> headers_;
    };
  }
}
