#pragma once

#include "Archive/Archive.h"

#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // The files below some resources as they were when it was made, for an export that reads
    // them afterwards: a deletion, a modification or a new copy of one of the instances that
    // comes meanwhile changes nothing of what is read (Archive::SnapshotArchivedFiles). Its
    // folder in the storage goes with the object. Not copyable; one thread at a time.
    class ArchiveSnapshot
    {
    public:
      // A resource unknown (or deleted before the snapshot) is ErrorCode_UnknownResource.
      ArchiveSnapshot(Archive& archive,
                      const std::vector<std::pair<ResourceLevel, std::string>>& resources);
      ~ArchiveSnapshot();

      ArchiveSnapshot(const ArchiveSnapshot&) = delete;
      ArchiveSnapshot& operator=(const ArchiveSnapshot&) = delete;

      // In the order of the resources, each one's files in the archive's order; the paths are
      // those of the snapshot.
      const std::vector<ArchivedFile>& GetFiles() const { return files_; }

    private:
      std::string folder_;
      std::vector<ArchivedFile> files_;
    };
  }
}
