#pragma once

#include "Extensions/OutgoingHttp.h"
#include "NodeRoutes/PeerAddress.h"

#include <json/value.h>

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // A DICOMweb server of the configuration as a request reaches it.
    struct DicomWebTarget
    {
      std::string name;
      PeerAddress address;  // its Url ends with "/"
      unsigned int timeoutSeconds = 60;
    };

    // The path below the server's Url that a client's "Uri" names ("/studies/1.2/series" gives
    // "studies/1.2/series"). Only segments of letters, digits, ".", "-" and "_" are accepted, none
    // of them "." or "..", so that a Uri can never lead to another path, host or scheme than
    // the server's own. Throws MorvaneException(ErrorCode_BadRequest) otherwise.
    std::string CheckRelativeUri(const std::string& uri);

    // One path segment (a UID) of a request built by the host; the same rule as above.
    void CheckUriSegment(const std::string& segment, const char* what);

    // "?key=value&..." of an object of arguments (texts, numbers, booleans), percent-encoded;
    // "" for none. Throws MorvaneException(ErrorCode_BadRequest) for another shape.
    std::string FormatQueryArguments(const Json::Value& arguments);

    // A request to `path` below the server's Url with its credentials and headers.
    OutgoingRequest MakeDicomWebRequest(const DicomWebTarget& target, const std::string& method,
                                        const std::string& path);

    // Sends it; a server that cannot be reached throws MorvaneException(ErrorCode_NetworkProtocol)
    // "The DICOMweb server "name" at URL cannot be reached: why". Exceptions of the answer's
    // callbacks leave as they are.
    uint16_t SendToDicomWebServer(const DicomWebTarget& target, const OutgoingRequest& request,
                                  const OutgoingAnswer& answer);

    // Why a server's answer is a refusal, in words a user can act on ("The DICOMweb server
    // "name" answered HTTP 401: it refused the credentials"); never the credentials themselves.
    std::string DescribeDicomWebRefusal(const DicomWebTarget& target, uint16_t status,
                                        const std::string& body);

    // Ends a DICOMweb client's job: throws MorvaneException(ErrorCode_NetworkProtocol) with
    // `why` as its details, which the job's "ErrorDescription" shows.
    [[noreturn]] void FailDicomWebJob(const std::string& why);

    // The server's Url as it may be shown: without user information ("user:password@").
    std::string GetShownUrl(const DicomWebTarget& target);
  }
}
