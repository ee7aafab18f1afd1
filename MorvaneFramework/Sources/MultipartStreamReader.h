#pragma once

#include "CStringMatcher.h"

#include <cstdint>
#include <map>
#include <string>

namespace Morvane
{
  // Reads a multipart body (RFC 2046) as it arrives, in chunks of any size, and hands each part to
  // the handler as soon as the chunk that completes it is added: its headers (lower-case names)
  // and its body, which stays valid only during the call. Only the part not yet complete is
  // kept, so memory is bounded by the largest part plus one chunk, whatever the body's size; each
  // byte is searched once, however finely the body is cut. A preamble before the first boundary
  // is skipped; bytes after the closing boundary are ignored. Malformed input throws
  // ErrorCode_NetworkProtocol (or ErrorCode_ParameterOutOfRange for a negative part length) from
  // the call that brings the fault; the reader is then unusable. Not thread-safe.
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
    // The part at the start of the buffer, as far as it was read. Offsets count from its
    // boundary, or from its body for bodySearched.
    struct PendingPart
    {
      size_t headersSearched = 0;  // searched in vain for the blank line up to there
      bool headersRead = false;
      HttpHeaders headers;
      size_t bodyOffset = 0;
      bool hasLength = false;  // bodySize known, from "content-length" or the next boundary
      uint64_t bodySize = 0;
      size_t bodySearched = 0;  // searched in vain for the next boundary up to there
    };

    PendingPart pending_;
    // The bytes not parsed yet, from the boundary of a part still incomplete (or the end of a
    // preamble). One contiguous string whose allocation serves the whole stream: a chunk is
    // copied once, into it, and parsed where it lies.
    std::string buffer_;
    size_t blockSize_;

    void ParseStream();

    // Returns where the bytes not parsed yet begin (end once the closing boundary is read).
    const char* ParseBlock(const char* begin, const char* end);

    // Returns false when the part at `current` is not complete yet; otherwise hands it over and
    // moves `current` past it.
    bool ParsePart(const char*& current, const char* end);

  public:
    explicit MultipartStreamReader(const std::string& boundary);

    // Parts are only read while a handler is set; bytes added before are dropped.
    void SetHandler(IHandler& handler) { handler_ = &handler; }

    // Kept for callers that tune it (0 throws ErrorCode_ParameterOutOfRange), but it changes
    // neither what is read nor when: the buffer is parsed at every chunk, from where the last
    // parse stopped, rather than once per block.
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
