#include "MultipartStreamReader.h"

#include "MorvaneException.h"
#include "Toolbox.h"

#include <boost/lexical_cast.hpp>

#include <algorithm>

#include <cstring>

namespace Morvane
{
  namespace
  {
    // The header lines of a part, between the line after its boundary and the blank line.
    void ParseHeaders(MultipartStreamReader::HttpHeaders& headers, const char* begin,
                      const char* end)
    {
      std::vector<std::string> lines;
      Toolbox::TokenizeString(lines, std::string(begin, end), '\n');
      for (const std::string& line : lines)
      {
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
        {
          std::string name = Toolbox::StripSpaces(line.substr(0, colon));
          Toolbox::ToLowerCase(name);
          headers[name] = Toolbox::StripSpaces(line.substr(colon + 1));
        }
      }
    }

    int64_t ReadContentLength(const std::string& value)
    {
      int64_t length = 0;
      try
      {
        length = boost::lexical_cast<int64_t>(value);
      }
      catch (boost::bad_lexical_cast&)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol,
                               "Invalid content-length in a multipart stream: " + value);
      }
      if (length < 0)
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }
      return length;
    }
  }

  MultipartStreamReader::MultipartStreamReader(const std::string& boundary) :
    state_(State_UnusedArea),
    handler_(nullptr),
    headersMatcher_("\r\n\r\n"),
    boundaryMatcher_("--" + boundary),
    blockSize_(10 * 1024 * 1024)
  {
  }

  void MultipartStreamReader::SetBlockSize(size_t size)
  {
    if (size == 0)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    blockSize_ = size;
  }

  void MultipartStreamReader::ParseStream()
  {
    if (handler_ == nullptr || state_ == State_Done)
    {
      return;
    }
    std::string block;
    buffer_.Flatten(block);
    ParseBlock(block.data(), block.data() + block.size());
  }

  bool MultipartStreamReader::ParsePart(const char*& current, const char* end)
  {
    const size_t boundaryLength = boundaryMatcher_.GetPattern().size();

    // From the line end after the boundary, so that a part without headers ("--b\r\n\r\n") has
    // its blank line found right there rather than somewhere in its body.
    if (!headersMatcher_.Apply(current + boundaryLength, end))
    {
      return false;
    }
    const char* headersBegin =
      std::min(current + boundaryLength + 2, headersMatcher_.GetMatchBegin());
    HttpHeaders headers;
    ParseHeaders(headers, headersBegin, headersMatcher_.GetMatchBegin());

    const char* body = headersMatcher_.GetMatchEnd();
    uint64_t bodySize = 0;
    const HttpHeaders::const_iterator length = headers.find("content-length");
    if (length != headers.end())
    {
      bodySize = static_cast<uint64_t>(ReadContentLength(length->second));
    }
    else
    {
      if (!boundaryMatcher_.Apply(body, end))
      {
        return false;
      }
      const size_t distance = static_cast<size_t>(boundaryMatcher_.GetMatchBegin() - body);
      if (distance < 2)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol);
      }
      bodySize = distance - 2;
    }

    // Compared in 64 bits unsigned: bodySize is below 2^63, so adding 2 cannot wrap.
    if (static_cast<uint64_t>(end - body) < bodySize + 2)
    {
      return false;
    }
    const char* bodyEnd = body + bodySize;
    if (bodyEnd[0] != '\r' || bodyEnd[1] != '\n')
    {
      throw MorvaneException(ErrorCode_NetworkProtocol, "No endline at the end of a part");
    }
    handler_->ProcessPart(headers, body, static_cast<size_t>(bodySize));
    current = bodyEnd + 2;
    return true;
  }

  void MultipartStreamReader::ParseBlock(const char* begin, const char* end)
  {
    if (handler_ == nullptr || begin == end || state_ == State_Done)
    {
      return;
    }

    const std::string& boundary = boundaryMatcher_.GetPattern();
    const char* current = begin;
    if (state_ == State_UnusedArea)
    {
      if (!boundaryMatcher_.Apply(begin, end))
      {
        // The preamble is never read: keep only what could be the start of a boundary split
        // across chunks, so that a body without any boundary is not held in memory.
        const size_t keep = std::min(static_cast<size_t>(end - begin), boundary.size() - 1);
        buffer_.AddChunk(end - keep, keep);
        return;
      }
      current = boundaryMatcher_.GetMatchBegin();
      state_ = State_Content;
    }

    while (static_cast<size_t>(end - current) >= boundary.size() + 2)
    {
      if (memcmp(current, boundary.data(), boundary.size()) == 0 &&
          current[boundary.size()] == '-' && current[boundary.size() + 1] == '-')
      {
        state_ = State_Done;
        return;
      }
      if (memcmp(current, boundary.data(), boundary.size()) != 0 ||
          current[boundary.size()] != '\r' || current[boundary.size() + 1] != '\n')
      {
        throw MorvaneException(ErrorCode_NetworkProtocol,
                               "Garbage between two items in a multipart stream");
      }
      if (!ParsePart(current, end))
      {
        break;
      }
    }

    if (current < end)
    {
      buffer_.AddChunk(current, static_cast<size_t>(end - current));
    }
  }

  void MultipartStreamReader::AddChunk(const void* chunk, size_t size)
  {
    if (size == 0 || state_ == State_Done)
    {
      return;
    }
    const char* data = static_cast<const char*>(chunk);
    if (buffer_.GetNumBytes() == 0)
    {
      ParseBlock(data, data + size);
    }
    else
    {
      const size_t before = buffer_.GetNumBytes() / blockSize_;
      buffer_.AddChunk(data, size);
      if (buffer_.GetNumBytes() / blockSize_ != before)
      {
        ParseStream();
      }
    }
  }

  void MultipartStreamReader::AddChunk(const std::string& chunk)
  {
    AddChunk(chunk.data(), chunk.size());
  }

  void MultipartStreamReader::CloseStream()
  {
    if (buffer_.GetNumBytes() != 0)
    {
      ParseStream();
    }
  }
}
