#pragma once

#include "Archive/Archive.h"
#include "Dicom/DicomMediaWriter.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    enum ExportKind
    {
      ExportKind_Archive,  // folders of patient, study and series
      ExportKind_Media     // a DICOMDIR and the instances under IMAGES/
    };

    // Writes the ZIP of the resources to `zipPath` from one snapshot of their files
    // (ArchiveSnapshot), so that a resource deleted or changed while the ZIP is written comes
    // out whole, as it was. `afterSnapshot`, when set, is called between taking the snapshot
    // and reading it. A resource unknown when the snapshot is taken is
    // ErrorCode_UnknownResource; a ZIP that cannot be written, ErrorCode_CannotWriteFile.
    void WriteResourceExport(const std::string& zipPath, Archive& archive,
                             const std::vector<std::pair<ResourceLevel, std::string>>& resources,
                             ExportKind kind, const DicomMediaOptions& media,
                             const std::function<void()>& afterSnapshot = nullptr);
  }
}
