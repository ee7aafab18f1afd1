#pragma once

#include <cstddef>
#include <string>

namespace EmbeddedResourcesGenerator
{
  // Names shared by the generated assembly (which defines them) and the generated accessors (which
  // declare them). Each byte array NAME has a 64-bit size NAME_size beside it. The prefix keeps the
  // symbols of two embedded sets apart; it must be a C identifier.
  std::string FileSymbol(const std::string& prefix, size_t fileIndex);

  std::string DirectoryEntrySymbol(const std::string& prefix, size_t directoryIndex,
                                   size_t entryIndex);

  std::string SizeSymbol(const std::string& dataSymbol);

  bool IsCIdentifier(const std::string& text);
}
