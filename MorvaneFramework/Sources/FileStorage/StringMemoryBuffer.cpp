/*
 * Wraps a string as a memory buffer, filled by swap or by copy and emptied by swap, so that bytes
 * just read can reach their final string without being copied.
 */
#include "FileStorage/StringMemoryBuffer.h"

#include "MorvaneException.h"

namespace Morvane
{
  std::unique_ptr<StringMemoryBuffer> StringMemoryBuffer::CreateFromSwap(std::string& buffer)
  {
    std::unique_ptr<StringMemoryBuffer> result(new StringMemoryBuffer);
    result->buffer_.swap(buffer);
    buffer.clear();
    return result;
  }

  std::unique_ptr<StringMemoryBuffer> StringMemoryBuffer::CreateFromCopy(const std::string& buffer)
  {
    std::unique_ptr<StringMemoryBuffer> result(new StringMemoryBuffer);
    result->buffer_ = buffer;
    return result;
  }

  std::unique_ptr<StringMemoryBuffer> StringMemoryBuffer::CreateFromCopy(const std::string& buffer,
                                                                         size_t start, size_t end)
  {
    // Checked before the subtraction, which would wrap around if end were below start. For
    // "abcdef", 2 and 5 give "cde".
    if (start > end || end > buffer.size())
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }

    std::unique_ptr<StringMemoryBuffer> result(new StringMemoryBuffer);
    result->buffer_.assign(buffer, start, end - start);
    return result;
  }

  void StringMemoryBuffer::MoveToString(std::string& target)
  {
    target.swap(buffer_);
    // Drops the target's former content, which the swap left here.
    buffer_.clear();
  }

  const void* StringMemoryBuffer::GetData() const
  {
    return buffer_.empty() ? nullptr : buffer_.data();
  }
}
