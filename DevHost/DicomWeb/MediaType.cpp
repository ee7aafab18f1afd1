/*
 * Breaks the text of Content-Type and Accept headers into lower-case types with their parameter
 * maps. An Accept header is cut at its commas, and each entry then goes through the same parser as
 * a single media type, which cuts at semicolons and splits each parameter at its first equal sign.
 * The comma and semicolon cuts share one splitter that respects double quotes.
 */
#include "DicomWeb/MediaType.h"

#include "Toolbox.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Splits at the separator, except inside double quotes.
      std::vector<std::string> SplitOutsideQuotes(const std::string& text, char separator)
      {
        // Starts with one empty part, so the result is never empty and parts[0] exists even for an
        // empty text.
        std::vector<std::string> parts(1);
        bool quoted = false;
        for (char c : text)
        {
          if (c == '"')
          {
            quoted = !quoted;
          }
          if (c == separator && !quoted)
          {
            parts.emplace_back();
          }
          else
          {
            parts.back() += c;
          }
        }
        return parts;
      }

      std::string Trim(const std::string& text)
      {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos)
        {
          return "";
        }
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
      }
    }

    std::string MediaType::Get(const std::string& name) const
    {
      auto found = parameters.find(name);
      return found == parameters.end() ? "" : found->second;
    }

    bool ParseMediaType(MediaType& target, const std::string& text)
    {
      target = MediaType();
      const std::vector<std::string> parts = SplitOutsideQuotes(text, ';');
      Toolbox::ToLowerCase(target.type, Trim(parts[0]));
      const size_t slash = target.type.find('/');
      if (slash == std::string::npos || slash == 0 || slash + 1 == target.type.size())
      {
        return false;
      }
      for (size_t i = 1; i < parts.size(); i++)
      {
        const size_t equal = parts[i].find('=');
        if (equal == std::string::npos)
        {
          continue;
        }
        std::string name;
        Toolbox::ToLowerCase(name, Trim(parts[i].substr(0, equal)));
        std::string value = Trim(parts[i].substr(equal + 1));
        // The length check keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        {
          value = value.substr(1, value.size() - 2);
        }
        // A repeated parameter keeps its last value.
        target.parameters[name] = value;
      }
      return true;
    }

    void ParseAcceptHeader(std::vector<MediaType>& target, const std::string& header)
    {
      target.clear();
      for (const std::string& entry : SplitOutsideQuotes(header, ','))
      {
        MediaType type;
        if (ParseMediaType(type, entry))
        {
          target.push_back(type);
        }
      }
    }
  }
}
