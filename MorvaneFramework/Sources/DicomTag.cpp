/*
 * Converts tags to and from hexadecimal text: ParseHexadecimal settles the layout by length and
 * separator, then ParseHexadecimalWord reads each half.
 */
#include "DicomTag.h"

#include <stdio.h>
#include <string.h>

namespace Morvane
{
  namespace
  {
    // Reads exactly four characters, so the caller must have checked the length. Four digits reach
    // at most 0xffff, so the cast loses nothing.
    bool ParseHexadecimalWord(uint16_t& value, const char* text)
    {
      uint16_t result = 0;
      for (size_t i = 0; i < 4; i++)
      {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
        {
          digit = c - '0';
        }
        else if (c >= 'a' && c <= 'f')
        {
          digit = c - 'a' + 10;
        }
        else if (c >= 'A' && c <= 'F')
        {
          digit = c - 'A' + 10;
        }
        else
        {
          return false;
        }
        result = static_cast<uint16_t>(result * 16 + digit);
      }

      value = result;
      return true;
    }
  }

  std::string DicomTag::Format() const
  {
    char text[16];
    snprintf(text, sizeof(text), "%04x,%04x", group_, element_);
    return text;
  }

  bool DicomTag::ParseHexadecimal(DicomTag& tag, const char* text)
  {
    if (text == nullptr)
    {
      return false;
    }

    const size_t length = strlen(text);
    const char* element;
    if (length == 8)
    {
      element = text + 4;
    }
    else if (length == 9 && (text[4] == ',' || text[4] == '-'))
    {
      element = text + 5;
    }
    else
    {
      return false;
    }

    // Both halves go to local variables first, so a bad second half cannot leave the output tag
    // partly changed.
    uint16_t group, elementValue;
    if (!ParseHexadecimalWord(group, text) || !ParseHexadecimalWord(elementValue, element))
    {
      return false;
    }

    tag = DicomTag(group, elementValue);
    return true;
  }
}
