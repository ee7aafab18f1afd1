/*
 * Converts the four levels to and from text and steps between them. One table holds the texts
 * given out for each level, another the spellings accepted as input, and both are scanned from the
 * start. The functions that return text share Lookup, which throws for a value without a record,
 * so they never return null; the texts are string literals and stay valid for the whole program.
 * Parent and child are found by arithmetic on the enum values, which must therefore stay
 * consecutive.
 */
#include "ResourceType.h"

#include "MorvaneException.h"
#include "Toolbox.h"

namespace Morvane
{
  namespace
  {
    struct ResourceTypeRecord
    {
      ResourceType type;
      const char* text;
      const char* queryRetrieveLevel;
      const char* singularLower;
      const char* pluralLower;
      const char* pluralCapitalised;
    };

    // A level without a record here makes every text function throw for it.
    const ResourceTypeRecord kResourceTypes[] = {
      {ResourceType_Patient, "Patient", "PATIENT", "patient", "patients", "Patients"},
      {ResourceType_Study, "Study", "STUDY", "study", "studies", "Studies"},
      {ResourceType_Series, "Series", "SERIES", "series", "series", "Series"},
      {ResourceType_Instance, "Instance", "IMAGE", "instance", "instances", "Instances"}};

    // Compared with input already put in upper case, so an entry with a lower-case letter would
    // never match. "SERIES" serves as both singular and plural.
    const struct
    {
      const char* name;
      ResourceType type;
    } kResourceTypeNames[] = {
      {"PATIENT", ResourceType_Patient}, {"PATIENTS", ResourceType_Patient},
      {"STUDY", ResourceType_Study},     {"STUDIES", ResourceType_Study},
      {"SERIES", ResourceType_Series},   {"INSTANCE", ResourceType_Instance},
      {"IMAGE", ResourceType_Instance},  {"INSTANCES", ResourceType_Instance},
      {"IMAGES", ResourceType_Instance}};

    const ResourceTypeRecord& Lookup(ResourceType type)
    {
      for (const ResourceTypeRecord& record : kResourceTypes)
      {
        if (record.type == type)
        {
          return record;
        }
      }
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
  }


  const char* EnumerationToString(ResourceType type)
  {
    return Lookup(type).text;
  }

  ResourceType StringToResourceType(const std::string& text)
  {
    std::string upper;
    Toolbox::ToUpperCase(upper, text);
    for (const auto& entry : kResourceTypeNames)
    {
      if (upper == entry.name)
      {
        return entry.type;
      }
    }
    throw MorvaneException(ErrorCode_ParameterOutOfRange, "Invalid resource type '" + text + "'");
  }

  const char* ResourceTypeToDicomQueryRetrieveLevel(ResourceType type)
  {
    return Lookup(type).queryRetrieveLevel;
  }

  const char* GetResourceTypeText(ResourceType type, bool isPlural, bool isUpperCase)
  {
    const ResourceTypeRecord& record = Lookup(type);
    // isUpperCase raises the first letter only: a plural study gives "Studies" or "studies".
    if (isPlural)
    {
      return isUpperCase ? record.pluralCapitalised : record.pluralLower;
    }
    return isUpperCase ? record.text : record.singularLower;
  }

  ResourceType GetChildResourceType(ResourceType type)
  {
    // An instance has no child, so the range stops before it; a study (2) gives a series (3).
    if (type < ResourceType_Patient || type >= ResourceType_Instance)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    return static_cast<ResourceType>(type + 1);
  }

  ResourceType GetParentResourceType(ResourceType type)
  {
    if (type <= ResourceType_Patient || type > ResourceType_Instance)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    return static_cast<ResourceType>(type - 1);
  }

  bool IsResourceLevelAboveOrEqual(ResourceType level, ResourceType reference)
  {
    // Only a bad reference throws; a level outside the enum just gives false. With a series (3) as
    // reference, a study (2) passes and an instance (4) does not.
    if (reference < ResourceType_Patient || reference > ResourceType_Instance)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    return level >= ResourceType_Patient && level <= reference;
  }

  DicomModule GetModule(ResourceType type)
  {
    switch (type)
    {
      case ResourceType_Patient:
        return DicomModule_Patient;
      case ResourceType_Study:
        return DicomModule_Study;
      case ResourceType_Series:
        return DicomModule_Series;
      // An instance ends here too, along with values outside the enum.
      default:
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
  }
}
