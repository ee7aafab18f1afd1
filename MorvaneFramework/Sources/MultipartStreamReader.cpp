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
    blockSize_(size_t{10} * 1024 * 1024)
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
    const char* begin = buffer_.data();
    const char* rest = begin;
    try
    {
      rest = ParseBlock(begin, begin + buffer_.size());
    }
    catch (...)
    {
      // Refused bytes are dropped, as in a chunk parsed directly: kept, they would be read again
      // with the next chunk, handing the parts before the fault over a second time.
      buffer_.clear();
      throw;
    }
    buffer_.erase(0, static_cast<size_t>(rest - begin));
  }

  bool MultipartStreamReader::ParsePart(const char*& current, const char* end)
  {
    const size_t boundaryLength = boundaryMatcher_.GetPattern().size();

    // What is learnt of a part that is not complete yet is kept (its headers, how far its end was
    // searched in vain), so that a part arriving in many chunks is searched and parsed once.
    if (!pending_.headersRead)
    {
      // From the line end after the boundary, so that a part without headers ("--b\r\n\r\n")
      // has its blank line found right there rather than somewhere in its body.
      const size_t available = static_cast<size_t>(end - current);
      if (!headersMatcher_.Apply(current + std::max(boundaryLength, pending_.headersSearched), end))
      {
        pending_.headersSearched =
          std::max(boundaryLength, available - (headersMatcher_.GetPattern().size() - 1));
        return false;
      }
      const char* headersBegin =
        std::min(current + boundaryLength + 2, headersMatcher_.GetMatchBegin());
      ParseHeaders(pending_.headers, headersBegin, headersMatcher_.GetMatchBegin());
      pending_.bodyOffset = static_cast<size_t>(headersMatcher_.GetMatchEnd() - current);
      const HttpHeaders::const_iterator length = pending_.headers.find("content-length");
      pending_.hasLength = (length != pending_.headers.end());
      if (pending_.hasLength)
      {
        pending_.bodySize = static_cast<uint64_t>(ReadContentLength(length->second));
      }
      pending_.headersRead = true;
    }

    const char* body = current + pending_.bodyOffset;
    if (!pending_.hasLength)
    {
      if (!boundaryMatcher_.Apply(body + pending_.bodySearched, end))
      {
        const size_t searched = static_cast<size_t>(end - body);
        pending_.bodySearched = (searched < boundaryLength ? 0 : searched - (boundaryLength - 1));
        return false;
      }
      const size_t distance = static_cast<size_t>(boundaryMatcher_.GetMatchBegin() - body);
      if (distance < 2)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol);
      }
      pending_.bodySize = distance - 2;
      pending_.hasLength = true;
    }

    // Compared in 64 bits unsigned: the size is below 2^63, so adding 2 cannot wrap.
    if (static_cast<uint64_t>(end - body) < pending_.bodySize + 2)
    {
      return false;
    }
    const char* bodyEnd = body + pending_.bodySize;
    if (bodyEnd[0] != '\r' || bodyEnd[1] != '\n')
    {
      throw MorvaneException(ErrorCode_NetworkProtocol, "No endline at the end of a part");
    }
    PendingPart part;
    std::swap(part, pending_);
    handler_->ProcessPart(part.headers, body, static_cast<size_t>(part.bodySize));
    current = bodyEnd + 2;
    return true;
  }

  const char* MultipartStreamReader::ParseBlock(const char* begin, const char* end)
  {
    if (handler_ == nullptr || begin == end || state_ == State_Done)
    {
      return end;
    }

    const std::string& boundary = boundaryMatcher_.GetPattern();
    const char* current = begin;
    if (state_ == State_UnusedArea)
    {
      if (!boundaryMatcher_.Apply(begin, end))
      {
        // The preamble is never read: keep only what could be the start of a boundary split
        // across chunks, so that a body without any boundary is not held in memory.
        return end - std::min(static_cast<size_t>(end - begin), boundary.size() - 1);
      }
      current = boundaryMatcher_.GetMatchBegin();
      state_ = State_Content;
    }

    try
    {
      while (static_cast<size_t>(end - current) >= boundary.size() + 2)
      {
        if (memcmp(current, boundary.data(), boundary.size()) == 0 &&
            current[boundary.size()] == '-' && current[boundary.size() + 1] == '-')
        {
          state_ = State_Done;
          return end;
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
    }
    catch (...)
    {
      // The refused bytes are dropped, so what was learnt of the pending part would point into
      // bytes that are gone: the next chunk is read from its own start.
      pending_ = PendingPart();
      throw;
    }
    return current;
  }

  void MultipartStreamReader::AddChunk(const void* chunk, size_t size)
  {
    if (size == 0 || state_ == State_Done)
    {
      return;
    }
    const char* data = static_cast<const char*>(chunk);
    if (buffer_.empty())
    {
      const char* rest = ParseBlock(data, data + size);
      buffer_.append(rest, static_cast<size_t>(data + size - rest));
    }
    else
    {
      buffer_.append(data, size);
      ParseStream();
    }
  }

  void MultipartStreamReader::AddChunk(const std::string& chunk)
  {
    AddChunk(chunk.data(), chunk.size());
  }

  void MultipartStreamReader::CloseStream()
  {
    if (!buffer_.empty())
    {
      ParseStream();
    }
  }
}
