#pragma once

#include <filesystem>
#include <string>

namespace EmbeddedResourcesGenerator
{
  // Replaces the file with this content unless it already holds exactly these bytes, in which case
  // the file (and its time stamp) is left alone so that nothing depending on it is rebuilt. The new
  // content is written beside the file and renamed over it, so a reader never sees half a file.
  // Creates missing parent folders. Returns true when the file was written.
  // Throws std::runtime_error when it cannot write.
  bool WriteIfChanged(const std::filesystem::path& path, const std::string& content);

  // Writes the file unconditionally (stamps and dependency files, which the build tools expect to be
  // fresh after every run).
  void WriteAlways(const std::filesystem::path& path, const std::string& content);
}
