#pragma once

#include "DicomWeb/DicomWebClientRequests.h"

#include <json/value.h>

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // A QIDO-RS query: GET of `uri` (checked by CheckRelativeUri) below the server's Url with
    // the arguments, asking for "application/dicom+json". The answer is the list of matches,
    // each as the host's tag tree (ConvertDicomJsonToTagsTree); no content (204) is an empty
    // list. Throws MorvaneException: ErrorCode_BadRequest for a bad Uri or arguments,
    // ErrorCode_NetworkProtocol naming the server and why for a server that cannot be reached,
    // refuses (any status but 200 and 204) or answers something that is not DICOM JSON.
    Json::Value QueryDicomWebServer(const DicomWebTarget& target, const std::string& uri,
                                    const Json::Value& arguments);
  }
}
