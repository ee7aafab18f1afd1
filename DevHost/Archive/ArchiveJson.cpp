/*
 * Converts tags, text lists and resource rows into the JSON shapes used in answers. The functions
 * hold no state, and a resource reference builds its path from the same row as its identifier.
 */
#include "Archive/ArchiveJson.h"

namespace Morvane
{
  namespace DevHost
  {
    Json::Value ToJson(const DicomTagValues& tags)
    {
      // Starting from an explicit object makes an empty tag set come out as {} and not null.
      Json::Value result = Json::objectValue;
      for (const auto& tag : tags)
      {
        result[tag.first] = tag.second;
      }
      return result;
    }

    Json::Value ToJson(const std::vector<std::string>& texts)
    {
      Json::Value result = Json::arrayValue;
      for (const std::string& text : texts)
      {
        result.append(text);
      }
      return result;
    }

    std::string ResourcePath(ResourceLevel level, const std::string& id)
    {
      return std::string("/") + GetLevelPlural(level) + "/" + id;
    }

    Json::Value ResourceReference(const ResourceRow& row)
    {
      Json::Value reference;
      reference["ID"] = row.publicId;
      reference["Path"] = ResourcePath(row.level, row.publicId);
      reference["Type"] = GetLevelName(row.level);
      return reference;
    }
  }
}
