#pragma once

#include "DicomWeb/MultipartParser.h"
#include "Rest/RestRequest.h"

#include <functional>
#include <istream>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Reads a multipart body (RFC 2046) from a stream with a MultipartParser, part after part as
    // the caller asks for them (STOW-RS stores them one by one), holding at most a piece of
    // 64 KiB and one part's headers in memory: a part's bytes go to a sink as they come. The
    // preamble and the epilogue are skipped. Throws MorvaneException(ErrorCode_BadRequest) with
    // the reason when the body is not multipart with this boundary, or ends inside a part.
    // Not thread-safe.
    class MultipartReader
    {
    public:
      MultipartReader(std::istream& input, const std::string& boundary);

      // Moves to the next part (skipping what is left of the current one) and reads its headers
      // (names as sent); false after the last part.
      bool NextPart(RestPairs& headers);

      // Hands the current part's bytes to the sink, in pieces; once per part.
      void ReadBody(const std::function<void(const char* data, size_t size)>& sink);

    private:
      // The next event of the parser, reading the stream as it needs.
      MultipartParser::Event Advance();

      std::istream& input_;
      MultipartParser parser_;
      std::string piece_;
      bool inBody_ = false;
    };
  }
}
