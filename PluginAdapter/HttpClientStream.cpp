// The streamed call of HttpClient (host service 34) and the C callbacks the host calls during
// it. No exception leaves a callback: each becomes the host error code it stands for.

#include "HttpClient.h"

#include "BodySize.h"
#include "HttpClientInternals.h"
#include "PluginContext.h"

#include <MorvaneException.h>

#include <boost/algorithm/string/predicate.hpp>

#include <vector>

namespace MorvanePlugins
{
  namespace
  {
    const char* NullIfEmpty(const std::string& text)
    {
      return text.empty() ? nullptr : text.c_str();
    }

    using Internals::CurrentExceptionCode;

    // The answer pointer is the one ExecuteWithStream put in the record. It must be made from an
    // IAnswer pointer, since the cast back from void does no adjustment or check.
    MorvanePluginErrorCode AnswerAddHeaderCallback(void* answer, const char* name,
                                                   const char* value)
    {
      try
      {
        // A std::string can't be built from a null pointer, so a missing name or value becomes
        // empty text.
        static_cast<HttpClient::IAnswer*>(answer)->AddHeader(name == nullptr ? "" : name,
                                                             value == nullptr ? "" : value);
        return 0;
      }
      catch (...)
      {
        return CurrentExceptionCode();
      }
    }

    MorvanePluginErrorCode AnswerAddChunkCallback(void* answer, const void* data, uint32_t size)
    {
      try
      {
        static_cast<HttpClient::IAnswer*>(answer)->AddChunk(data, size);
        return 0;
      }
      catch (...)
      {
        return CurrentExceptionCode();
      }
    }
  }


  namespace Internals
  {
    // The noexcept holds because CheckBodySize, which throws on a size it refuses, runs inside the
    // try block.
    MorvanePluginErrorCode CheckChunkSize(uint32_t& size32, size_t size) noexcept
    {
      try
      {
        size32 = CheckBodySize(size);
        return 0;
      }
      catch (...)
      {
        size32 = 0;
        return CurrentExceptionCode();
      }
    }


    // For the body "abc", the first call hands out "abc" and returns true, and the second returns
    // false. An empty body starts with done_ set and gives false at once.
    bool MemoryRequestBody::ReadNextChunk(std::string& chunk)
    {
      if (done_)
      {
        return false;
      }
      // Swapping moves the text without a copy; the clear then drops whatever the caller's string
      // held before.
      chunk.swap(body_);
      body_.clear();
      done_ = true;
      return true;
    }


    void ChunkedBuffer::AddChunk(const void* data, size_t size)
    {
      // Empty chunks are dropped, which also keeps a null data pointer with size 0 away from the
      // string constructor.
      if (size > 0)
      {
        chunks_.emplace_back(static_cast<const char*>(data), size);
        size_ += size;
      }
    }


    void ChunkedBuffer::Flatten(std::string& target)
    {
      target.clear();
      // size_ is the sum of the stored chunks, so one allocation is enough for the whole join.
      target.reserve(size_);
      for (const std::string& chunk : chunks_)
      {
        target.append(chunk);
      }
      chunks_.clear();
      size_ = 0;
    }
  }


  // Holds one chunk at a time for the host. Next fetches it, and the getters then describe it
  // until the following Next. The void pointer in each callback is the wrapper itself, which lives
  // on the stack of ExecuteWithStream.
  class HttpClient::RequestBodyWrapper
  {
  private:
    IRequestBody& body_;
    bool done_;
    std::string chunk_;
    uint32_t chunkSize_ = 0;  // chunk_'s size, as CheckChunkSize let it through

  public:
    explicit RequestBodyWrapper(IRequestBody& body) : body_(body), done_(false) {}

    // Starts at 0 even for an empty body: the end shows only after a Next in which the producer
    // returned false.
    static uint8_t IsDone(void* body)
    {
      return static_cast<RequestBodyWrapper*>(body)->done_ ? 1 : 0;
    }

    // The pointer goes stale at the following Next, which clears and refills the string.
    static const void* GetChunkData(void* body)
    {
      return static_cast<RequestBodyWrapper*>(body)->chunk_.data();
    }

    static uint32_t GetChunkSize(void* body)
    {
      return static_cast<RequestBodyWrapper*>(body)->chunkSize_;
    }

    // Advances to the next chunk. Calling it again after the end is refused, so a finished
    // producer isn't asked twice.
    static MorvanePluginErrorCode Next(void* body)
    {
      RequestBodyWrapper& that = *static_cast<RequestBodyWrapper*>(body);
      if (that.done_)
      {
        return Morvane::ErrorCode_BadSequenceOfCalls;
      }

      try
      {
        that.chunk_.clear();
        // Reset before the producer runs: if it throws, or returns false after writing some text,
        // the size still reads 0 and no stale chunk is announced.
        that.chunkSize_ = 0;
        that.done_ = !that.body_.ReadNextChunk(that.chunk_);
        const MorvanePluginErrorCode code =
          that.done_ ? 0 : Internals::CheckChunkSize(that.chunkSize_, that.chunk_.size());
        if (code != 0)
        {
          that.chunk_.clear();
        }
        return code;
      }
      catch (...)
      {
        return CurrentExceptionCode();
      }
    }
  };


  // Builds the header lists, then lets the host pull the body and push the answer through the
  // callbacks. The record points at locals and members, so all of them must stay in place until
  // InvokeService returns.
  void HttpClient::ExecuteWithStream(uint16_t& httpStatus, IAnswer& answer,
                                     IRequestBody& body) const
  {
    std::vector<const char*> names;
    std::vector<const char*> values;
    // One place more than the headers, for the Transfer-Encoding entry that may be added below.
    names.reserve(headers_.size() + 1);
    values.reserve(headers_.size() + 1);

    bool hasTransferEncoding = false;
    for (const auto& header : headers_)
    {
      names.push_back(header.first.c_str());
      values.push_back(header.second.c_str());
      // The header map distinguishes case but HTTP names don't, so a caller's "transfer-encoding"
      // must be recognised too, or the header would go out twice.
      if (boost::iequals(header.first, "Transfer-Encoding"))
      {
        hasTransferEncoding = true;
      }
    }

    if ((method_ == MorvanePluginHttpMethod_Post || method_ == MorvanePluginHttpMethod_Put) &&
        !hasTransferEncoding)
    {
      // String literals last for the whole program, so these pointers are as good as those into
      // headers_.
      names.push_back("Transfer-Encoding");
      values.push_back("chunked");
    }

    MorvanePluginContext* context = GetGlobalContext();
    RequestBodyWrapper wrapper(body);
    const bool hasCertificate = !certificateFile_.empty();

    MorvanePluginChunkedHttpClient record{
      &answer,
      AnswerAddChunkCallback,
      AnswerAddHeaderCallback,
      &httpStatus,
      static_cast<uint32_t>(method_),
      url_.c_str(),
      static_cast<uint32_t>(names.size()),
      names.empty() ? nullptr : names.data(),
      values.empty() ? nullptr : values.data(),
      &wrapper,
      RequestBodyWrapper::IsDone,
      RequestBodyWrapper::GetChunkData,
      RequestBodyWrapper::GetChunkSize,
      RequestBodyWrapper::Next,
      NullIfEmpty(username_),
      NullIfEmpty(password_),
      timeout_,
      NullIfEmpty(certificateFile_),
      hasCertificate ? NullIfEmpty(certificateKeyFile_) : nullptr,
      hasCertificate ? NullIfEmpty(certificateKeyPassword_) : nullptr,
      static_cast<uint8_t>(pkcs11_ ? 1 : 0)};

    const MorvanePluginErrorCode code =
      context->InvokeService(context, MorvanePluginService_ChunkedHttpClient, &record);
    // Parts of the answer may have reached the receiver before the failure, and they aren't taken
    // back.
    if (code != 0)
    {
      throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(code));
    }
  }
}
