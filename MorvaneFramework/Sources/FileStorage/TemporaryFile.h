#pragma once

#include <stdint.h>
#include <string>

namespace Morvane
{
  // A fresh path, "Morvane-<process id>-<uuid><extension>", whose file is deleted when the object
  // is destroyed, however the scope is left (an exception included). Nothing is created on disk
  // until the first write. Each object owns its path alone: not copyable. One thread at a time.
  class TemporaryFile
  {
  private:
    std::string path_;

  public:
    // In the system's temporary folder (TMPDIR, TMP, TEMP, TEMPDIR, else "/tmp"), without
    // extension.
    TemporaryFile();

    // In `folder` (an empty one: relative to the working directory); `extension` includes its
    // dot, if any.
    TemporaryFile(const std::string& folder, const std::string& extension);

    // Deletes the file; a failure other than the file being gone already is logged as a
    // warning, never thrown.
    ~TemporaryFile();

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& GetPath() const { return path_; }

    // Creates or replaces the file. A failure keeps the code of SystemToolbox::WriteFile and
    // explains in its details that the temporary folder may be read-only or full.
    void Write(const std::string& content);

    // A failure keeps the code of SystemToolbox::ReadFile, with details that name the file.
    void Read(std::string& content) const;

    // As SystemToolbox::ReadFileRange, errors unchanged.
    void ReadRange(std::string& content, uint64_t start, uint64_t end, bool throwIfOverflow) const;

    uint64_t GetFileSize() const;

    // Creates the file empty, or empties it.
    void Touch();
  };
}
