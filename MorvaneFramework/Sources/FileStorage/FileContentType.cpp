/*
 * Tells attachment types in the user range from the others, and names types for log lines.
 */
#include "FileStorage/FileContentType.h"

#include "MorvaneException.h"

namespace Morvane
{
  bool IsUserContentType(FileContentType type)
  {
    return type >= FileContentType_StartUser && type <= FileContentType_EndUser;
  }

  const char* EnumerationToString(FileContentType type)
  {
    // Indexed by the enumeration's value, so a new entry must keep the order of the values,
    // without a gap.
    static const char* const kNames[] = {
      "Unknown",                // FileContentType_Unknown
      "DICOM",                  // FileContentType_Dicom
      "JSON summary of DICOM",  // FileContentType_DicomAsJson
      "DICOM until pixel data"  // FileContentType_DicomUntilPixelData
    };
    const int count = static_cast<int>(sizeof(kNames) / sizeof(kNames[0]));

    const int value = static_cast<int>(type);
    // Refused first, since a negative value would pass the test against count below.
    if (value < 0)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }

    return value < count ? kNames[value] : "User-defined";
  }
}
