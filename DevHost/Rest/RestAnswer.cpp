/*
 * Keeps the one answer of a request in whichever form was set last. The setters of a form first
 * call DropFile(), which gives up the file or stream of the former one, then set the kind, the
 * status and the fields they use. Extra headers live apart from the form and survive such a
 * change. A file marked for deletion belongs to the answer until it is released or dropped.
 */
#include "Rest/RestAnswer.h"

#include <json/writer.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "Logging.h"
#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    RestAnswer::RestAnswer() :
      kind_(Kind_Empty),
      status_(200),
      deleteFile_(false),
      errorCode_(ErrorCode_Success)
    {
    }

    RestAnswer::~RestAnswer()
    {
      DropFile();
    }

    // Deletes the file only while the answer still owns it, then forgets file and stream. Clearing
    // the fields lets a second call pass without effect, as when the destructor follows a setter.
    void RestAnswer::DropFile()
    {
      if (deleteFile_ && !filePath_.empty())
      {
        std::remove(filePath_.c_str());
      }
      filePath_.clear();
      deleteFile_ = false;
      stream_.reset();
    }

    void RestAnswer::SetBody(const std::string& body, const std::string& contentType,
                             uint16_t status)
    {
      DropFile();
      kind_ = Kind_Body;
      status_ = status;
      body_ = body;
      contentType_ = contentType;
    }

    void RestAnswer::SetJson(const Json::Value& value)
    {
      Json::StreamWriterBuilder builder;
      builder["indentation"] = "   ";
      SetBody(Json::writeString(builder, value), "application/json");
    }

    void RestAnswer::SetFile(const std::string& path, const std::string& contentType,
                             bool deleteAfterwards)
    {
      DropFile();
      kind_ = Kind_File;
      status_ = 200;
      body_.clear();
      contentType_ = contentType;
      filePath_ = path;
      deleteFile_ = deleteAfterwards;
    }

    void RestAnswer::SetStream(std::shared_ptr<RestStream> stream, const std::string& contentType,
                               uint16_t status)
    {
      DropFile();
      kind_ = Kind_Stream;
      status_ = status;
      body_.clear();
      contentType_ = contentType;
      stream_ = std::move(stream);
    }

    void RestAnswer::SetStatus(uint16_t status)
    {
      DropFile();
      kind_ = Kind_Status;
      status_ = status;
      body_.clear();
      contentType_.clear();
    }

    void RestAnswer::SetRedirect(const std::string& target)
    {
      DropFile();
      kind_ = Kind_Redirect;
      status_ = 302;
      body_.clear();
      contentType_.clear();
      // Shared with SetMethodNotAllowed(): kind_ tells whether target_ holds a location or a list
      // of methods.
      target_ = target;
    }

    void RestAnswer::SetMethodNotAllowed(const std::string& allowed)
    {
      DropFile();
      kind_ = Kind_MethodNotAllowed;
      status_ = 405;
      body_.clear();
      contentType_.clear();
      target_ = allowed;
    }

    void RestAnswer::SetError(ErrorCode code, const std::string& details, ErrorMessage message)
    {
      DropFile();
      kind_ = Kind_Error;
      status_ = static_cast<uint16_t>(ConvertErrorCodeToHttpStatus(code));
      // The other setters leave errorCode_ and details_ alone, so these count only while kind_ is
      // Kind_Error.
      errorCode_ = code;
      details_ = details;

      Json::Value error(Json::objectValue);
      error["Message"] = (message == ErrorMessage_Reason && !details.empty())
                           ? details
                           : std::string(EnumerationToString(code));
      // With ErrorMessage_CodeText this is the one place where the reason appears in the body.
      if (!details.empty())
      {
        error["Details"] = details;
      }
      error["ErrorCode"] = static_cast<int>(code);
      error["HttpStatus"] = status_;

      Json::StreamWriterBuilder builder;
      builder["indentation"] = "   ";
      body_ = Json::writeString(builder, error);
      contentType_ = "application/json";
    }

    void RestAnswer::AddHeader(const std::string& name, const std::string& value)
    {
      headers_.push_back(std::make_pair(name, value));
    }

    uint16_t RestAnswer::GetHttpStatus() const
    {
      // status_ starts at 200, which must not go out when no form was set.
      return kind_ == Kind_Empty ? 500 : status_;
    }

    void RestAnswer::ReleaseFile()
    {
      // The path stays set, so whoever takes the file over can still find it and must then delete
      // it.
      deleteFile_ = false;
    }

    void RestAnswer::ReadBody(std::string& target) const
    {
      if (kind_ == Kind_File)
      {
        std::ifstream stream(filePath_.c_str(), std::ios::binary);
        if (!stream)
        {
          LOG(WARNING) << "Cannot read the file of an answer: " << filePath_;
          throw MorvaneException(ErrorCode_InexistentFile, "Cannot read the file of the answer",
                                 false);
        }
        target.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
      }
      else if (kind_ == Kind_Stream)
      {
        target.clear();
        std::string piece;
        // An empty piece does not end the loop, false does. A null stream gives an empty body.
        while (stream_ && stream_->Next(piece))
        {
          target += piece;
        }
      }
      else
      {
        // Empty for a bare status, a redirect or a 405.
        target = body_;
      }
    }
  }
}
