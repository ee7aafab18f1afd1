#pragma once

#include <map>
#include <set>
#include <stdint.h>
#include <string>
#include <vector>

// String functions of the framework. Strings are byte strings (UTF-8 where text is meant); nothing
// here decodes UTF-8. Outputs come first and are replaced. Every function is re-entrant and keeps
// no state. Failures throw Morvane::MorvaneException.
namespace Morvane
{
  namespace Toolbox
  {
    // ASCII letters only: every other byte, each byte of a multi-byte UTF-8 sequence included,
    // is left as it is, so the length never changes.
    void ToLowerCase(std::string& text);
    void ToLowerCase(std::string& result, const std::string& source);
    void ToUpperCase(std::string& text);
    void ToUpperCase(std::string& result, const std::string& source);

    // "/a/b" and "/a/b/" both give {a, b}; "/" gives nothing. An empty URI, a URI without the
    // leading "/" or with an empty component ("//" anywhere) throws ErrorCode_BadUri. Components
    // are not URL-decoded and "." or ".." are kept as they are.
    void SplitUriComponents(std::vector<std::string>& components, const std::string& uri);

    // Cuts at every separator, without trimming. TokenizeString always keeps the last token, so
    // "" gives one empty token and "a,b," gives a, b and "". SplitString drops an empty last token,
    // so "" gives nothing and "a,b," gives a, b. An empty token between two separators is kept by
    // both.
    void TokenizeString(std::vector<std::string>& result, const std::string& source, char separator);
    void SplitString(std::vector<std::string>& result, const std::string& source, char separator);
    void SplitString(std::set<std::string>& result, const std::string& source, char separator);

    // Replaces ${NAME}, ${NAME:-default}, ${NAME:-"default"} and ${NAME:-'default'} by the value
    // of NAME in the dictionary, else by the default (a plain reference to an unknown name
    // disappears). Names are case-sensitive and untrimmed; substituted values are not scanned
    // again; an incomplete reference stays as literal text. A reference with an empty name
    // (${} or ${:-x}) throws ErrorCode_InternalError.
    std::string SubstituteVariables(const std::string& source,
                                    const std::map<std::string, std::string>& dictionary);

    // Reads "major.minor.revision", "major.minor" or "major" (at most four digits each, leading
    // white space allowed, any suffix ignored; missing numbers are 0). Returns false on failure
    // (outputs untouched), including for a negative number. A null version throws
    // ErrorCode_NullPointer.
    bool ParseVersion(uint32_t& major, uint32_t& minor, uint32_t& revision, const char* version);

    // True when the version is at or above (major, minor, revision); "mainline" is above
    // everything. A null version throws ErrorCode_NullPointer, an unparsable one
    // ErrorCode_ParameterOutOfRange with the details "Not a valid version: " + version.
    bool IsVersionAbove(const char* version, uint32_t major, uint32_t minor, uint32_t revision);
  }
}
