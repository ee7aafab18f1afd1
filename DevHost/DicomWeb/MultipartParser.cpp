/*
 * Cuts a multipart body into events with a small state machine over one buffer. Add appends bytes,
 * and Next moves through preamble, delimiter line, headers and body until it has an event to
 * report or runs out of bytes. The bytes of a data event stay at the front of the buffer until the
 * following Add or Next erases them, so a caller must use them before either call. When the input
 * ends, Close turns an unfinished state into a fault.
 */
#include "DicomWeb/MultipartParser.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      [[noreturn]] void Throw(MultipartFaultKind kind, const std::string& line = "")
      {
        throw MultipartFault{kind, line};
      }

      std::string Trim(const std::string& text)
      {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos)
        {
          return "";
        }
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
      }
    }

    MultipartParser::MultipartParser(const std::string& boundary, size_t maximumHeadersSize) :
      delimiter_("\r\n--" + boundary),
      maximumHeadersSize_(maximumHeadersSize)
    {
    }

    void MultipartParser::Consume()
    {
      buffer_.erase(0, consumed_);
      // The reset makes a second call harmless: Add and Next both come through here, often one
      // after the other.
      consumed_ = 0;
    }

    void MultipartParser::Add(const char* data, size_t size)
    {
      // Once the closing delimiter was read, further bytes are dropped, so an epilogue of any
      // length takes no memory.
      if (state_ == State_Epilogue)
      {
        return;
      }
      Consume();
      buffer_.append(data, size);
    }

    MultipartParser::Event MultipartParser::Next()
    {
      Consume();
      for (;;)
      {
        switch (state_)
        {
          case State_Preamble:
          case State_Body:
          {
            // A delimiter further in waits for a later round: the bytes before it are handed out
            // or dropped first, and then it stands at 0.
            const size_t found = buffer_.find(delimiter_);
            if (found == 0)
            {
              buffer_.erase(0, delimiter_.size());
              state_ = State_AfterDelimiter;
              continue;
            }
            // Everything but what could be the start of a delimiter belongs to the part (or to
            // the preamble).
            size_t ready = found;
            if (found == std::string::npos)
            {
              // Holds back one byte less than a delimiter, as the tail may be its beginning. With
              // boundary "abc" the delimiter has 7 bytes, so of 10 buffered bytes 4 are ready and
              // 6 stay.
              ready =
                buffer_.size() < delimiter_.size() ? 0 : buffer_.size() - (delimiter_.size() - 1);
            }
            if (ready == 0)
            {
              return Event_NeedMore;
            }
            if (state_ == State_Preamble)
            {
              buffer_.erase(0, ready);
              continue;
            }
            consumed_ = ready;
            return Event_PartData;
          }

          case State_AfterDelimiter:
            if (!ReadDelimiterLine())
            {
              return Event_NeedMore;
            }
            // The delimiter that ends the preamble closes no part, so it gives no event. The state
            // was already moved on, and the next call continues with the headers or the end.
            if (inPart_)
            {
              inPart_ = false;
              return Event_PartEnd;
            }
            continue;

          case State_Headers:
            if (!ReadHeaders())
            {
              return Event_NeedMore;
            }
            inPart_ = true;
            state_ = State_Body;
            return Event_PartBegin;

          case State_Epilogue:
          default:
            return Event_End;
        }
      }
    }

    bool MultipartParser::ReadDelimiterLine()
    {
      // Two bytes are needed to tell the closing "--" from a line break.
      if (buffer_.size() < 2)
      {
        return false;
      }
      if (buffer_.compare(0, 2, "--") == 0)
      {
        state_ = State_Epilogue;
        buffer_.clear();
        return true;
      }
      // Transport padding may stand between the boundary and its line break.
      const size_t end = buffer_.find_first_not_of(" \t");
      // Waits until both bytes of the line break are there: with two blanks and a CR, end is 2 and
      // 3 bytes are fewer than the 4 needed.
      if (end == std::string::npos || buffer_.size() < end + 2)
      {
        if (buffer_.size() > maximumHeadersSize_)
        {
          Throw(MultipartFault_LongBoundaryLine);
        }
        return false;
      }
      if (buffer_.compare(end, 2, "\r\n") != 0)
      {
        Throw(MultipartFault_TextAfterBoundary);
      }
      buffer_.erase(0, end + 2);
      state_ = State_Headers;
      return true;
    }

    bool MultipartParser::ReadHeaders()
    {
      size_t blockSize = 0;
      size_t end = 2;  // a part without headers: its empty line right away
      if (buffer_.compare(0, 2, "\r\n") != 0)
      {
        // For "A: b" and its empty line, blockSize is 4 and end is 8: the block stops before the
        // CRLF of its last line, and all 8 bytes are erased below.
        blockSize = buffer_.find("\r\n\r\n");
        if (blockSize == std::string::npos)
        {
          // Bounds how far the buffer grows while the empty line has not come.
          if (buffer_.size() > maximumHeadersSize_)
          {
            Throw(MultipartFault_LongHeaders);
          }
          return false;
        }
        end = blockSize + 4;
      }

      headers_.clear();
      size_t start = 0;
      while (start < blockSize)
      {
        size_t lineEnd = buffer_.find("\r\n", start);
        if (lineEnd == std::string::npos || lineEnd > blockSize)
        {
          lineEnd = blockSize;
        }
        const std::string line = buffer_.substr(start, lineEnd - start);
        const size_t colon = line.find(':');
        std::string name = colon == std::string::npos ? "" : Trim(line.substr(0, colon));
        if (name.empty())
        {
          Throw(MultipartFault_NamelessHeader, line);
        }
        headers_.emplace_back(std::move(name), Trim(line.substr(colon + 1)));
        start = lineEnd + 2;
      }
      // The part's bytes begin here; a delimiter right away (its line break included) ends an
      // empty part.
      buffer_.erase(0, end);
      return true;
    }

    void MultipartParser::Close() const
    {
      // Throw does not return, so no case falls into the next one.
      switch (state_)
      {
        case State_Preamble:
          Throw(MultipartFault_NoPart);
        case State_Body:
          Throw(MultipartFault_EndInPart);
        case State_AfterDelimiter:
          Throw(MultipartFault_EndAfterBoundary);
        case State_Headers:
          Throw(MultipartFault_EndInHeaders);
        case State_Epilogue:
        default:
          return;
      }
    }
  }
}
