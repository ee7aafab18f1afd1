#pragma once

#include <string>
#include <list>
#include <vector>

struct zip;

namespace Morvane
{
  namespace DevHost
  {
    // Writes a ZIP file on disk. Entries refer to files that libzip reads only when the archive
    // is closed, one at a time, so no entry is held in memory: the files must stay in place
    // until Close returns. Not thread-safe.
    class ZipArchiveWriter
    {
    public:
      // Creates or truncates the file. Throws MorvaneException(ErrorCode_CannotWriteFile).
      explicit ZipArchiveWriter(const std::string& path);

      // Discards an archive that was not closed (the partial file is removed).
      ~ZipArchiveWriter();

      ZipArchiveWriter(const ZipArchiveWriter&) = delete;
      ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

      // `name` uses "/" between folders; a name used twice gets a numbered suffix.
      void AddFile(const std::string& name, const std::string& sourcePath);

      void AddBuffer(const std::string& name, const std::string& content);

      // Writes the archive. Throws ErrorCode_CannotWriteFile.
      void Close();

    private:
      std::string UniqueName(const std::string& name);

      std::string path_;
      zip* archive_;
      std::vector<std::string> names_;
      std::list<std::string> buffers_;  // stable addresses until Close
    };
  }
}
