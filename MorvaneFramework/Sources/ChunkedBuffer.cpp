#include "ChunkedBuffer.h"

#include <cstring>

namespace Morvane
{
  ChunkedBuffer::ChunkedBuffer() : numBytes_(0), pendingBuffer_(16384, '\0'), pendingPos_(0) {}

  void ChunkedBuffer::AddChunkInternal(const char* data, size_t size)
  {
    if (size > 0)
    {
      chunks_.emplace_back(data, size);
      numBytes_ += size;
    }
  }

  void ChunkedBuffer::FlushPendingBuffer()
  {
    AddChunkInternal(pendingBuffer_.data(), pendingPos_);
    pendingPos_ = 0;
  }

  void ChunkedBuffer::AddChunk(const void* data, size_t size)
  {
    if (size == 0)
    {
      return;
    }
    const char* bytes = static_cast<const char*>(data);
    if (pendingPos_ + size <= pendingBuffer_.size())
    {
      memcpy(pendingBuffer_.data() + pendingPos_, bytes, size);
      pendingPos_ += size;
      return;
    }

    FlushPendingBuffer();
    if (pendingBuffer_.empty() || size >= pendingBuffer_.size())
    {
      AddChunkInternal(bytes, size);
    }
    else
    {
      memcpy(pendingBuffer_.data(), bytes, size);
      pendingPos_ = size;
    }
  }

  void ChunkedBuffer::AddChunk(const std::string& chunk)
  {
    AddChunk(chunk.data(), chunk.size());
  }

  void ChunkedBuffer::AddChunk(std::string::const_iterator begin, std::string::const_iterator end)
  {
    if (begin < end)
    {
      AddChunk(&*begin, static_cast<size_t>(end - begin));
    }
  }

  void ChunkedBuffer::SetPendingBufferSize(size_t size)
  {
    FlushPendingBuffer();
    pendingBuffer_.resize(size);
  }

  void ChunkedBuffer::Flatten(std::string& result)
  {
    FlushPendingBuffer();
    if (chunks_.size() == 1 && result.capacity() < numBytes_)
    {
      // A large write kept whole: hand it over rather than copy it.
      result.swap(chunks_.front());
    }
    else
    {
      // Appended rather than resized, so that the bytes are written once, and into the
      // result's own allocation when it is large enough (a caller may reuse one string).
      result.clear();
      result.reserve(numBytes_);
      for (const std::string& chunk : chunks_)
      {
        result.append(chunk);
      }
    }
    Clear();
  }

  void ChunkedBuffer::Clear()
  {
    chunks_.clear();
    numBytes_ = 0;
    pendingPos_ = 0;
  }
}
