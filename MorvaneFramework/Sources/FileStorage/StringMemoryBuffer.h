#pragma once

#include "FileStorage/IMemoryBuffer.h"

#include <memory>
#include <string>

namespace Morvane
{
  // A memory buffer that holds its bytes in a string.
  class StringMemoryBuffer : public IMemoryBuffer
  {
  private:
    std::string buffer_;

  public:
    // Takes the string's content without copying it; `buffer` is left empty.
    static std::unique_ptr<StringMemoryBuffer> CreateFromSwap(std::string& buffer);

    static std::unique_ptr<StringMemoryBuffer> CreateFromCopy(const std::string& buffer);

    // Characters [start, end) of the string; end beyond the string or below start throws
    // ErrorCode_ParameterOutOfRange.
    static std::unique_ptr<StringMemoryBuffer> CreateFromCopy(const std::string& buffer,
                                                              size_t start, size_t end);

    void MoveToString(std::string& target) override;

    // Null when the buffer is empty.
    const void* GetData() const override;

    size_t GetSize() const override { return buffer_.size(); }
  };
}
