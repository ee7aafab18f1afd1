/*
 * Trims, tests, joins, unquotes and filters strings, and translates wildcards into regular
 * expressions. The character tests use fixed ASCII ranges, so they do not depend on the current
 * locale. One space test serves trimming and, through it, integer recognition; one byte test
 * serves both the ASCII check and the ASCII filter. The byte order query at the end stands apart
 * from the text functions.
 */
#include "Toolbox.h"

#include <boost/algorithm/string/join.hpp>

namespace Morvane
{
  namespace
  {
    bool IsSpace(char c)
    {
      return (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
    }

    // Newline is the one control character accepted; tabs and carriage returns are refused.
    bool IsAsciiByte(unsigned char c)
    {
      return (c == '\n' || (c >= 32 && c <= 126));
    }
  }

  namespace Toolbox
  {
    std::string StripSpaces(const std::string& source)
    {
      size_t first = 0;
      while (first < source.size() && IsSpace(source[first]))
      {
        first++;
      }

      size_t last = source.size();
      // Stopping at first matters for text made of spaces alone: with three spaces, first is 3,
      // last stays 3 and the result is empty.
      while (last > first && IsSpace(source[last - 1]))
      {
        last--;
      }

      return source.substr(first, last - first);
    }

    bool StartsWith(const std::string& text, const std::string& prefix)
    {
      // compare clips the range to the length of text, so a text shorter than the prefix gives
      // false without throwing.
      return text.compare(0, prefix.size(), prefix) == 0;
    }

    // Outer spaces and one leading minus are tolerated: " -12 " passes, while "+5", "-" and "" do
    // not. Magnitude is not checked, so true does not promise that the number fits a given integer
    // type.
    bool IsInteger(const std::string& text)
    {
      const std::string stripped = StripSpaces(text);
      const size_t start = (!stripped.empty() && stripped[0] == '-') ? 1 : 0;

      if (stripped.size() == start)
      {
        return false;
      }

      for (size_t i = start; i < stripped.size(); i++)
      {
        if (stripped[i] < '0' || stripped[i] > '9')
        {
          return false;
        }
      }
      return true;
    }

    void JoinStrings(std::string& target, const std::set<std::string>& source,
                     const char* separator)
    {
      target = boost::algorithm::join(source, separator);
    }

    void JoinStrings(std::string& target, const std::vector<std::string>& source,
                     const char* separator)
    {
      target = boost::algorithm::join(source, separator);
    }

    void RemoveSurroundingQuotes(std::string& text)
    {
      if (!text.empty() && text.front() == '"' && text.back() == '"')
      {
        // A lone quote is both the first and the last character, and is removed whole.
        if (text.size() == 1)
        {
          text.clear();
        }
        else
        {
          text = text.substr(1, text.size() - 2);
        }
      }
    }

    bool IsAsciiString(const void* data, size_t size)
    {
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data);
      for (size_t i = 0; i < size; i++)
      {
        if (!IsAsciiByte(bytes[i]))
        {
          return false;
        }
      }
      return true;
    }

    bool IsAsciiString(const std::string& text)
    {
      return IsAsciiString(text.data(), text.size());
    }

    // Refused bytes are dropped, not replaced. An accented letter in UTF-8 vanishes entirely,
    // since its bytes are all above 126.
    std::string ConvertToAscii(const std::string& source)
    {
      std::string result;
      result.reserve(source.size());
      for (char c : source)
      {
        if (IsAsciiByte(static_cast<unsigned char>(c)))
        {
          result.push_back(c);
        }
      }
      return result;
    }

    // Turns "a*.dc?" into "a.*\.dc." and adds no anchors, so whether the whole text must match is
    // up to the caller's matching function. Each source character is visited once, so the
    // backslashes written to the result are not escaped again.
    std::string WildcardToRegularExpression(const std::string& source)
    {
      // The backslash comes first so that the escapes added for the others stay single.
      static const char kSpecial[] = "\\^.$|()[]+/{}";

      std::string result;
      for (char c : source)
      {
        if (c == '?')
        {
          result.push_back('.');
        }
        else if (c == '*')
        {
          result += ".*";
        }
        else
        {
          for (const char* s = kSpecial; *s != '\0'; s++)
          {
            if (*s == c)
            {
              result.push_back('\\');
              break;
            }
          }
          result.push_back(c);
        }
      }
      return result;
    }

    // Settled at compile time from macros that GCC and Clang define; a compiler without them
    // yields Endianness_Unknown.
    Endianness DetectEndianness()
    {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return Endianness_Little;
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      return Endianness_Big;
#else
      return Endianness_Unknown;
#endif
    }
  }
}
