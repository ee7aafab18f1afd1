#pragma once

#include "CStringMatcher.h"
#include "ChunkedBuffer.h"

#include <map>
#include <string>

namespace Morvane
{
  // Reads a multipart body (RFC 2046) as it arrives, in chunks of any size, and hands each part to
  // the handler once the part is complete: its headers (lower-case names) and its body, which
  // stays valid only during the call. Only bytes not yet handed over are kept, so memory is
  // bounded by the largest part plus the block size, whatever the body's size. A preamble before
  // the first boundary is skipped; bytes after the closing boundary are ignored. Malformed
  // input throws ErrorCode_NetworkProtocol (or ErrorCode_ParameterOutOfRange for a negative
  // part length); the reader is then unusable. Not thread-safe.
  class MultipartStreamReader
  {
  public:
    typedef std::map<std::string, std::string> HttpHeaders;

    class IHandler
    {
    public:
      virtual ~IHandler() {}

      virtual void ProcessPart(const HttpHeaders& headers, const void* part, size_t size) = 0;
    };

  private:
    enum State
    {
      State_UnusedArea,  // before the first boundary
      State_Content,
      State_Done
    };

    State state_;
    IHandler* handler_;
    CStringMatcher headersMatcher_;
    CStringMatcher boundaryMatcher_;
    ChunkedBuffer buffer_;
    size_t blockSize_;

    void ParseStream();

    void ParseBlock(const char* begin, const char* end);

    // Returns false when the part at `current` is not complete yet; otherwise hands it over and
    // moves `current` past it.
    bool ParsePart(const char*& current, const char* end);

  public:
    explicit MultipartStreamReader(const std::string& boundary);

    // Parts are only read while a handler is set; bytes added before are dropped.
    void SetHandler(IHandler& handler) { handler_ = &handler; }

    // How many buffered bytes accumulate between two parses of the buffer; 0 throws
    // ErrorCode_ParameterOutOfRange.
    void SetBlockSize(size_t size);

    size_t GetBlockSize() const { return blockSize_; }

    void AddChunk(const void* chunk, size_t size);

    void AddChunk(const std::string& chunk);

    // Parses what is still buffered. A part that is still incomplete is dropped without error:
    // a body cut short yields its complete parts only.
    void CloseStream();

    // The "content-type" header, if any.
    static bool GetMainContentType(std::string& contentType, const HttpHeaders& headers);

    // "multipart/related; type=...; boundary=...": the lower-case content type, the "type"
    // argument (lower case) and the boundary, without surrounding double quotes. False unless
    // the value has a non-empty content type and a non-empty boundary.
    static bool ParseMultipartContentType(std::string& contentType, std::string& subType,
                                          std::string& boundary, const std::string& header);

    // "form-data; name=file; filename=\"a.dcm\"": the lower-case main value and the arguments
    // (lower-case names, values without surrounding double quotes). False for an empty main
    // value, an argument with two "=" or an argument given twice (logged).
    static bool ParseHeaderArguments(std::string& main,
                                     std::map<std::string, std::string>& arguments,
                                     const std::string& header);
  };
}
