#pragma once

#include "ResourceSet.h"

#include <filesystem>
#include <string>

namespace EmbeddedResourcesGenerator
{
  // Each renderer turns the scanned resources into the full text of one output. The texts depend
  // only on their arguments (no time stamps, no host names), so the same input gives the same bytes.

  // EmbeddedResources.h: the two identifier enumerations and the seven accessors.
  std::string RenderHeader(const ResourceSet& resources);

  // EmbeddedResources.cpp: lookup tables over the assembly's symbols and the accessors.
  std::string RenderAccessors(const ResourceSet& resources, const std::string& symbolPrefix);

  // EmbeddedResources.s: every file's bytes pulled in with .incbin, in read-only data.
  std::string RenderAssembly(const ResourceSet& resources, const std::string& symbolPrefix);

  // Makefile-style dependency file: the target depends on every embedded file and on every walked
  // directory (a directory's time stamp changes when a file is added to it or removed).
  std::string RenderDepfile(const ResourceSet& resources, const std::filesystem::path& target);
}
