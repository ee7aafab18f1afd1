#pragma once

#include <json/value.h>

#include <functional>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Answers false, with the reason, for a document it cannot use.
    typedef std::function<bool(std::string& reason, const Json::Value& document)> JsonDocumentUse;

    // Reads the JSON document kept at `path` (the access control's roles, its issued tokens) and
    // hands it to `use`; false when there is no such file. A file that is not JSON, or that `use`
    // refuses, throws MorvaneException(ErrorCode_BadFileFormat) "`what` <path> cannot be used:
    // <reason>", so that the host does not start over a document it would then overwrite.
    bool LoadJsonDocument(const std::string& path, const std::string& what,
                          const JsonDocumentUse& use);

    // Written beside the file and renamed over it, so that a crash never leaves half a document;
    // the folder is made when missing.
    void SaveJsonDocument(const std::string& path, const Json::Value& document);
  }
}
