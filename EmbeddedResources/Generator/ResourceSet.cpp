/*
 * Turns the parsed description into a record of what is on disk: listed files are read whole for
 * their size and digest, and listed directories are walked for the files and folders below them.
 * Resources keep the order of the description, while entries inside a directory are sorted,
 * because the order of a walk is unspecified. A listed path of the wrong kind or a failed read
 * ends the scan with an exception, so no partial result is returned.
 */
#include "ResourceSet.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace EmbeddedResourcesGenerator
{
  namespace
  {
    // 64-bit FNV-1a over the whole file.
    ScannedFile ScanFile(const std::filesystem::path& path, const std::string& what)
    {
      std::error_code error;
      if (!std::filesystem::is_regular_file(path, error))
      {
        throw std::runtime_error(
          what + ": " + path.string() +
          (std::filesystem::exists(path, error) ? " is not a regular file" : " does not exist"));
      }

      std::ifstream input(path, std::ios::binary);
      if (!input)
      {
        throw std::runtime_error(what + ": cannot open " + path.string());
      }

      ScannedFile scanned;
      scanned.path = path;
      uint64_t digest = 14695981039346656037ull;
      char buffer[64 * 1024];

      while (input)
      {
        input.read(buffer, sizeof(buffer));
        // The last read usually falls short and sets the fail bit, yet its bytes still count:
        // 65537 bytes take one read of 65536 and one of 1. An empty file keeps size 0 and the
        // starting digest.
        const std::streamsize count = input.gcount();
        for (std::streamsize i = 0; i < count; i++)
        {
          // Without the cast, bytes from 0x80 up could be sign-extended and flip the upper bits of
          // the digest.
          digest ^= static_cast<unsigned char>(buffer[i]);
          digest *= 1099511628211ull;
        }
        scanned.size += static_cast<uint64_t>(count);
      }

      // Reaching the end sets only the eof and fail bits, so the bad bit singles out a real read
      // error.
      if (input.bad())
      {
        throw std::runtime_error(what + ": cannot read " + path.string());
      }

      scanned.digest = digest;
      return scanned;
    }

    DirectoryResource ScanDirectory(const NamedPath& listed)
    {
      const std::string what = "directory resource " + listed.name;

      std::error_code error;
      if (!std::filesystem::is_directory(listed.path, error))
      {
        throw std::runtime_error(what + ": " + listed.path.string() +
                                 (std::filesystem::exists(listed.path, error)
                                    ? " is not a directory"
                                    : " does not exist"));
      }

      DirectoryResource directory;
      directory.name = listed.name;
      directory.root = listed.path;

      std::filesystem::recursive_directory_iterator it(listed.path, error), end;
      // A failed step sets error instead of throwing; the loop then stops and the check after it
      // raises the exception.
      for (; !error && it != end; it.increment(error))
      {
        const std::filesystem::path& path = it->path();

        // Tested before is_directory, which follows links and would list the linked folder as a
        // subdirectory although the iterator does not enter it.
        if (it->is_symlink() && std::filesystem::is_directory(path))
        {
          throw std::runtime_error(
            what + ": symbolic links to directories are not supported: " + path.string());
        }
        else if (it->is_directory())
        {
          directory.subdirectories.push_back(path);
        }
        else if (it->is_regular_file())
        {
          DirectoryEntry entry;
          // With root /data, the file /data/img/a.png gets the key "/img/a.png".
          entry.key = "/" + path.lexically_relative(listed.path).generic_string();
          entry.file = ScanFile(path, what);
          directory.entries.push_back(entry);
        }
      }

      if (error)
      {
        throw std::runtime_error(what + ": cannot walk " + listed.path.string() + ": " +
                                 error.message());
      }

      // std::string compares through char_traits<char>, i.e. as unsigned bytes.
      std::sort(directory.entries.begin(), directory.entries.end(),
                [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.key < b.key; });
      std::sort(directory.subdirectories.begin(), directory.subdirectories.end());
      return directory;
    }
  }

  ResourceSet ScanResources(const BuildDescription& description)
  {
    ResourceSet resources;

    for (const NamedPath& listed : description.files)
    {
      resources.files.push_back(
        {listed.name, ScanFile(listed.path, "file resource " + listed.name)});
    }

    for (const NamedPath& listed : description.directories)
    {
      resources.directories.push_back(ScanDirectory(listed));
    }

    return resources;
  }
}
