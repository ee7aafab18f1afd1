#pragma once

#include "BuildDescription.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace EmbeddedResourcesGenerator
{
  // What was found on disk for one embedded file. The digest is not a security measure: it only
  // makes the generated assembly change whenever the bytes it pulls in change, so that the build
  // re-assembles it even though the .incbin line itself stays the same.
  struct ScannedFile
  {
    std::filesystem::path path;
    uint64_t size = 0;
    uint64_t digest = 0;
  };

  struct FileResource
  {
    std::string name;
    ScannedFile file;
  };

  struct DirectoryEntry
  {
    std::string key;  // "/" followed by the path relative to the directory, with "/" separators
    ScannedFile file;
  };

  struct DirectoryResource
  {
    std::string name;
    std::filesystem::path root;
    std::vector<DirectoryEntry> entries;  // sorted by key, ascending byte order
    std::vector<std::filesystem::path>
      subdirectories;  // walked below root, for dependency tracking
  };

  struct ResourceSet
  {
    std::vector<FileResource> files;
    std::vector<DirectoryResource> directories;
  };

  // Reads every listed file and walks every listed directory (regular files at any depth).
  // Throws std::runtime_error naming the resource when a path is missing, of the wrong kind or
  // unreadable, and for symbolic links to directories (they are neither followed nor skipped
  // silently, so that no asset goes missing unnoticed).
  ResourceSet ScanResources(const BuildDescription& description);
}
