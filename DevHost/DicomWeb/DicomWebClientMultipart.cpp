#include "DicomWeb/DicomWebClientMultipart.h"

#include "MorvaneException.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Headers of a part beyond this are not what a DICOMweb server sends.
      const size_t kMaximumHeadersSize = 16384;

      [[noreturn]] void ThrowMalformed(const std::string& why)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol, "Malformed multipart answer: " + why,
                               false);
      }

      std::vector<std::pair<std::string, std::string>> ParseHeaders(const std::string& block)
      {
        std::vector<std::pair<std::string, std::string>> headers;
        size_t start = 0;
        while (start < block.size())
        {
          size_t end = block.find("\r\n", start);
          if (end == std::string::npos)
          {
            end = block.size();
          }
          const std::string line = block.substr(start, end - start);
          const size_t colon = line.find(':');
          if (colon == std::string::npos || colon == 0)
          {
            ThrowMalformed("a part header without a name");
          }
          headers.emplace_back(boost::algorithm::to_lower_copy(line.substr(0, colon)),
                               boost::algorithm::trim_copy(line.substr(colon + 1)));
          start = end + 2;
        }
        return headers;
      }
    }

    bool GetMultipartBoundary(std::string& boundary, const std::string& contentType)
    {
      if (!boost::algorithm::istarts_with(boost::algorithm::trim_left_copy(contentType),
                                          "multipart/"))
      {
        return false;
      }
      size_t position = contentType.find(';');
      while (position != std::string::npos)
      {
        size_t end = position + 1;
        const size_t equal = contentType.find('=', end);
        if (equal == std::string::npos)
        {
          return false;
        }
        const std::string name = boost::algorithm::trim_copy(contentType.substr(end, equal - end));
        std::string value;
        end = equal + 1;
        if (end < contentType.size() && contentType[end] == '"')
        {
          const size_t closing = contentType.find('"', end + 1);
          if (closing == std::string::npos)
          {
            return false;
          }
          value = contentType.substr(end + 1, closing - end - 1);
          end = closing + 1;
        }
        else
        {
          const size_t next = contentType.find(';', end);
          value = boost::algorithm::trim_copy(
            contentType.substr(end, next == std::string::npos ? std::string::npos : next - end));
          end = next == std::string::npos ? contentType.size() : next;
        }
        if (boost::algorithm::iequals(name, "boundary"))
        {
          boundary = value;
          return !boundary.empty();
        }
        position = contentType.find(';', end);
      }
      return false;
    }

    MultipartPieceReader::MultipartPieceReader(const std::string& boundary, Handler& handler) :
      delimiter_("\r\n--" + boundary),
      handler_(handler),
      state_(State_Preamble),
      // The first delimiter may open the body without a line break before it.
      buffer_("\r\n")
    {
    }

    void MultipartPieceReader::Add(const char* data, size_t size)
    {
      if (state_ == State_Epilogue)
      {
        return;
      }
      buffer_.append(data, size);
      while (Step())
      {
      }
    }

    bool MultipartPieceReader::Step()
    {
      switch (state_)
      {
        case State_Preamble:
        case State_Body:
        {
          const size_t found = buffer_.find(delimiter_);
          if (found == std::string::npos)
          {
            // Everything but what could be the start of a delimiter is part data (or preamble).
            if (buffer_.size() >= delimiter_.size())
            {
              const size_t safe = buffer_.size() - (delimiter_.size() - 1);
              if (state_ == State_Body)
              {
                handler_.AddPartData(buffer_.data(), safe);
              }
              buffer_.erase(0, safe);
            }
            return false;
          }
          if (state_ == State_Body)
          {
            if (found > 0)
            {
              handler_.AddPartData(buffer_.data(), found);
            }
            handler_.EndPart();
          }
          buffer_.erase(0, found + delimiter_.size());
          state_ = State_AfterDelimiter;
          return true;
        }

        case State_AfterDelimiter:
        {
          if (buffer_.size() < 2)
          {
            return false;
          }
          if (buffer_.compare(0, 2, "--") == 0)
          {
            state_ = State_Epilogue;
            buffer_.clear();
            return false;
          }
          // Transport padding may follow the boundary before its line break.
          const size_t end = buffer_.find_first_not_of(" \t");
          if (end == std::string::npos || buffer_.size() < end + 2)
          {
            if (buffer_.size() > kMaximumHeadersSize)
            {
              ThrowMalformed("no line break after a boundary");
            }
            return false;
          }
          if (buffer_.compare(end, 2, "\r\n") != 0)
          {
            ThrowMalformed("a boundary followed by other text");
          }
          buffer_.erase(0, end + 2);
          state_ = State_Headers;
          return true;
        }

        case State_Headers:
        {
          size_t end = std::string::npos;
          std::string block;
          if (buffer_.compare(0, 2, "\r\n") == 0)
          {
            end = 2;  // a part without headers
          }
          else
          {
            const size_t found = buffer_.find("\r\n\r\n");
            if (found != std::string::npos)
            {
              block = buffer_.substr(0, found);
              end = found + 4;
            }
          }
          if (end == std::string::npos)
          {
            if (buffer_.size() > kMaximumHeadersSize)
            {
              ThrowMalformed("part headers without an end");
            }
            return false;
          }
          handler_.BeginPart(ParseHeaders(block));
          // The part's data begins here; a delimiter right away (its line break included) ends
          // an empty part.
          buffer_.erase(0, end);
          state_ = State_Body;
          return true;
        }

        case State_Epilogue:
        default:
          return false;
      }
    }

    void MultipartPieceReader::Close()
    {
      if (state_ != State_Epilogue)
      {
        ThrowMalformed("the answer ended before its closing boundary");
      }
    }
  }
}
