#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // What is wrong with a multipart body; each reader words it for its own callers.
    enum MultipartFaultKind
    {
      MultipartFault_NoPart,             // the body ended before its first boundary
      MultipartFault_EndInPart,          // it ended inside a part's bytes
      MultipartFault_EndAfterBoundary,   // it ended on the line of a boundary
      MultipartFault_EndInHeaders,       // it ended inside the headers of a part
      MultipartFault_TextAfterBoundary,  // a boundary is followed by more than blanks
      MultipartFault_LongBoundaryLine,   // the line of a boundary does not end
      MultipartFault_LongHeaders,        // the headers of a part do not end
      MultipartFault_NamelessHeader      // a header line without a colon, or with nothing before it
    };

    struct MultipartFault
    {
      MultipartFaultKind kind;
      std::string line;  // the header line, for MultipartFault_NamelessHeader
    };

    // The one reader of multipart bodies (RFC 2046) of the dev host: bytes are added as they
    // come, in pieces of any size, and Next() tells what they hold, one event at a time. It holds
    // the bytes added and not read yet, at most a delimiter's length of them once their events
    // were taken, and the headers of one part: never a part whole. The preamble and the epilogue
    // are skipped. A part ends only once the line of the delimiter after it was read whole, so
    // that a body cut there or garbled there never passes for a complete part. Faults throw
    // MultipartFault, from the call that finds them. Not thread-safe: one parser per body.
    class MultipartParser
    {
    public:
      typedef std::vector<std::pair<std::string, std::string>> Headers;

      enum Event
      {
        Event_NeedMore,   // every byte added was read: Add more, or Close at the end
        Event_PartBegin,  // GetHeaders() holds the new part's headers
        Event_PartData,   // GetData() and GetSize() hold the next bytes of the part
        Event_PartEnd,
        Event_End  // the closing delimiter was read; what follows is ignored
      };

      MultipartParser(const std::string& boundary, size_t maximumHeadersSize);

      // The bytes of the last Event_PartData are no longer valid once bytes are added.
      void Add(const char* data, size_t size);

      Event Next();

      // Header names as sent and values, both without surrounding blanks, in the order sent.
      const Headers& GetHeaders() const { return headers_; }

      const char* GetData() const { return buffer_.data(); }
      size_t GetSize() const { return consumed_; }

      // No more bytes will come: throws the fault of a body that ended before its closing
      // delimiter.
      void Close() const;

    private:
      enum State
      {
        State_Preamble,
        State_AfterDelimiter,
        State_Headers,
        State_Body,
        State_Epilogue
      };

      // Drops the bytes handed out by the last event.
      void Consume();

      // Reads the line after a delimiter; false when it needs more bytes.
      bool ReadDelimiterLine();

      // Reads the headers up to their empty line; false when they need more bytes.
      bool ReadHeaders();

      const std::string delimiter_;  // CRLF "--" boundary
      const size_t maximumHeadersSize_;
      State state_ = State_Preamble;
      bool inPart_ = false;  // a part began and did not end yet
      // Begins with a CRLF, so that a delimiter that opens the body is found.
      std::string buffer_ = "\r\n";
      size_t consumed_ = 0;  // bytes at the start of the buffer that the last event handed out
      Headers headers_;
    };
  }
}
