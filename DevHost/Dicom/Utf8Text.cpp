/*
 * Checks and repairs UTF-8 text. Both public functions walk the bytes with one helper, which
 * measures the valid sequence at a position, and step over that length; a length of 0 makes the
 * check fail and makes the repair re-encode a single byte.
 */
#include "Dicom/Utf8Text.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The length of the valid UTF-8 sequence at `position`, or 0 when there is none.
      size_t SequenceLength(const std::string& text, size_t position)
      {
        const unsigned char first = static_cast<unsigned char>(text[position]);
        if (first < 0x80)
        {
          return 1;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII
        // characters.
        if (first >= 0xC2 && first <= 0xDF)
        {
          length = 2;
        }
        else if (first >= 0xE0 && first <= 0xEF)
        {
          length = 3;
          low = (first == 0xE0) ? 0xA0 : 0x80;   // no overlong form
          high = (first == 0xED) ? 0x9F : 0xBF;  // no surrogate
        }
        else if (first >= 0xF0 && first <= 0xF4)
        {
          length = 4;
          low = (first == 0xF0) ? 0x90 : 0x80;
          high = (first == 0xF4) ? 0x8F : 0xBF;  // nothing above U+10FFFF
        }
        else
        {
          return 0;
        }
        // A sequence cut off by the end of the text is refused before its later bytes are read.
        if (position + length > text.size())
        {
          return 0;
        }
        for (size_t i = 1; i < length; i++)
        {
          const unsigned char c = static_cast<unsigned char>(text[position + i]);
          // Only the second byte has narrowed bounds; later ones may be anything from 0x80 to
          // 0xBF.
          if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
          {
            return 0;
          }
        }
        return length;
      }
    }

    bool IsValidUtf8(const std::string& text)
    {
      for (size_t i = 0; i < text.size();)
      {
        const size_t length = SequenceLength(text, i);
        if (length == 0)
        {
          return false;
        }
        i += length;
      }
      return true;
    }

    std::string MakeValidUtf8(const std::string& text)
    {
      std::string result;
      result.reserve(text.size());
      for (size_t i = 0; i < text.size();)
      {
        const size_t length = SequenceLength(text, i);
        if (length == 0)
        {
          const unsigned char byte = static_cast<unsigned char>(text[i]);
          // A byte from 0x80 to 0xFF becomes two: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 =
          // 0xA9.
          result.push_back(static_cast<char>(0xC0 | (byte >> 6)));
          result.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
          // Just one byte is used up, so a valid sequence right after a stray byte is still found.
          i++;
        }
        else
        {
          result.append(text, i, length);
          i += length;
        }
      }
      return result;
    }
  }
}
