#pragma once

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // What the administrator chose for the instances a media holds.
    struct DicomMediaOptions
    {
      // DevHost.MediaTranscoding: instances in another transfer syntax than explicit little
      // endian are written in it (decompressed), so that the media keeps the general purpose CD
      // profile; one that no decoder of this host reads (JPEG 2000) is kept as it is.
      bool transcode = false;
    };

    // Writes a ZIP file holding a DICOMDIR made by DCMTK and the instances under IMAGES/ with
    // 8-character file names. The application profile is the narrowest whose transfer syntaxes
    // cover every instance (once transcoded, when asked): general purpose CD (explicit little
    // endian only), DVD with JPEG (baseline, extended, lossless), DVD with JPEG 2000, else the
    // general purpose MIME profile, which takes any. The records' texts are UTF-8
    // (ISO_IR 192), converted from the instance's character set or, for an instance without
    // one, read as UTF-8 when they are, else as Latin-1. The files are linked (or copied, or
    // transcoded) into a temporary folder that is removed afterwards; nothing is held in memory
    // but an instance being transcoded. Throws MorvaneException(ErrorCode_CannotWriteFile)
    // when the media cannot be made; its text names no file of the storage.
    void WriteDicomMediaZip(const std::string& zipPath,
                            const std::vector<std::string>& instanceFiles,
                            const DicomMediaOptions& options = DicomMediaOptions());
  }
}
