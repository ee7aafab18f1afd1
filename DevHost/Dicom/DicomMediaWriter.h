#pragma once

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Writes a ZIP file holding a DICOMDIR made by DCMTK and the instances under IMAGES/ with
    // 8-character file names. The application profile is the narrowest whose transfer syntaxes
    // cover every instance: general purpose CD (explicit little endian only), DVD with JPEG
    // (baseline, extended, lossless), DVD with JPEG 2000, else the general purpose MIME profile,
    // which takes any. The records' texts are UTF-8 (ISO_IR 192), converted from the
    // instance's character set or, for an instance without one, read as UTF-8 when they are,
    // else as Latin-1. The files are linked (or copied) into a temporary folder that is removed
    // afterwards; nothing is held in memory. Throws MorvaneException(ErrorCode_CannotWriteFile)
    // when the media cannot be made; its text names no file of the storage.
    void WriteDicomMediaZip(const std::string& zipPath,
                            const std::vector<std::string>& instanceFiles);
  }
}
