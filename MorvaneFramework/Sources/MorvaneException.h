#pragma once

#include "Enumerations.h"

#include <memory>
#include <string>

namespace Morvane
{
  // The one exception type of the system. It deliberately has no base class and nothing virtual:
  // catch it by its own type. Immutable once built. The details, when given, are owned by the
  // exception; a copy gets its own copy of them and is never marked as logged, so whoever holds
  // the copy decides again whether to log it.
  class MorvaneException
  {
  private:
    ErrorCode errorCode_;
    HttpStatus httpStatus_;
    bool logged_;
    std::unique_ptr<std::string> details_;

  public:
    explicit MorvaneException(ErrorCode errorCode);

    MorvaneException(ErrorCode errorCode, HttpStatus httpStatus);

    // With log set, writes one ERROR line "<message>: <details>" before returning.
    MorvaneException(ErrorCode errorCode, const std::string& details, bool log = true);

    MorvaneException(ErrorCode errorCode, HttpStatus httpStatus, const std::string& details,
                     bool log = true);

    MorvaneException(const MorvaneException& other);

    MorvaneException& operator=(const MorvaneException&) = delete;

    ErrorCode GetErrorCode() const { return errorCode_; }

    HttpStatus GetHttpStatus() const { return httpStatus_; }

    // The message of the code, never the details.
    const char* What() const;

    // True whenever a details constructor was used, even with an empty text.
    bool HasDetails() const { return details_ != nullptr; }

    // "" when there are no details.
    const char* GetDetails() const;

    bool HasBeenLogged() const { return logged_; }
  };
}
