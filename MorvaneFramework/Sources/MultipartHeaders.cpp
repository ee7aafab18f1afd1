// The header values that describe multipart bodies and their parts.

#include "MultipartStreamReader.h"

#include "Logging.h"
#include "Toolbox.h"

#include <boost/algorithm/string/predicate.hpp>

namespace Morvane
{
  namespace
  {
    // Removes one surrounding pair of quotes. The size test keeps a lone quote character, which is
    // both first and last, from being treated as a pair.
    void RemoveQuotes(std::string& value)
    {
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      {
        value = value.substr(1, value.size() - 2);
      }
    }

    std::string StripAndLower(const std::string& text)
    {
      std::string result = Toolbox::StripSpaces(text);
      Toolbox::ToLowerCase(result);
      return result;
    }
  }

  bool MultipartStreamReader::GetMainContentType(std::string& contentType,
                                                 const HttpHeaders& headers)
  {
    const HttpHeaders::const_iterator found = headers.find("content-type");
    if (found == headers.end())
    {
      return false;
    }
    contentType = found->second;
    return true;
  }

  // For `Multipart/Related; type="application/dicom"; boundary=aBc` this gives
  // "multipart/related", "application/dicom" and "aBc", and returns true. The boundary is written
  // only when that parameter is found, so callers should use it only after a true result.
  bool MultipartStreamReader::ParseMultipartContentType(std::string& contentType,
                                                        std::string& subType, std::string& boundary,
                                                        const std::string& header)
  {
    std::vector<std::string> items;
    Toolbox::TokenizeString(items, header, ';');
    // Relies on the tokenizer giving at least one item, even for an empty header.
    contentType = StripAndLower(items[0]);
    if (contentType.empty())
    {
      return false;
    }

    subType.clear();
    bool valid = false;
    for (size_t i = 1; i < items.size(); i++)
    {
      std::vector<std::string> tokens;
      Toolbox::TokenizeString(tokens, items[i], '=');
      if (tokens.size() != 2)
      {
        // Parameters not of the form name=value are skipped here, whereas ParseHeaderArguments
        // keeps a bare name.
        continue;
      }
      const std::string name = Toolbox::StripSpaces(tokens[0]);
      if (boost::iequals(name, "boundary"))
      {
        // Kept in its original case, unlike the types, because boundaries are compared exactly.
        boundary = Toolbox::StripSpaces(tokens[1]);
        RemoveQuotes(boundary);
        // If the parameter is repeated, the last one decides both the boundary and the result.
        valid = !boundary.empty();
      }
      else if (boost::iequals(name, "type"))
      {
        subType = StripAndLower(tokens[1]);
        RemoveQuotes(subType);
      }
    }
    return valid;
  }

  // For `form-data; Name="File"; x` the main value is "form-data" and the arguments are name =
  // "File" and x = "". Names are lower-cased, values are not. After a false result the arguments
  // may be partly filled, or still hold the caller's content if the main value was empty.
  bool MultipartStreamReader::ParseHeaderArguments(std::string& main,
                                                   std::map<std::string, std::string>& arguments,
                                                   const std::string& header)
  {
    std::vector<std::string> items;
    Toolbox::TokenizeString(items, header, ';');
    main = StripAndLower(items[0]);
    if (main.empty())
    {
      return false;
    }

    arguments.clear();
    for (size_t i = 1; i < items.size(); i++)
    {
      std::vector<std::string> tokens;
      Toolbox::TokenizeString(tokens, items[i], '=');
      if (tokens.size() > 2)
      {
        return false;
      }
      const std::string name = StripAndLower(tokens[0]);
      // Names are already in lower case, so "Name" and "name" count as duplicates.
      if (arguments.find(name) != arguments.end())
      {
        LOG(ERROR) << "The same argument was provided twice in an HTTP header: \"" << name
                   << "\" in \"" << header << "\"";
        return false;
      }
      if (name.empty())
      {
        // Tolerates empty items, such as the one after a final semicolon. As an empty name is
        // never stored, several of them do not count as duplicates.
        continue;
      }
      std::string value;
      if (tokens.size() == 2)
      {
        value = Toolbox::StripSpaces(tokens[1]);
        RemoveQuotes(value);
      }
      arguments[name] = value;
    }
    return true;
  }
}
