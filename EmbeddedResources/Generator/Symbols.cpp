/*
 * Builds symbol names from a prefix and positions, so they change with the order of the resources
 * and not with their paths.
 */
#include "Symbols.h"

namespace EmbeddedResourcesGenerator
{
  std::string FileSymbol(const std::string& prefix, size_t fileIndex)
  {
    return prefix + "_file_" + std::to_string(fileIndex);
  }

  std::string DirectoryEntrySymbol(const std::string& prefix, size_t directoryIndex,
                                   size_t entryIndex)
  {
    // The underscore between the indexes keeps pairs apart: 1 and 12 end in "1_12", 11 and 2 in
    // "11_2".
    return prefix + "_directory_" + std::to_string(directoryIndex) + "_" +
           std::to_string(entryIndex);
  }

  std::string SizeSymbol(const std::string& dataSymbol)
  {
    return dataSymbol + "_size";
  }

  bool IsCIdentifier(const std::string& text)
  {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
    {
      return false;
    }

    for (char c : text)
    {
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      {
        return false;
      }
    }

    return true;
  }
}
