#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  // Query strings and cookies of HTTP requests. Names and values are kept exactly as they came:
  // nothing here percent-decodes, so a caller that needs decoded text decodes it itself. Every
  // function is re-entrant.
  class HttpToolbox
  {
  public:
    // (name, value) in the order of the query, duplicates kept.
    typedef std::vector<std::pair<std::string, std::string>> GetArguments;

    // One value per name; also the type of a request's header map (lower-case names).
    typedef std::map<std::string, std::string> Arguments;

    typedef std::vector<std::string> UriComponents;

    // Appends one pair per "&"-separated piece: the text before the first "=" and the text after
    // it, or the whole piece and an empty value; an empty piece gives two empty strings. The list
    // is not emptied first. A null query appends nothing.
    static void ParseGetArguments(GetArguments& result, const char* query);

    // "path?query": the path split by Toolbox::SplitUriComponents (which throws ErrorCode_BadUri
    // on a malformed path) and the query appended to the arguments. Without "?", the whole text
    // is the path and the arguments are emptied. A null text throws ErrorCode_NullPointer.
    static void ParseGetQuery(UriComponents& uri, GetArguments& getArguments, const char* query);

    static std::string GetArgument(const Arguments& arguments, const std::string& name,
                                   const std::string& defaultValue);

    // The first pair with exactly this name.
    static std::string GetArgument(const GetArguments& arguments, const std::string& name,
                                   const std::string& defaultValue);

    // The "cookie" header as name-value pairs, blanks around both stripped; a later cookie of the
    // same name wins and a piece without "=" is ignored.
    static void ParseCookies(Arguments& result, const Arguments& httpHeaders);

    // The list as a map; a later duplicate replaces an earlier one.
    static void CompileGetArguments(Arguments& compiled, const GetArguments& source);
  };
}
