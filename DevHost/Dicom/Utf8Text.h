#pragma once

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // True when the bytes are UTF-8 as RFC 3629 defines it (no overlong forms, no surrogates,
    // nothing above U+10FFFF).
    bool IsValidUtf8(const std::string& text);

    // The text as valid UTF-8: valid sequences are kept, and every other byte is read as the
    // Latin-1 character of that value, so that nothing is lost and the result is always UTF-8.
    // What to do with the bytes of a value that carries no character set.
    std::string MakeValidUtf8(const std::string& text);
  }
}
