/*
 * Ties a snapshot folder to the lifetime of an object: the constructor creates and fills it, the
 * destructor removes it.
 */
#include "Archive/ArchiveSnapshot.h"

#include <filesystem>

namespace Morvane
{
  namespace DevHost
  {
    ArchiveSnapshot::ArchiveSnapshot(
      Archive& archive, const std::vector<std::pair<ResourceLevel, std::string>>& resources) :
      folder_(archive.CreateSnapshotFolder())
    {
      // An object whose constructor throws gets no destructor call, so the folder must be removed
      // here.
      try
      {
        archive.SnapshotArchivedFiles(files_, resources, folder_);
      }
      catch (...)
      {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
      }
    }

    ArchiveSnapshot::~ArchiveSnapshot()
    {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
}
