/*
 * Hashes a credential and removes the dashes from the toolbox's text, leaving one unbroken run of
 * digits to compare or use as a key.
 */
#include "AccessControl/TokenDigest.h"

#include "Toolbox.h"

#include <algorithm>

namespace Morvane
{
  namespace DevHost
  {
    std::string DigestOfToken(const std::string& token)
    {
      std::string digest;
      Toolbox::ComputeSHA1(digest, token);
      digest.erase(std::remove(digest.begin(), digest.end(), '-'), digest.end());
      return digest;
    }
  }
}
