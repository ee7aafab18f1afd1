#pragma once

namespace Morvane
{
  // What an attachment holds. The values are stored with the attachments: never renumber them.
  enum FileContentType
  {
    FileContentType_Unknown = 0,
    FileContentType_Dicom = 1,
    FileContentType_DicomAsJson = 2,
    FileContentType_DicomUntilPixelData = 3,

    // Attachments defined by users take the values of this range, bounds included.
    FileContentType_StartUser = 1024,
    FileContentType_EndUser = 65535
  };

  // How an attachment is stored on disk. The default.
  enum CompressionType
  {
    CompressionType_None = 1
  };

  bool IsUserContentType(FileContentType type);

  // The name in log lines: "Unknown", "DICOM", "JSON summary of DICOM", "DICOM until pixel data",
  // and "User-defined" for every value above 3. A negative value throws
  // ErrorCode_ParameterOutOfRange.
  const char* EnumerationToString(FileContentType type);
}
