#include "Rest/TemporaryFile.h"

#include <filesystem>

namespace Morvane
{
  namespace DevHost
  {
    // The folder as the framework chooses it for a file without extension (TMPDIR, TMP, TEMP,
    // TEMPDIR, else /tmp).
    TemporaryFile::TemporaryFile(const std::string& extension) :
      file_(std::filesystem::temp_directory_path().string(), extension)
    {
    }
  }
}
