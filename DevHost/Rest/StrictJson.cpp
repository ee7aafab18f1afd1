#include "Rest/StrictJson.h"

#include "MorvaneException.h"

#include <json/reader.h>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      [[noreturn]] void Refuse(const std::string& why)
      {
        throw MorvaneException(ErrorCode_BadRequest, "The body is not valid JSON: " + why, false);
      }

      // The library counts its recursion in readValue, so one more than the value levels.
      const Json::CharReaderBuilder& StrictBuilder()
      {
        static const Json::CharReaderBuilder builder = [] {
          Json::CharReaderBuilder strict;
          Json::CharReaderBuilder::strictMode(&strict.settings_);
          strict["strictRoot"] = false;  // a single string or number is one value too
          strict["allowTrailingCommas"] = false;
          strict["stackLimit"] = kMaximumJsonDepth + 1;
          return strict;
        }();
        return builder;
      }

      // The library's strict mode still skips comments; outside strings, JSON never holds "/".
      bool HasComment(const std::string& text)
      {
        bool inString = false;
        for (size_t i = 0; i < text.size(); i++)
        {
          const char c = text[i];
          if (inString)
          {
            if (c == '\\')
            {
              i++;
            }
            else if (c == '"')
            {
              inString = false;
            }
          }
          else if (c == '"')
          {
            inString = true;
          }
          else if (c == '/')
          {
            return true;
          }
        }
        return false;
      }
    }

    Json::Value ReadStrictJson(const std::string& text)
    {
      if (text.find_first_not_of(" \t\r\n") == std::string::npos)
      {
        Refuse("the body is empty");
      }
      if (HasComment(text))
      {
        Refuse("comments are not part of JSON");
      }

      const std::unique_ptr<Json::CharReader> reader(StrictBuilder().newCharReader());
      Json::Value value;
      std::string errors;
      try
      {
        if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        {
          Refuse(errors);
        }
      }
      catch (const Json::Exception&)
      {
        // The library gives up by throwing when the nesting passes the stack limit.
        Refuse("arrays and objects nest deeper than " + std::to_string(kMaximumJsonDepth) +
               " levels");
      }
      return value;
    }
  }
}
