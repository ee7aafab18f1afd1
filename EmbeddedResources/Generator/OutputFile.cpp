/*
 * Writes files by way of a temporary file beside the target, renamed into place once it is
 * complete. The conditional form compares the current bytes first and goes on to the unconditional
 * one when they differ or cannot be read. After a failed write or rename it tries to remove the
 * temporary file and throws.
 */
#include "OutputFile.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace EmbeddedResourcesGenerator
{
  namespace
  {
    bool HasContent(const std::filesystem::path& path, const std::string& content)
    {
      std::error_code error;
      // Comparing sizes first avoids reading a file that cannot match. A missing file sets error,
      // so it counts as different and gets written.
      if (std::filesystem::file_size(path, error) != content.size() || error)
      {
        return false;
      }

      std::ifstream input(path, std::ios::binary);
      if (!input)
      {
        return false;
      }

      const std::string existing((std::istreambuf_iterator<char>(input)),
                                 std::istreambuf_iterator<char>());
      return !input.bad() && existing == content;
    }
  }

  void WriteAlways(const std::filesystem::path& path, const std::string& content)
  {
    if (path.has_parent_path())
    {
      std::error_code error;
      std::filesystem::create_directories(path.parent_path(), error);
      if (error)
      {
        throw std::runtime_error("cannot create the folder " + path.parent_path().string() + ": " +
                                 error.message());
      }
    }

    std::filesystem::path temporary = path;
    temporary += ".tmp";

    {
      std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
      output.write(content.data(), static_cast<std::streamsize>(content.size()));
      // Closing flushes the buffer, so a full disk shows in the stream state before the rename can
      // replace the target.
      output.close();
      if (!output)
      {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::runtime_error("cannot write " + temporary.string());
      }
    }

    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error)
    {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error("cannot replace " + path.string() + ": " + error.message());
    }
  }

  bool WriteIfChanged(const std::filesystem::path& path, const std::string& content)
  {
    if (HasContent(path, content))
    {
      return false;
    }

    WriteAlways(path, content);
    return true;
  }
}
