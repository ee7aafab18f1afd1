/*
 * Keeps each blob as a heap string in a map keyed by UUID, and copies bytes both on the way in and
 * on the way out, so callers never hold a pointer into the map. The mutex covers the map lookups
 * and the copies out; logging, argument checks and the copy in happen before it is taken. The type
 * of an attachment is only logged, never stored, so a read with another type gives the same bytes.
 */
#include "FileStorage/MemoryStorageArea.h"

#include "FileStorage/StringMemoryBuffer.h"
#include "Logging.h"
#include "MorvaneException.h"
#include "Toolbox.h"

namespace Morvane
{
  namespace
  {
    // An entry without its content is an inconsistency of the store itself.
    const std::string& ContentOf(const std::unique_ptr<std::string>& stored)
    {
      if (stored == nullptr)
      {
        throw MorvaneException(ErrorCode_InternalError);
      }
      return *stored;
    }
  }

  void MemoryStorageArea::Create(const std::string& uuid, const void* content, size_t size,
                                 FileContentType type)
  {
    LOG(INFO) << "Creating attachment \"" << uuid << "\" of \"" << static_cast<int>(type)
              << "\" type (size: " << Toolbox::GetHumanFileSize(size) << ")";

    if (content == nullptr && size != 0)
    {
      throw MorvaneException(ErrorCode_NullPointer);
    }

    // The copy is made before taking the lock, so that a large blob does not hold readers up.
    std::unique_ptr<std::string> copy(
      size == 0 ? new std::string : new std::string(static_cast<const char*>(content), size));

    std::lock_guard<std::mutex> lock(mutex_);
    // Tested and inserted under the same lock, so the second of two writers of one UUID is
    // refused.
    if (content_.find(uuid) != content_.end())
    {
      throw MorvaneException(ErrorCode_InternalError);
    }
    content_[uuid] = std::move(copy);
  }

  std::unique_ptr<IMemoryBuffer> MemoryStorageArea::Read(const std::string& uuid,
                                                         FileContentType type)
  {
    LOG(INFO) << "Reading attachment \"" << uuid << "\" of \"" << static_cast<int>(type)
              << "\" content type";

    // Held until the copy is done: a concurrent Remove could otherwise free the string being read.
    std::lock_guard<std::mutex> lock(mutex_);
    const Content::const_iterator found = content_.find(uuid);
    if (found == content_.end())
    {
      throw MorvaneException(ErrorCode_InexistentFile);
    }
    return StringMemoryBuffer::CreateFromCopy(ContentOf(found->second));
  }

  std::unique_ptr<IMemoryBuffer> MemoryStorageArea::ReadRange(const std::string& uuid,
                                                              FileContentType type, uint64_t start,
                                                              uint64_t end)
  {
    LOG(INFO) << "Reading attachment \"" << uuid << "\" of \"" << static_cast<int>(type)
              << "\" content type (range from " << start << " to " << end << ")";

    if (end < start)
    {
      throw MorvaneException(ErrorCode_BadRange);
    }

    if (end == start)
    {
      std::string empty;
      return StringMemoryBuffer::CreateFromSwap(empty);
    }

    std::lock_guard<std::mutex> lock(mutex_);
    const Content::const_iterator found = content_.find(uuid);
    if (found == content_.end())
    {
      throw MorvaneException(ErrorCode_InexistentFile);
    }

    const std::string& content = ContentOf(found->second);
    // Since start is below end here, this one test bounds both, and the casts to size_t below lose
    // nothing. With 10 bytes, [4, 10) passes and [4, 11) throws.
    if (content.size() < end)
    {
      throw MorvaneException(ErrorCode_BadRange);
    }
    return StringMemoryBuffer::CreateFromCopy(content, static_cast<size_t>(start),
                                              static_cast<size_t>(end));
  }

  void MemoryStorageArea::Remove(const std::string& uuid, FileContentType type)
  {
    LOG(INFO) << "Deleting attachment \"" << uuid << "\" of type " << static_cast<int>(type);

    // Declared before the lock because locals are destroyed in reverse order; declared after it,
    // the string would be freed with the mutex held.
    std::unique_ptr<std::string> removed;  // freed after the lock is released

    std::lock_guard<std::mutex> lock(mutex_);
    const Content::iterator found = content_.find(uuid);
    if (found == content_.end())
    {
      return;
    }

    // Called for its check alone: a null entry throws before anything is erased.
    ContentOf(found->second);
    removed = std::move(found->second);
    content_.erase(found);
  }
}
