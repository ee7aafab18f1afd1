#pragma once

#include <string>

namespace Morvane
{
  // The levels of the DICOM model, patient the highest.
  enum ResourceType
  {
    ResourceType_Patient = 1,
    ResourceType_Study = 2,
    ResourceType_Series = 3,
    ResourceType_Instance = 4
  };

  // The groups of attributes kept for each level (no text form).
  enum DicomModule
  {
    DicomModule_Patient = 0,
    DicomModule_Study = 1,
    DicomModule_Series = 2,
    DicomModule_Instance = 3
  };

  // "Patient", "Study", "Series", "Instance".
  const char* EnumerationToString(ResourceType type);

  // Case-insensitive, singular or plural; "image(s)" is an instance.
  ResourceType StringToResourceType(const std::string& text);

  // "PATIENT", "STUDY", "SERIES", "IMAGE".
  const char* ResourceTypeToDicomQueryRetrieveLevel(ResourceType type);

  const char* GetResourceTypeText(ResourceType type, bool isPlural, bool isUpperCase);

  ResourceType GetChildResourceType(ResourceType type);

  ResourceType GetParentResourceType(ResourceType type);

  // Whether level is reference or above it.
  bool IsResourceLevelAboveOrEqual(ResourceType level, ResourceType reference);

  // The instance level has a module of its own, but no resource type maps to it here.
  DicomModule GetModule(ResourceType type);
}
