/*
 * Turns archive levels into their names and back through one constant table: the getters index it
 * by enum value, and the lookup scans it.
 */
#include "Dicom/ResourceLevel.h"

#include <algorithm>
#include <cctype>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      struct LevelNames
      {
        ResourceLevel level;
        const char* name;
        const char* plural;
      };

      // The rows must stay in the order of the enum values 0 to 3, since the getters use the level
      // as an index.
      const LevelNames kLevelNames[] = {
        {ResourceLevel_Patient, "Patient", "patients"},
        {ResourceLevel_Study, "Study", "studies"},
        {ResourceLevel_Series, "Series", "series"},
        {ResourceLevel_Instance, "Instance", "instances"},
      };

      std::string Lower(const std::string& text)
      {
        std::string result(text);
        // std::tolower is defined for unsigned char values and EOF only, hence the lambda's
        // parameter type.
        std::transform(result.begin(), result.end(), result.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return result;
      }
    }

    const char* GetLevelName(ResourceLevel level)
    {
      return kLevelNames[static_cast<int>(level)].name;
    }

    const char* GetLevelPlural(ResourceLevel level)
    {
      return kLevelNames[static_cast<int>(level)].plural;
    }

    bool LookupLevel(ResourceLevel& target, const std::string& text)
    {
      const std::string lower = Lower(text);
      for (const LevelNames& entry : kLevelNames)
      {
        // The plurals are lower case already, so "STUDIES" matches as "studies".
        if (lower == Lower(entry.name) || lower == entry.plural)
        {
          target = entry.level;
          return true;
        }
      }
      return false;
    }
  }
}
