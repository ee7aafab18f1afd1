/*
 * Builds exceptions from an error code, with an HTTP status that is either derived from that code
 * or chosen by the caller. Constructors that take details store their own copy of the text and, if
 * asked, log it at once; the others store no text and log nothing. The accessors then read this
 * fixed state.
 */
#include "MorvaneException.h"

#include "Logging.h"

namespace Morvane
{
  namespace
  {
    // Kept here so that the log line points at this file, not at the throw site.
    void LogConstruction(ErrorCode errorCode, const std::string& details)
    {
      LOG(ERROR) << EnumerationToString(errorCode) << ": " << details;
    }
  }


  MorvaneException::MorvaneException(ErrorCode errorCode) :
    errorCode_(errorCode),
    httpStatus_(ConvertErrorCodeToHttpStatus(errorCode)),
    logged_(false)
  {
  }


  MorvaneException::MorvaneException(ErrorCode errorCode, HttpStatus httpStatus) :
    errorCode_(errorCode),
    httpStatus_(httpStatus),
    logged_(false)
  {
  }


  MorvaneException::MorvaneException(ErrorCode errorCode, const std::string& details, bool log) :
    errorCode_(errorCode),
    httpStatus_(ConvertErrorCodeToHttpStatus(errorCode)),
    logged_(log),
    details_(new std::string(details))
  {
    if (log)
    {
      // Runs in the body, once the members are built, because it reads the stored copy of the
      // details.
      LogConstruction(errorCode_, *details_);
    }
  }


  MorvaneException::MorvaneException(ErrorCode errorCode, HttpStatus httpStatus,
                                     const std::string& details, bool log) :
    errorCode_(errorCode),
    httpStatus_(httpStatus),
    logged_(log),
    details_(new std::string(details))
  {
    if (log)
    {
      LogConstruction(errorCode_, *details_);
    }
  }


  // The owning pointer cannot be copied, so the text is duplicated; a null pointer stays null,
  // which keeps HasDetails the same in the copy. Declaring this constructor also means there is no
  // implicit move: moving an exception copies it.
  MorvaneException::MorvaneException(const MorvaneException& other) :
    errorCode_(other.errorCode_),
    httpStatus_(other.httpStatus_),
    logged_(false),
    details_(other.details_ ? new std::string(*other.details_) : nullptr)
  {
  }


  const char* MorvaneException::What() const
  {
    return EnumerationToString(errorCode_);
  }


  const char* MorvaneException::GetDetails() const
  {
    // The returned pointer refers to text owned by this exception and must not outlive it.
    return (details_ ? details_->c_str() : "");
  }
}
