#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // The methods the host's REST API distinguishes. Other methods never reach a handler:
    // the HTTP layer refuses them before routing.
    enum RestMethod
    {
      RestMethod_Get,
      RestMethod_Post,
      RestMethod_Put,
      RestMethod_Delete
    };

    // "GET", "POST", "PUT", "DELETE".
    const char* EnumerationToString(RestMethod method);

    // Parses an upper-case method name; false for anything else (HEAD, PATCH, lower case...).
    bool LookupRestMethod(RestMethod& target, const std::string& name);

    typedef std::vector<std::pair<std::string, std::string>> RestPairs;

    // One request to the host's REST API, whether it came over HTTP or from an extension
    // through a REST service. Plain value: copy it freely; handlers receive it read-only.
    struct RestRequest
    {
      RestMethod method = RestMethod_Get;

      // Percent-decoded once, without the query string. Always starts with "/".
      std::string path;

      // Capture groups of the route's regular expression, filled by the router.
      std::vector<std::string> groups;

      // Query arguments in the order sent, percent-decoded. A key without "=" has an empty value.
      RestPairs getArguments;

      // Header names as the client sent them, in the order sent; duplicates kept.
      RestPairs headers;

      std::string body;

      // When not empty, the body arrived too large to be held: it is in this file (removed once
      // the request is answered) and `body` is empty. Only uploads (POST /instances) and STOW-RS
      // bodies (POST /dicom-web/studies...) arrive so.
      std::string bodyFile;

      // First value of a query argument (exact, case-sensitive name).
      bool LookupGetArgument(std::string& value, const std::string& key) const;

      // Last value of a header; names compared without regard to ASCII case, as HTTP wants.
      bool LookupHeader(std::string& value, const std::string& name) const;
    };
  }
}
