#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace EmbeddedResourcesGenerator
{
  // One named entry of the build description: a single file or a directory walked as a whole.
  struct NamedPath
  {
    std::string name;
    std::filesystem::path path;
  };

  struct BuildDescription
  {
    std::vector<NamedPath> files;        // numbered 0, 1, 2 ... in this order
    std::vector<NamedPath> directories;  // numbered 0, 1, 2 ... in this order
  };

  // Reads a description made of lines "file NAME PATH" and "directory NAME PATH"; blank lines and
  // lines starting with '#' are ignored. PATH is the rest of the line (blanks allowed); a relative
  // PATH is taken relative to the description's own folder. Names become C++ enumerators of one
  // namespace, so they must be upper-case identifiers and unique across both lists.
  // Throws std::runtime_error naming the line at fault.
  BuildDescription ReadBuildDescription(const std::filesystem::path& descriptionPath);
}
