#pragma once

#include "FileStorage/IStorageArea.h"

#include <set>
#include <string>

namespace Morvane
{
  // Attachments as files of a two-level folder tree: root/4d/8e/4d8e....
  //
  // A blob is written under a temporary name in its final folder and renamed into place only
  // once every byte is written (and, with fsync, on disk), so that a crash or a full disk never
  // leaves a half-written file under the attachment's name; a failed write removes its
  // temporary file. Only a process killed in the middle of a write can leave one behind; its
  // name is not a UUID, so ListAllFiles never reports it.
  //
  // Takes no lock: attachments are told apart by their UUIDs, and two writers of the same UUID
  // cannot both succeed (the second throws ErrorCode_InternalError).
  class FilesystemStorage : public IStorageArea
  {
  private:
    std::string root_;
    bool fsync_;

  public:
    // Creates the root and its missing parents; the errors of SystemToolbox::MakeDirectory pass
    // through.
    explicit FilesystemStorage(const std::string& root);

    FilesystemStorage(const std::string& root, bool fsync);

    // A text that is not a UUID throws ErrorCode_ParameterOutOfRange.
    std::string GetPath(const std::string& uuid) const;

    // Up to three attempts. An element of the path that is a file throws
    // ErrorCode_DirectoryIsRegularFile at once; a write that keeps failing throws the last
    // ErrorCode_CannotWriteFile.
    void Create(const std::string& uuid, const void* content, size_t size,
                FileContentType type) override;

    // The errors of SystemToolbox::ReadFile pass through (ErrorCode_NotARegularFile for a
    // missing attachment).
    std::unique_ptr<IMemoryBuffer> Read(const std::string& uuid, FileContentType type) override;

    // As SystemToolbox::ReadFileRange; an end beyond the file throws
    // ErrorCode_ParameterOutOfRange.
    std::unique_ptr<IMemoryBuffer> ReadRange(const std::string& uuid, FileContentType type,
                                             uint64_t start, uint64_t end) override;

    bool HasReadRange() const override { return true; }

    // Never fails for a missing file; removes the file's two folders once they are empty.
    void Remove(const std::string& uuid, FileContentType type) override;

    // The UUIDs of the files that lie where GetPath puts them; anything else under the root is
    // ignored, as is any entry that cannot be examined.
    void ListAllFiles(std::set<std::string>& result) const;

    // Removes every listed attachment.
    void Clear();

    // ErrorCode_InexistentFile when the attachment cannot be examined.
    uint64_t GetSize(const std::string& uuid) const;

    // Of the file system that holds the root, in bytes; a failure throws
    // ErrorCode_InternalError.
    uint64_t GetCapacity() const;

    uint64_t GetAvailableSpace() const;
  };
}
