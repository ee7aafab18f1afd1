#pragma once

#include "Archive/ArchiveIndex.h"
#include "Dicom/MainDicomTags.h"
#include "Dicom/ResourceLevel.h"

#include <json/value.h>

#include <string>
#include <vector>

// The JSON forms the archive's answers share.
namespace Morvane
{
  namespace DevHost
  {
    Json::Value ToJson(const DicomTagValues& tags);
    Json::Value ToJson(const std::vector<std::string>& texts);

    // "/studies/<id>": the REST path of a resource.
    std::string ResourcePath(ResourceLevel level, const std::string& id);

    // {"ID", "Path", "Type"}: a resource as answered by a lookup or a deletion.
    Json::Value ResourceReference(const ResourceRow& row);
  }
}
