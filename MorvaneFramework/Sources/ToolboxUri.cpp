/*
 * Handles URIs in two shapes: lists of path components, which are cut, compared and flattened, and
 * plain strings, which are joined, percent-encoded and decoded. Encoding writes a literal plus
 * sign as "%2B", which matters because decoding turns a bare plus into a space; text that was
 * encoded here therefore decodes to itself.
 */
#include "Toolbox.h"

namespace Morvane
{
  namespace
  {
    // The result -1 marks a character that is no digit; UrlDecode tests for it before combining
    // two digits.
    int HexadecimalValue(char c)
    {
      if (c >= '0' && c <= '9')
      {
        return c - '0';
      }
      else if (c >= 'a' && c <= 'f')
      {
        return c - 'a' + 10;
      }
      else if (c >= 'A' && c <= 'F')
      {
        return c - 'A' + 10;
      }
      else
      {
        return -1;
      }
    }

    // The slash is let through so that a whole path can be encoded without losing its separators.
    bool IsUnreservedInUri(char c)
    {
      return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '/' || c == '_' || c == '~');
    }
  }

  namespace Toolbox
  {
    // Drops the first fromLevel components: level 1 of {"a", "b", "c"} gives {"b", "c"}. The two
    // vectors must be distinct, because assign may not read from the vector it is filling.
    void TruncateUri(std::vector<std::string>& target, const std::vector<std::string>& source,
                     size_t fromLevel)
    {
      if (fromLevel >= source.size())
      {
        target.clear();
      }
      else
      {
        target.assign(source.begin() + static_cast<std::ptrdiff_t>(fromLevel), source.end());
      }
    }

    // A URI counts as a child of itself, and an empty base accepts every URI. Components are
    // compared whole, so "ab" is not below "a".
    bool IsChildUri(const std::vector<std::string>& baseUri,
                    const std::vector<std::string>& testedUri)
    {
      if (testedUri.size() < baseUri.size())
      {
        return false;
      }

      for (size_t i = 0; i < baseUri.size(); i++)
      {
        if (baseUri[i] != testedUri[i])
        {
          return false;
        }
      }

      return true;
    }

    std::string FlattenUri(const std::vector<std::string>& components, size_t fromLevel)
    {
      // With no component left the loop would give an empty string, so the root is returned
      // instead.
      if (fromLevel >= components.size())
      {
        return "/";
      }

      std::string result;
      for (size_t i = fromLevel; i < components.size(); i++)
      {
        result += "/" + components[i];
      }
      return result;
    }

    std::string JoinUri(const std::string& base, const std::string& uri)
    {
      // When one side is empty the other comes back unchanged, with no slash added. This also
      // guards the back() and front() calls below.
      if (base.empty() || uri.empty())
      {
        return base + uri;
      }

      const bool baseEnds = (base.back() == '/');
      const bool uriStarts = (uri.front() == '/');

      // The three branches leave one slash at the seam: "a/" with "/b", "a" with "b", and "a/"
      // with "b" all give "a/b".
      if (baseEnds && uriStarts)
      {
        return base + uri.substr(1);
      }
      else if (!baseEnds && !uriStarts)
      {
        return base + "/" + uri;
      }
      else
      {
        return base + uri;
      }
    }

    void UriEncode(std::string& target, const std::string& source)
    {
      static const char kDigits[] = "0123456789ABCDEF";

      // Built aside and swapped in at the end, so target may be the same string as source.
      std::string result;
      result.reserve(source.size());

      for (char c : source)
      {
        if (IsUnreservedInUri(c))
        {
          result.push_back(c);
        }
        else
        {
          // Unsigned, so that bytes above 127 still give indexes from 0 to 15: 0xC3 splits into 12
          // and 3, written "%C3".
          const unsigned char byte = static_cast<unsigned char>(c);
          result.push_back('%');
          result.push_back(kDigits[byte >> 4]);
          result.push_back(kDigits[byte & 0x0f]);
        }
      }

      target.swap(result);
    }

    void UrlDecode(std::string& text)
    {
      std::string result;
      result.reserve(text.size());

      for (size_t i = 0; i < text.size(); i++)
      {
        if (text[i] == '+')
        {
          result.push_back(' ');
        }
        else if (text[i] == '%' && i + 2 < text.size() && HexadecimalValue(text[i + 1]) >= 0 &&
                 HexadecimalValue(text[i + 2]) >= 0)
        {
          // For "%2B" this computes 2 * 16 + 11 = 43, the plus sign.
          result.push_back(
            static_cast<char>(HexadecimalValue(text[i + 1]) * 16 + HexadecimalValue(text[i + 2])));
          i += 2;
        }
        else
        {
          // A percent sign not followed by two hexadecimal digits, as in "50%", also ends up here
          // and is kept literally.
          result.push_back(text[i]);
        }
      }

      text.swap(result);
    }
  }
}
