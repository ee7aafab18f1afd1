#pragma once

#include <string>

namespace Morvane
{
  namespace Logging
  {
    // Replaces the secrets a log line may carry by "***", so that no level of the log ever
    // holds a credential in the clear:
    //  - the values of the query parameters (or form fields) "token", "auth-token",
    //    "authorization" and "password", names compared without case;
    //  - the password of a URL's user information ("http://user:secret@host/").
    // Everything else is left byte for byte. Safe to call from any thread.
    void RedactSecrets(std::string& line);
  }
}
