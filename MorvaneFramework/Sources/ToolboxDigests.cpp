/*
 * Computes MD5 and SHA-1 digests as text and recognizes the text form of a SHA-1. The string
 * overloads forward to the pointer and size ones, and FormatMd5 is shared by the plain and the set
 * form of ComputeMD5. IsSHA1 looks at the layout alone and computes no digest.
 */
#include "Toolbox.h"

#include <boost/uuid/detail/md5.hpp>
#include <boost/uuid/detail/sha1.hpp>

#include <stdio.h>

namespace Morvane
{
  namespace
  {
    bool IsTrimmedByte(char c)
    {
      return (c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
              c == '\f');
    }

    // Finishes the hash, so it is called once, after the last process_bytes. "%08x" keeps leading
    // zeros, which makes the text exactly 32 digits; the buffer has one more byte for the
    // terminator.
    void FormatMd5(std::string& result, boost::uuids::detail::md5& md5)
    {
      // This version of the library hands the digest out as four words whose most significant
      // byte comes first in the standard's byte order.
      boost::uuids::detail::md5::digest_type digest;
      md5.get_digest(digest);

      char hex[33];
      snprintf(hex, sizeof(hex), "%08x%08x%08x%08x", digest[0], digest[1], digest[2], digest[3]);
      result.assign(hex, 32);
    }

    bool IsLetterOrDigit(char c)
    {
      return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    }
  }

  namespace Toolbox
  {
    void ComputeMD5(std::string& result, const void* data, size_t size)
    {
      boost::uuids::detail::md5 md5;
      // With size 0 the pointer is not used, so data may be null, and the result is the digest of
      // empty input.
      if (size > 0)
      {
        md5.process_bytes(data, size);
      }

      FormatMd5(result, md5);
    }

    void ComputeMD5(std::string& result, const std::string& data)
    {
      ComputeMD5(result, data.data(), data.size());
    }

    void ComputeMD5(std::string& result, const std::set<std::string>& data)
    {
      boost::uuids::detail::md5 md5;
      // The items are hashed without separators, so {"a", "bc"} and {"ab", "c"} give the same
      // digest. Set order makes the order of insertion irrelevant.
      for (const std::string& item : data)
      {
        md5.process_bytes(item.data(), item.size());
      }

      FormatMd5(result, md5);
    }

    void ComputeSHA1(std::string& result, const void* data, size_t size)
    {
      boost::uuids::detail::sha1 sha1;
      if (size > 0)
      {
        sha1.process_bytes(data, size);
      }

      boost::uuids::detail::sha1::digest_type digest;
      sha1.get_digest(digest);

      // Five groups of 8 digits and 4 dashes make 44 characters, plus the terminator.
      char text[45];
      snprintf(text, sizeof(text), "%08x-%08x-%08x-%08x-%08x", digest[0], digest[1], digest[2],
               digest[3], digest[4]);
      result.assign(text, 44);
    }

    void ComputeSHA1(std::string& result, const std::string& data)
    {
      ComputeSHA1(result, data.data(), data.size());
    }

    bool IsSHA1(const void* data, size_t size)
    {
      const char* text = reinterpret_cast<const char*>(data);

      size_t first = 0;
      while (first < size && IsTrimmedByte(text[first]))
      {
        first++;
      }

      size_t last = size;
      // Stopping at first keeps last - first from wrapping around when every byte is trimmed.
      while (last > first && IsTrimmedByte(text[last - 1]))
      {
        last--;
      }

      if (last - first != 44)
      {
        return false;
      }

      for (size_t i = 0; i < 44; i++)
      {
        const char c = text[first + i];
        // Each group and its dash take 9 characters, which puts the dashes at 8, 17, 26 and 35.
        // Elsewhere any ASCII letter or digit passes, not just hexadecimal ones.
        if (i == 8 || i == 17 || i == 26 || i == 35)
        {
          if (c != '-')
          {
            return false;
          }
        }
        else if (!IsLetterOrDigit(c))
        {
          return false;
        }
      }

      return true;
    }

    bool IsSHA1(const std::string& text)
    {
      return IsSHA1(text.data(), text.size());
    }
  }
}
