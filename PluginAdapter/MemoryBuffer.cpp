// Ownership of host-allocated bytes. The services that fill a buffer are in MemoryBufferHost.cpp.

#include "MemoryBuffer.h"

#include "JsonText.h"
#include "PluginContext.h"

#include <MorvaneException.h>

#include <cstring>
#include <limits>
#include <utility>

namespace MorvanePlugins
{
  MemoryBuffer::MemoryBuffer()
  {
    buffer_.data = nullptr;
    buffer_.size = 0;
  }


  // Delegating to the default constructor first has a consequence: the object then counts as
  // built, so a throw from this body runs the destructor.
  MemoryBuffer::MemoryBuffer(const void* data, size_t size) : MemoryBuffer()
  {
    // The host's record carries 32 bits: 4294967295 bytes still pass, while 4294967296 would be
    // cut to 0 by the cast below.
    if (static_cast<uint64_t>(size) > std::numeric_limits<uint32_t>::max())
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_OutOfMemory);
    }

    MorvanePluginContext* context = GetGlobalContext();
    MorvanePluginCreateMemoryBuffer record{&buffer_, static_cast<uint32_t>(size)};
    // Null data is accepted only for size 0, where there is nothing to copy.
    if (context->InvokeService(context, MorvanePluginService_CreateMemoryBuffer, &record) != 0 ||
        (buffer_.data == nullptr && size > 0))
    {
      // The destructor runs after this throw and must not free a pointer left by a failed call.
      buffer_.data = nullptr;
      buffer_.size = 0;
      throw Morvane::MorvaneException(Morvane::ErrorCode_OutOfMemory);
    }

    if (size > 0)
    {
      memcpy(buffer_.data, data, size);
    }
  }


  MemoryBuffer::~MemoryBuffer()
  {
    // A destructor cannot report the missing context; without one the data cannot go back.
    if (buffer_.data != nullptr && HasGlobalContext())
    {
      GetGlobalContext()->Free(buffer_.data);
    }
  }


  void MemoryBuffer::Clear()
  {
    if (buffer_.data != nullptr)
    {
      GetGlobalContext()->Free(buffer_.data);
    }
    buffer_.data = nullptr;
    buffer_.size = 0;
  }


  // Frees the present data, then takes over the other's. Emptying the source leaves one owner, so
  // the data isn't freed twice.
  void MemoryBuffer::Assign(MorvanePluginMemoryBuffer& other)
  {
    Clear();
    buffer_ = other;
    other.data = nullptr;
    other.size = 0;
  }


  void MemoryBuffer::Swap(MemoryBuffer& other)
  {
    std::swap(buffer_.data, other.buffer_.data);
    std::swap(buffer_.size, other.buffer_.size);
  }


  // Gives up ownership without freeing: the caller must free the data, or ignore it when a failed
  // host call left nothing valid.
  MorvanePluginMemoryBuffer MemoryBuffer::Release()
  {
    MorvanePluginMemoryBuffer result = buffer_;
    buffer_.data = nullptr;
    buffer_.size = 0;
    return result;
  }


  void MemoryBuffer::ToString(std::string& target) const
  {
    if (IsEmpty())
    {
      target.clear();
    }
    else
    {
      target.assign(static_cast<const char*>(buffer_.data), buffer_.size);
    }
  }


  // An empty buffer throws ErrorCode_InternalError before any parsing, which sets it apart from
  // bytes that aren't JSON.
  void MemoryBuffer::ToJson(Json::Value& target) const
  {
    if (IsEmpty())
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
    }

    if (!ReadJson(target, buffer_.data, buffer_.size))
    {
      LogError("Cannot convert some memory buffer to JSON");
      throw Morvane::MorvaneException(Morvane::ErrorCode_BadFileFormat);
    }
  }


  // Meant for the code of a call that fills this buffer. On failure the fields are reset without
  // Free, because their content isn't taken as an allocation.
  void MemoryBuffer::Check(MorvanePluginErrorCode code)
  {
    if (code != 0)
    {
      buffer_.data = nullptr;
      buffer_.size = 0;
      throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(code));
    }
  }


  // Like Check, but the two "not there" codes return false instead of throwing; the buffer is
  // empty in that case.
  bool MemoryBuffer::CheckHttp(MorvanePluginErrorCode code)
  {
    if (code == 0)
    {
      return true;
    }

    buffer_.data = nullptr;
    buffer_.size = 0;

    if (code == Morvane::ErrorCode_InexistentItem || code == Morvane::ErrorCode_UnknownResource)
    {
      return false;
    }
    throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(code));
  }
}
