#pragma once

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The lower-case hexadecimal SHA-1 of a credential: what the stand-in keeps or compares
    // instead of the credential itself.
    std::string DigestOfToken(const std::string& token);
  }
}
