#pragma once

#include "FileStorage/FileContentType.h"
#include "FileStorage/IMemoryBuffer.h"

#include <memory>
#include <stdint.h>
#include <string>

namespace Morvane
{
  // A store of opaque blobs (attachments) keyed by a UUID. Not copyable. Whether calls may run
  // concurrently is said by each implementation.
  class IStorageArea
  {
  public:
    IStorageArea() = default;

    virtual ~IStorageArea() {}

    IStorageArea(const IStorageArea&) = delete;
    IStorageArea& operator=(const IStorageArea&) = delete;

    // A uuid that is already stored throws ErrorCode_InternalError.
    virtual void Create(const std::string& uuid, const void* content, size_t size,
                        FileContentType type) = 0;

    virtual std::unique_ptr<IMemoryBuffer> Read(const std::string& uuid, FileContentType type) = 0;

    // Bytes [start, end) of the attachment.
    virtual std::unique_ptr<IMemoryBuffer> ReadRange(const std::string& uuid, FileContentType type,
                                                     uint64_t start, uint64_t end) = 0;

    virtual bool HasReadRange() const = 0;

    // Removing what is not there is no error.
    virtual void Remove(const std::string& uuid, FileContentType type) = 0;
  };
}
