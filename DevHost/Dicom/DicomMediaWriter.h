#pragma once

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Writes a ZIP file holding a DICOMDIR made by DCMTK (general-purpose profile) and the
    // instances under IMAGES/ with 8-character file names. The files are linked (or copied) into
    // a temporary folder that is removed afterwards; nothing is held in memory. Throws
    // MorvaneException(ErrorCode_CannotWriteFile) when the media cannot be made.
    void WriteDicomMediaZip(const std::string& zipPath, const std::vector<std::string>& instanceFiles);
  }
}
