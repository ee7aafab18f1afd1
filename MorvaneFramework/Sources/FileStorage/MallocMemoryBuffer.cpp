/*
 * Owns a block of bytes allocated elsewhere together with the function that releases it. Clear is
 * the one place where the release happens: Assign, MoveToString and the destructor all go through
 * it.
 */
#include "FileStorage/MallocMemoryBuffer.h"

#include "MorvaneException.h"

#include <string.h>

namespace Morvane
{
  MallocMemoryBuffer::MallocMemoryBuffer() : buffer_(nullptr), size_(0), free_(nullptr) {}

  MallocMemoryBuffer::~MallocMemoryBuffer()
  {
    try
    {
      Clear();
    }
    catch (const MorvaneException&)
    {
      // Clear() forgets the content before it throws: there is nothing left to release.
    }
  }

  void MallocMemoryBuffer::Assign(void* buffer, uint64_t size, FreeFunction freeFunction)
  {
    Clear();

    if (buffer == nullptr && size != 0)
    {
      throw MorvaneException(ErrorCode_NullPointer);
    }

    if (size != 0 && freeFunction == nullptr)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange, "No valid free() function provided");
    }

    buffer_ = buffer;
    size_ = size;
    free_ = freeFunction;
  }

  void MallocMemoryBuffer::Clear()
  {
    // The fields are emptied before the release, so that a second Clear, or the destructor after a
    // throw, finds nothing to release again.
    void* buffer = buffer_;
    const uint64_t size = size_;
    FreeFunction freeFunction = free_;

    buffer_ = nullptr;
    size_ = 0;
    free_ = nullptr;

    if (buffer == nullptr)
    {
      return;
    }

    if (freeFunction != nullptr)
    {
      freeFunction(buffer);
    }
    else if (size != 0)
    {
      // Assign() refuses this combination: reaching it means the object was corrupted.
      throw MorvaneException(ErrorCode_InternalError);
    }
  }

  void MallocMemoryBuffer::MoveToString(std::string& target)
  {
    // Resized first: if that allocation throws, the buffer still owns its content.
    target.resize(static_cast<size_t>(size_));
    if (size_ != 0)
    {
      memcpy(target.data(), buffer_, static_cast<size_t>(size_));
    }
    Clear();
  }
}
