#include "Rest/RequestTarget.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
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
      const std::string rawPath = target.substr(0, question);
      if (rawPath.empty() || rawPath[0] != '/')
      {
        throw MorvaneException(ErrorCode_BadUri,
                               "The request target must start with \"/\": " + target, false);
      }

      std::string decodedPath = PercentDecode(rawPath, false);
      CheckNoNul(decodedPath);

      RestPairs decodedArguments;
      if (question != std::string::npos)
      {
        const std::string query = target.substr(question + 1);
        size_t start = 0;
        while (start <= query.size())
        {
          size_t end = query.find('&', start);
          if (end == std::string::npos)
          {
            end = query.size();
          }
          const std::string item = query.substr(start, end - start);
          if (!item.empty())
          {
            const size_t equal = item.find('=');
            std::string key = PercentDecode(item.substr(0, equal), true);
            std::string value = equal == std::string::npos
                                  ? std::string()
                                  : PercentDecode(item.substr(equal + 1), true);
            CheckNoNul(key);
            CheckNoNul(value);
            decodedArguments.push_back(std::make_pair(key, value));
          }
          start = end + 1;
        }
      }

      path.swap(decodedPath);
      arguments.swap(decodedArguments);
    }
  }
}
