#pragma once

#include "Dicom/ResourceLevel.h"
#include "Rest/RestRequest.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // The request body as JSON; ErrorCode_BadRequest with the parser's reason when it is not.
    Json::Value ParseJsonBody(const RestRequest& request);

    // The non-empty parts of a text split at a separator.
    std::vector<std::string> SplitNonEmpty(const std::string& text, char separator);

    // "requestedTags" of the query string, split at ";" (empty parts dropped).
    std::vector<std::string> GetRequestedTags(const RestRequest& request);

    bool HasGetArgument(const RestRequest& request, const std::string& key);

    // The level named by a plural path segment ("studies"); ErrorCode_UnknownResource otherwise.
    ResourceLevel LevelOfSegment(const std::string& segment);

    // Reads a boolean member, with a default; ErrorCode_BadRequest when it is not a boolean.
    bool GetBoolMember(const Json::Value& body, const char* member, bool defaultValue);

    // A list of resource identifiers (texts); ErrorCode_BadRequest otherwise.
    std::vector<std::string> GetIdentifierList(const Json::Value& body, const char* member);

    // A fresh path for a temporary file in the system's temporary folder.
    std::string MakeTemporaryPath(const std::string& extension);
  }
}
