#pragma once

#include "FileStorage/IStorageArea.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Morvane
{
  // Attachments held in memory, for tests and for stores that need not outlive the process.
  // Safe for concurrent use: one mutex guards the map for the whole of each operation (never
  // while logging).
  class MemoryStorageArea : public IStorageArea
  {
  private:
    typedef std::map<std::string, std::unique_ptr<std::string>> Content;

    std::mutex mutex_;
    Content content_;

  public:
    // Null content with a size above 0 throws ErrorCode_NullPointer; a stored uuid throws
    // ErrorCode_InternalError. No check that the uuid is one.
    void Create(const std::string& uuid, const void* content, size_t size,
                FileContentType type) override;

    // An unknown uuid throws ErrorCode_InexistentFile.
    std::unique_ptr<IMemoryBuffer> Read(const std::string& uuid, FileContentType type) override;

    // end below start, or beyond the content, throws ErrorCode_BadRange; start equal to end gives
    // an empty buffer without looking the uuid up.
    std::unique_ptr<IMemoryBuffer> ReadRange(const std::string& uuid, FileContentType type,
                                             uint64_t start, uint64_t end) override;

    bool HasReadRange() const override { return true; }

    void Remove(const std::string& uuid, FileContentType type) override;
  };
}
