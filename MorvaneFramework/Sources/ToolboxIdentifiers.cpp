/*
 * Creates and recognises random identifiers. UUIDs come from libuuid as lowercase text, and the
 * recognisers check only the length and layout of a string. The DICOM generator draws on the same
 * random source, but passes its 16 bytes through the hexadecimal converter to obtain one large
 * decimal number.
 */
#include "Toolbox.h"

#include "MorvaneException.h"

#include <boost/multiprecision/cpp_int.hpp>
#include <uuid/uuid.h>

#include <ctype.h>
#include <stdio.h>

namespace Morvane
{
  namespace
  {
    bool IsLetterOrDigit(char c)
    {
      return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    }

    bool IsHexadecimalDigit(char c)
    {
      return ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    }
  }

  namespace Toolbox
  {
    std::string GenerateUuid()
    {
      uuid_t uuid;
      uuid_generate_random(uuid);

      char text[37];
      uuid_unparse_lower(uuid, text);
      return std::string(text, 36);
    }

    bool IsUuid(const std::string& text)
    {
      if (text.size() != 36)
      {
        return false;
      }

      for (size_t i = 0; i < text.size(); i++)
      {
        if (i == 8 || i == 13 || i == 18 || i == 23)
        {
          if (text[i] != '-')
          {
            return false;
          }
        }
        else if (!IsLetterOrDigit(text[i]))
        {
          return false;
        }
      }

      return true;
    }

    bool StartsWithUuid(const std::string& text)
    {
      if (text.size() < 36 || !IsUuid(text.substr(0, 36)))
      {
        return false;
      }

      // Whatever follows the UUID must be set apart by whitespace. The cast keeps isspace defined
      // for bytes above 127.
      return (text.size() == 36 || isspace(static_cast<unsigned char>(text[36])));
    }

    std::string LargeHexadecimalToDecimal(const std::string& hex)
    {
      for (char c : hex)
      {
        if (!IsHexadecimalDigit(c))
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange, "Not an hexadecimal number");
        }
      }

      // An empty string passes the digit loop above, so it is given the value zero here.
      if (hex.empty())
      {
        return "0";
      }

      const boost::multiprecision::cpp_int value("0x" + hex);
      return value.str();
    }

    // The decimal form of 128 bits has at most 39 digits, so with "2.25." the result stays within
    // 44 characters, below the DICOM limit of 64.
    std::string GenerateDicomPrivateUniqueIdentifier()
    {
      uuid_t uuid;
      uuid_generate_random(uuid);

      char hex[33];
      for (size_t i = 0; i < 16; i++)
      {
        // Each call writes two digits and a zero that the next call overwrites; the last zero
        // lands in hex[32].
        snprintf(hex + 2 * i, 3, "%02x", uuid[i]);
      }

      return "2.25." + LargeHexadecimalToDecimal(std::string(hex, 32));
    }
  }
}
