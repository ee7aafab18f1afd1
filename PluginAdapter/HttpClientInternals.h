// The adapter's private receivers and producers of HttpClient: not part of the public layer.

#pragma once

#include "HttpClient.h"

#include <list>
#include <string>

namespace MorvanePlugins
{
  namespace Internals
  {
    // CheckBodySize for a chunk a body callback hands to the host, which must not throw: 0 with
    // the size as the record carries it, or the error code (after the check's log line) with 0.
    MorvanePluginErrorCode CheckChunkSize(uint32_t& size32, size_t size) noexcept;

    // A body given whole: its only chunk is the whole string (none when empty), moved out.
    class MemoryRequestBody : public HttpClient::IRequestBody
    {
    private:
      std::string body_;
      bool done_;

    public:
      explicit MemoryRequestBody(const std::string& body) : body_(body), done_(body.empty()) {}
      bool ReadNextChunk(std::string& chunk) override;
    };

    // Chunks kept as they come, joined once at the end.
    class ChunkedBuffer
    {
    private:
      std::list<std::string> chunks_;
      size_t size_ = 0;

    public:
      void AddChunk(const void* data, size_t size);
      size_t GetSize() const { return size_; }

      // The chunks joined into the target; the buffer is then empty.
      void Flatten(std::string& target);
    };

    // Collects a streamed answer: headers into a map (the later value wins), chunks in order.
    class MemoryAnswer : public HttpClient::IAnswer
    {
    private:
      HttpHeaders headers_;
      ChunkedBuffer body_;

    public:
      void AddHeader(const std::string& name, const std::string& value) override
      {
        headers_[name] = value;
      }
      void AddChunk(const void* data, size_t size) override { body_.AddChunk(data, size); }

      const HttpHeaders& GetHeaders() const { return headers_; }
      ChunkedBuffer& GetBody() { return body_; }
    };
  }
}
