/*
 * Parses the description line by line into two lists of named paths, testing each entry before it
 * is stored. Every line that is neither blank nor a comment is split at its first two spaces, then
 * its name, the uniqueness of that name and its kind are checked in that order. The first line to
 * fail ends the parse with an exception, so the caller gets a complete description or none.
 */
#include "BuildDescription.h"

#include <fstream>
#include <set>
#include <stdexcept>

namespace EmbeddedResourcesGenerator
{
  namespace
  {
    bool IsUpperCaseIdentifier(const std::string& name)
    {
      if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z'))
      {
        return false;
      }

      for (char c : name)
      {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
        {
          return false;
        }
      }

      return true;
    }

    std::string Where(const std::filesystem::path& descriptionPath, size_t lineNumber)
    {
      return descriptionPath.string() + ":" + std::to_string(lineNumber) + ": ";
    }
  }

  BuildDescription ReadBuildDescription(const std::filesystem::path& descriptionPath)
  {
    std::ifstream input(descriptionPath, std::ios::binary);
    if (!input)
    {
      throw std::runtime_error("cannot read the build description " + descriptionPath.string());
    }

    // Made absolute first, because the parent path of a bare file name is empty. The entries then
    // no longer depend on the working directory.
    const std::filesystem::path base = std::filesystem::absolute(descriptionPath).parent_path();

    BuildDescription description;
    std::set<std::string> names;
    std::string line;
    size_t lineNumber = 0;

    while (std::getline(input, line))
    {
      lineNumber++;
      if (!line.empty() && line.back() == '\r')
      {
        line.pop_back();
      }

      if (line.empty() || line[0] == '#')
      {
        continue;
      }

      // For "file LOGO img/a b.png" kindEnd is 4 and nameEnd is 9, so the path is "img/a b.png".
      // Two spaces after the kind give an empty name, which the identifier check rejects.
      const size_t kindEnd = line.find(' ');
      const size_t nameEnd =
        (kindEnd == std::string::npos ? std::string::npos : line.find(' ', kindEnd + 1));
      if (nameEnd == std::string::npos || nameEnd + 1 >= line.size())
      {
        throw std::runtime_error(Where(descriptionPath, lineNumber) +
                                 "expected \"file NAME PATH\" or \"directory NAME PATH\"");
      }

      const std::string kind = line.substr(0, kindEnd);
      NamedPath entry;
      entry.name = line.substr(kindEnd + 1, nameEnd - kindEnd - 1);
      // An absolute path on the line replaces base here, and "." and ".." are folded without
      // touching the disk.
      entry.path = (base / line.substr(nameEnd + 1)).lexically_normal();

      if (!IsUpperCaseIdentifier(entry.name))
      {
        throw std::runtime_error(Where(descriptionPath, lineNumber) + "resource name \"" +
                                 entry.name + "\" must be an upper-case identifier (A-Z, 0-9, _)");
      }

      if (!names.insert(entry.name).second)
      {
        throw std::runtime_error(Where(descriptionPath, lineNumber) + "resource name \"" +
                                 entry.name + "\" is used twice");
      }

      if (kind == "file")
      {
        description.files.push_back(entry);
      }
      else if (kind == "directory")
      {
        description.directories.push_back(entry);
      }
      else
      {
        throw std::runtime_error(Where(descriptionPath, lineNumber) + "unknown kind \"" + kind +
                                 "\" (expected \"file\" or \"directory\")");
      }
    }

    return description;
  }
}
