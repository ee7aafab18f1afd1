/*
 * Decodes single UTF-8 characters and strips ISO 2022 escape sequences, working on raw bytes.
 * Utf8ToUnicodeCharacter handles one character per call, so a caller walks through a text by
 * adding the returned length to the position. RemoveIso2022EscapeSequences asks
 * Iso2022EscapeLength, at each position it reaches, whether to skip a sequence or copy one byte.
 */
#include "Toolbox.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace
  {
    const char kEscape = 0x1b;

    // Continuation bytes have the bits 10xxxxxx, that is 0x80 to 0xbf.
    bool IsContinuationByte(unsigned char c)
    {
      return (c & 0xc0) == 0x80;
    }

    // Length of the escape sequence that starts at `position`, 0 when there is none there.
    size_t Iso2022EscapeLength(const std::string& text, size_t position)
    {
      if (text[position] != kEscape)
      {
        return 0;
      }

      // For the bytes 0x1b 0x28 0x42, i passes 0x28 and stops on 0x42, and the result is 3. A
      // sequence cut off by the end of the text counts as none, so its ESC is kept as text.
      size_t i = position + 1;
      while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2f)
      {
        i++;  // intermediate bytes
      }

      if (i < text.size() && text[i] >= 0x30 && text[i] <= 0x7e)
      {
        return i + 1 - position;  // final byte
      }
      else
      {
        return 0;
      }
    }
  }

  namespace Toolbox
  {
    void Utf8ToUnicodeCharacter(uint32_t& unicode, size_t& utf8Length, const std::string& utf8,
                                size_t position)
    {
      if (position >= utf8.size())
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }

      const unsigned char first = static_cast<unsigned char>(utf8[position]);

      size_t length;
      uint32_t value;
      uint32_t smallest;  // below it, the sequence is an overlong form of a shorter one
      if (first < 0x80)
      {
        length = 1;
        value = first;
        smallest = 0;
      }
      else if ((first & 0xe0) == 0xc0)
      {
        length = 2;
        value = first & 0x1f;
        smallest = 0x80;
      }
      else if ((first & 0xf0) == 0xe0)
      {
        length = 3;
        value = first & 0x0f;
        smallest = 0x800;
      }
      else if ((first & 0xf8) == 0xf0)
      {
        length = 4;
        value = first & 0x07;
        smallest = 0x10000;
      }
      else
      {
        throw MorvaneException(ErrorCode_BadFileFormat, "Invalid UTF-8 string");
      }

      if (position + length > utf8.size())
      {
        throw MorvaneException(ErrorCode_BadFileFormat, "Invalid UTF-8 string");
      }

      // Each byte adds six bits: for 0xe2 0x82 0xac, value starts at 2, becomes 0x82, then 0x20ac.
      for (size_t i = 1; i < length; i++)
      {
        const unsigned char next = static_cast<unsigned char>(utf8[position + i]);
        if (!IsContinuationByte(next))
        {
          throw MorvaneException(ErrorCode_BadFileFormat, "Invalid UTF-8 string");
        }
        value = (value << 6) | (next & 0x3f);
      }

      // Refuses overlong forms (0xc0 0xaf would give 0x2f), values past the Unicode range and
      // UTF-16 surrogates. The outputs are set after this, so an exception leaves them untouched.
      if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
      {
        throw MorvaneException(ErrorCode_BadFileFormat, "Invalid UTF-8 string");
      }

      unicode = value;
      utf8Length = length;
    }

    void RemoveIso2022EscapeSequences(std::string& target, const std::string& source)
    {
      std::string result;
      result.reserve(source.size());

      for (size_t i = 0; i < source.size();)
      {
        const size_t escape = Iso2022EscapeLength(source, i);
        if (escape > 0)
        {
          i += escape;
        }
        else
        {
          result.push_back(source[i]);
          i++;
        }
      }

      // Building a separate string lets target and source be the same object.
      target.swap(result);
    }
  }
}
