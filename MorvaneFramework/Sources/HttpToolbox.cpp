#include "HttpToolbox.h"

#include "MorvaneException.h"
#include "Toolbox.h"

#include <cstring>

namespace Morvane
{
  namespace
  {
    void AppendArgument(HttpToolbox::GetArguments& result, const std::string& piece)
    {
      const size_t equal = piece.find('=');
      if (equal == std::string::npos)
      {
        result.emplace_back(piece, std::string());
      }
      else
      {
        result.emplace_back(piece.substr(0, equal), piece.substr(equal + 1));
      }
    }
  }

  void HttpToolbox::ParseGetArguments(GetArguments& result, const char* query)
  {
    if (query == nullptr)
    {
      return;
    }
    std::vector<std::string> pieces;
    Toolbox::TokenizeString(pieces, query, '&');
    for (const std::string& piece : pieces)
    {
      AppendArgument(result, piece);
    }
  }

  void HttpToolbox::ParseGetQuery(UriComponents& uri, GetArguments& getArguments, const char* query)
  {
    if (query == nullptr)
    {
      throw MorvaneException(ErrorCode_NullPointer);
    }
    const char* question = strchr(query, '?');
    if (question == nullptr)
    {
      Toolbox::SplitUriComponents(uri, query);
      getArguments.clear();
    }
    else
    {
      Toolbox::SplitUriComponents(uri, std::string(query, question));
      ParseGetArguments(getArguments, question + 1);
    }
  }

  std::string HttpToolbox::GetArgument(const Arguments& arguments, const std::string& name,
                                       const std::string& defaultValue)
  {
    const Arguments::const_iterator found = arguments.find(name);
    return found == arguments.end() ? defaultValue : found->second;
  }

  std::string HttpToolbox::GetArgument(const GetArguments& arguments, const std::string& name,
                                       const std::string& defaultValue)
  {
    for (const auto& argument : arguments)
    {
      if (argument.first == name)
      {
        return argument.second;
      }
    }
    return defaultValue;
  }

  void HttpToolbox::ParseCookies(Arguments& result, const Arguments& httpHeaders)
  {
    result.clear();
    const Arguments::const_iterator header = httpHeaders.find("cookie");
    if (header == httpHeaders.end())
    {
      return;
    }
    std::vector<std::string> pieces;
    Toolbox::TokenizeString(pieces, header->second, ';');
    for (const std::string& piece : pieces)
    {
      const size_t equal = piece.find('=');
      if (equal != std::string::npos)
      {
        result[Toolbox::StripSpaces(piece.substr(0, equal))] =
          Toolbox::StripSpaces(piece.substr(equal + 1));
      }
    }
  }

  void HttpToolbox::CompileGetArguments(Arguments& compiled, const GetArguments& source)
  {
    compiled.clear();
    for (const auto& argument : source)
    {
      compiled[argument.first] = argument.second;
    }
  }
}
