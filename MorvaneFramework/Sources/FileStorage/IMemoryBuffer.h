#pragma once

#include <string>

namespace Morvane
{
  // An owned block of bytes, as a storage area hands back what it read. Not copyable; the owner
  // of the object owns the bytes.
  class IMemoryBuffer
  {
  public:
    IMemoryBuffer() = default;

    virtual ~IMemoryBuffer() {}

    IMemoryBuffer(const IMemoryBuffer&) = delete;
    IMemoryBuffer& operator=(const IMemoryBuffer&) = delete;

    // The target receives the bytes; the buffer is left empty.
    virtual void MoveToString(std::string& target) = 0;

    // Null is allowed for an empty buffer.
    virtual const void* GetData() const = 0;

    virtual size_t GetSize() const = 0;
  };
}
