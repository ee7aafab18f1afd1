#pragma once

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The four levels of the archive, from the top. The numbers are stored in the index: never
    // renumber them.
    enum ResourceLevel
    {
      ResourceLevel_Patient = 0,
      ResourceLevel_Study = 1,
      ResourceLevel_Series = 2,
      ResourceLevel_Instance = 3
    };

    // "Patient", "Study", "Series", "Instance": the form of "Type" members and of "Level".
    const char* GetLevelName(ResourceLevel level);

    // "patients", "studies", "series", "instances": the segment of the REST paths.
    const char* GetLevelPlural(ResourceLevel level);

    // Accepts the name, the plural segment and the lower-case name, without regard to case
    // ("Study", "study", "studies"). False for anything else.
    bool LookupLevel(ResourceLevel& target, const std::string& text);
  }
}
