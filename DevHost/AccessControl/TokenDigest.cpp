#include "AccessControl/TokenDigest.h"

#include <boost/uuid/detail/sha1.hpp>

#include <cstdio>

namespace Morvane
{
  namespace DevHost
  {
    std::string DigestOfToken(const std::string& token)
    {
      boost::uuids::detail::sha1 sha1;
      sha1.process_bytes(token.data(), token.size());
      boost::uuids::detail::sha1::digest_type digest;
      sha1.get_digest(digest);
      std::string result;
      for (unsigned int word : digest)
      {
        char text[9];
        std::snprintf(text, sizeof(text), "%08x", word);
        result += text;
      }
      return result;
    }
  }
}
