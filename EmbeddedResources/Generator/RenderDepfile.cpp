/*
 * Builds one make rule as text: it gathers the paths found by the scan, single files first and
 * then each directory with its contents, and writes them after the target. The disk is not read
 * here.
 */
#include "Renderers.h"

#include "Escaping.h"

#include <sstream>

namespace EmbeddedResourcesGenerator
{
  std::string RenderDepfile(const ResourceSet& resources, const std::filesystem::path& target)
  {
    std::vector<std::string> dependencies;
    for (const FileResource& file : resources.files)
    {
      dependencies.push_back(file.file.path.string());
    }

    for (const DirectoryResource& directory : resources.directories)
    {
      dependencies.push_back(directory.root.string());
      for (const std::filesystem::path& subdirectory : directory.subdirectories)
      {
        dependencies.push_back(subdirectory.string());
      }
      for (const DirectoryEntry& entry : directory.entries)
      {
        dependencies.push_back(entry.file.path.string());
      }
    }

    std::ostringstream out;
    out << EscapeDepfilePath(target.string()) << ":";
    for (const std::string& dependency : dependencies)
    {
      // The backslash ends the previous line and joins this one to the rule, so each dependency
      // has its own line.
      out << " \\\n  " << EscapeDepfilePath(dependency);
    }
    out << "\n";

    return out.str();
  }
}
