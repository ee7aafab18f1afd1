#pragma once

#include <list>
#include <string>

namespace Morvane
{
  // Collects many small writes into few large blocks: small writes are copied into a pending
  // buffer, which becomes a chunk of its own when it would overflow; a write at least as large
  // as the pending capacity is kept as a chunk by itself. Every chunk is an exact copy of its
  // bytes. Not thread-safe.
  class ChunkedBuffer
  {
  private:
    size_t numBytes_;  // in the chunks, not counting the pending bytes
    std::list<std::string> chunks_;
    std::string pendingBuffer_;  // its size is the pending capacity
    size_t pendingPos_;

    void AddChunkInternal(const char* data, size_t size);

    void FlushPendingBuffer();

  public:
    ChunkedBuffer();

    // Size 0 does nothing.
    void AddChunk(const void* data, size_t size);
    void AddChunk(const std::string& chunk);
    void AddChunk(std::string::const_iterator begin, std::string::const_iterator end);

    size_t GetNumBytes() const { return numBytes_ + pendingPos_; }

    // Keeps the bytes already written; a capacity of 0 makes every write a chunk of its own.
    void SetPendingBufferSize(size_t size);

    size_t GetPendingBufferSize() const { return pendingBuffer_.size(); }

    // Replaces result with every byte in arrival order and leaves the buffer empty.
    void Flatten(std::string& result);

    void Clear();
  };
}
