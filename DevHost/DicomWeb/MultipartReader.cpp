#include "DicomWeb/MultipartReader.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const size_t kPieceSize = size_t{64} * 1024;
      const size_t kMaximumHeadersSize = size_t{64} * 1024;

      [[noreturn]] void Refuse(const std::string& reason)
      {
        throw MorvaneException(ErrorCode_BadRequest, reason, false);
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

    MultipartReader::MultipartReader(std::istream& input, const std::string& boundary) :
      input_(input),
      delimiter_("\r\n--" + boundary),
      buffer_("\r\n")
    {
      if (boundary.empty() || boundary.size() > 70)
      {
        Refuse("The multipart body has no valid boundary (1 to 70 characters)");
      }
    }

    bool MultipartReader::Fill()
    {
      if (!input_)
      {
        return false;
      }
      const size_t before = buffer_.size();
      buffer_.resize(before + kPieceSize);
      input_.read(&buffer_[before], static_cast<std::streamsize>(kPieceSize));
      buffer_.resize(before + static_cast<size_t>(input_.gcount()));
      return buffer_.size() > before;
    }

    void MultipartReader::AfterDelimiter()
    {
      while (buffer_.size() < 2 && Fill())
      {
      }
      if (buffer_.compare(0, 2, "--") == 0)
      {
        finished_ = true;
        buffer_.clear();
        return;
      }
      // Blanks may follow the boundary on its line.
      for (;;)
      {
        const size_t end = buffer_.find("\r\n");
        if (end != std::string::npos)
        {
          if (!Trim(buffer_.substr(0, end)).empty())
          {
            Refuse("The multipart body has text after a boundary");
          }
          buffer_.erase(0, end + 2);
          return;
        }
        if (buffer_.size() > kMaximumHeadersSize || !Fill())
        {
          Refuse("The multipart body ends after a boundary");
        }
      }
    }

    bool MultipartReader::NextPart(RestPairs& headers)
    {
      headers.clear();
      if (finished_)
      {
        return false;
      }
      if (!started_ || inBody_)
      {
        // The preamble, or the rest of the current part, is skipped.
        ReadBody([](const char*, size_t) {});
      }
      if (finished_)
      {
        return false;
      }

      // The headers, up to an empty line.
      for (;;)
      {
        const size_t end = buffer_.find("\r\n");
        if (end == std::string::npos)
        {
          if (buffer_.size() > kMaximumHeadersSize || !Fill())
          {
            Refuse("The headers of a part of the multipart body do not end");
          }
          continue;
        }
        const std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        if (line.empty())
        {
          break;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
        {
          Refuse("A header of a part of the multipart body has no colon: \"" + line + "\"");
        }
        headers.push_back(
          std::make_pair(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))));
      }
      inBody_ = true;
      return true;
    }

    void MultipartReader::ReadBody(const std::function<void(const char*, size_t)>& sink)
    {
      if (started_ && !inBody_)
      {
        return;
      }
      for (;;)
      {
        const size_t found = buffer_.find(delimiter_);
        if (found != std::string::npos)
        {
          if (started_)
          {
            sink(buffer_.data(), found);
          }
          buffer_.erase(0, found + delimiter_.size());
          break;
        }
        // Everything but what could be the start of a delimiter goes to the sink.
        const size_t keep = std::min(buffer_.size(), delimiter_.size() - 1);
        const size_t ready = buffer_.size() - keep;
        if (ready > 0)
        {
          if (started_)
          {
            sink(buffer_.data(), ready);
          }
          buffer_.erase(0, ready);
        }
        if (!Fill())
        {
          if (!started_)
          {
            Refuse("The body holds no part with the boundary of its content type");
          }
          Refuse("The multipart body ends inside a part, without its closing boundary");
        }
      }
      started_ = true;
      inBody_ = false;
      AfterDelimiter();
    }
  }
}
