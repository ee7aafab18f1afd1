#include "LogRedaction.h"

#include <cctype>
#include <cstring>

namespace Morvane
{
  namespace Logging
  {
    namespace
    {
      const char* const kSecretParameters[] = {"token", "auth-token", "authorization", "password"};

      const char kMask[] = "***";

      bool IsParameterStart(const std::string& line, size_t position)
      {
        if (position == 0)
        {
          return true;
        }
        const char before = line[position - 1];
        return before == '?' || before == '&' || before == ';' || before == ' ' || before == '"' ||
               before == '\'' || before == '\t' || before == '(' || before == '[' || before == '<';
      }

      // A value runs to the next separator of a query, an address or a quoted text.
      bool EndsValue(char c)
      {
        return c == '&' || c == ';' || c == '#' || c == ' ' || c == '\t' || c == '"' || c == '\'' ||
               c == '>' || c == ')' || c == ']' || c == '\r' || c == '\n';
      }

      bool MatchesNoCase(const std::string& line, size_t position, const char* word)
      {
        const size_t length = std::strlen(word);
        if (position + length > line.size())
        {
          return false;
        }
        for (size_t i = 0; i < length; i++)
        {
          if (std::tolower(static_cast<unsigned char>(line[position + i])) != word[i])
          {
            return false;
          }
        }
        return true;
      }

      // Returns the position after the mask, or after the '=' when nothing was replaced.
      size_t MaskValue(std::string& line, size_t valueStart)
      {
        size_t end = valueStart;
        while (end < line.size() && !EndsValue(line[end]))
        {
          end++;
        }
        if (end == valueStart)
        {
          return valueStart;
        }
        line.replace(valueStart, end - valueStart, kMask);
        return valueStart + sizeof(kMask) - 1;
      }

      void RedactParameters(std::string& line)
      {
        size_t equal = line.find('=');
        while (equal != std::string::npos)
        {
          size_t next = equal + 1;
          for (const char* name : kSecretParameters)
          {
            const size_t length = std::strlen(name);
            if (equal >= length && IsParameterStart(line, equal - length) &&
                MatchesNoCase(line, equal - length, name))
            {
              next = MaskValue(line, equal + 1);
              break;
            }
          }
          equal = line.find('=', next);
        }
      }

      void RedactUserPasswords(std::string& line)
      {
        size_t scheme = line.find("://");
        while (scheme != std::string::npos)
        {
          const size_t authority = scheme + 3;
          size_t end = authority;
          while (end < line.size() && line[end] != '/' && line[end] != '?' && line[end] != '#' &&
                 !EndsValue(line[end]))
          {
            end++;
          }
          const size_t at = line.rfind('@', end == 0 ? 0 : end - 1);
          size_t next = end;
          if (at != std::string::npos && at >= authority && at < end)
          {
            const size_t colon = line.find(':', authority);
            if (colon != std::string::npos && colon < at && colon + 1 < at)
            {
              line.replace(colon + 1, at - colon - 1, kMask);
              next = colon + 1 + sizeof(kMask) - 1;
            }
          }
          scheme = line.find("://", next);
        }
      }
    }


    void RedactSecrets(std::string& line)
    {
      if (line.find('=') != std::string::npos)
      {
        RedactParameters(line);
      }
      if (line.find('@') != std::string::npos)
      {
        RedactUserPasswords(line);
      }
    }
  }
}
