/*
 * Takes a raw request target apart for the router. The target is cut at the first "?" and the
 * query into pairs before anything is decoded, so an encoded "?", "&" or "=" stays part of the
 * text it belongs to. NUL bytes are refused on both sides of the "?".
 */
#include "Rest/RequestTarget.h"

#include "HttpToolbox.h"
#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The -1 for other characters lets PercentDecode() tell a digit of value 0 from no digit.
      int HexValue(char c)
      {
        if (c >= '0' && c <= '9')
          return c - '0';
        if (c >= 'a' && c <= 'f')
          return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
          return c - 'A' + 10;
        return -1;
      }

      void CheckNoNul(const std::string& text)
      {
        if (text.find('\0') != std::string::npos)
        {
          throw MorvaneException(ErrorCode_BadUri, "The request target holds an encoded NUL byte",
                                 false);
        }
      }
    }

    std::string PercentDecode(const std::string& text, bool plusAsSpace)
    {
      std::string result;
      result.reserve(text.size());
      for (size_t i = 0; i < text.size(); i++)
      {
        const char c = text[i];
        // The index test keeps a cut "%4" at the end as it is. "%4a" gives 4 * 16 + 10 = 74, "J";
        // skipping the two digits means "%2541" becomes "%41" and is not decoded again.
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0)
        {
          result.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
          i += 2;
        }
        else if (c == '+' && plusAsSpace)
        {
          result.push_back(' ');
        }
        else
        {
          result.push_back(c);
        }
      }
      return result;
    }

    void ParseRequestTarget(std::string& path, RestPairs& arguments, const std::string& target)
    {
      const size_t question = target.find('?');
      // Without a "?", question is npos and substr() takes the whole target.
      const std::string rawPath = target.substr(0, question);
      if (rawPath.empty() || rawPath[0] != '/')
      {
        throw MorvaneException(ErrorCode_BadUri,
                               "The request target must start with \"/\": " + target, false);
      }

      // In a path "+" is an ordinary character, so it stays.
      std::string decodedPath = PercentDecode(rawPath, false);
      CheckNoNul(decodedPath);

      RestPairs decodedArguments;
      if (question != std::string::npos)
      {
        const std::string query = target.substr(question + 1);
        CheckNoNul(query);  // a raw NUL would cut the query short where it is read as C text
        HttpToolbox::GetArguments pairs;
        HttpToolbox::ParseGetArguments(pairs, query.c_str());
        for (const auto& pair : pairs)
        {
          // "a&&b" and a trailing "&" leave empty pieces, which name nothing.
          if (pair.first.empty() && pair.second.empty())
          {
            continue;
          }
          std::string key = PercentDecode(pair.first, true);
          std::string value = PercentDecode(pair.second, true);
          CheckNoNul(key);
          CheckNoNul(value);
          decodedArguments.push_back(std::make_pair(key, value));
        }
      }

      // Swapped in last, so a throw above leaves the caller's values as they were.
      path.swap(decodedPath);
      arguments.swap(decodedArguments);
    }
  }
}
