#pragma once

#include <cstdint>
#include <string>

struct zip;
struct zip_file;

namespace Morvane
{
  namespace DevHost
  {
    // Reads a ZIP file on disk one regular entry at a time (folders are passed over). An entry
    // is written out to a file of the caller's choice and never held in memory whole; a
    // damaged entry does not stop the entries after it. Not thread-safe.
    class ZipArchiveReader
    {
    public:
      // True when the bytes start like a ZIP archive (a local header or an empty archive).
      static bool HasZipMarker(const std::string& bytes);

      // Throws MorvaneException(ErrorCode_BadFileFormat) when the file is not a readable ZIP.
      explicit ZipArchiveReader(const std::string& path);
      ~ZipArchiveReader();

      ZipArchiveReader(const ZipArchiveReader&) = delete;
      ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

      // Moves to the next regular entry and gives its name; false after the last one.
      bool Next(std::string& name);

      // Writes the current entry to `targetPath`, stopping once it passes `maximumSize` bytes.
      // `written` counts the bytes written. False with a reason (to show to the uploader) when
      // the entry is larger than that, damaged, or cannot be written out.
      bool Extract(const std::string& targetPath, uint64_t maximumSize, uint64_t& written,
                   std::string& reason);

    private:
      zip* archive_;
      long long count_;
      long long next_;
      long long current_;
    };
  }
}
