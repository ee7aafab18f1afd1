#pragma once

#include "FileStorage/IMemoryBuffer.h"

#include <stdint.h>

namespace Morvane
{
  // A memory buffer over bytes allocated elsewhere, returned through the release function given
  // with them (free() for malloc'ed memory, a host's own function for its memory).
  class MallocMemoryBuffer : public IMemoryBuffer
  {
  public:
    typedef void (*FreeFunction)(void* buffer);

  private:
    void* buffer_;
    uint64_t size_;
    FreeFunction free_;

  public:
    MallocMemoryBuffer();

    // Releases the content; never fails.
    ~MallocMemoryBuffer() override;

    // Releases the current content first, then takes ownership of `buffer`. Null with a size
    // above 0 throws ErrorCode_NullPointer; a size above 0 without a release function throws
    // ErrorCode_ParameterOutOfRange. After either refusal the buffer is empty and `buffer` still
    // belongs to the caller. With size 0 and no release function, the pointer is kept but never
    // released.
    void Assign(void* buffer, uint64_t size, FreeFunction freeFunction);

    // Calls the release function on the content and becomes empty.
    void Clear();

    void MoveToString(std::string& target) override;

    const void* GetData() const override { return buffer_; }

    size_t GetSize() const override { return static_cast<size_t>(size_); }
  };
}
