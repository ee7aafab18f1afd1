/*
 * Finds the boundary in a content type and turns the parser's events into calls of a handler. The
 * bytes of a body go through Add piece by piece, which drains the parser each time, and Close must
 * follow the last piece to detect a cut body. Faults of the parser are translated into
 * MorvaneException on both paths, so callers do not meet the parser's own type.
 */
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

      [[noreturn]] void ThrowMalformed(const MultipartFault& fault)
      {
        // The cases need no break, since the ThrowMalformed that takes a text does not return.
        switch (fault.kind)
        {
          case MultipartFault_TextAfterBoundary:
            ThrowMalformed("a boundary followed by other text");
          case MultipartFault_LongBoundaryLine:
            ThrowMalformed("no line break after a boundary");
          case MultipartFault_LongHeaders:
            ThrowMalformed("part headers without an end");
          case MultipartFault_NamelessHeader:
            ThrowMalformed("a part header without a name");
          default:
            ThrowMalformed("the answer ended before its closing boundary");
        }
      }
    }

    // Steps through the parameters one by one, since others may precede the boundary. With
    // multipart/related; type="application/dicom"; boundary=abc, the first round reads "type" and
    // moves to the next ";", the second finds "boundary" and returns abc.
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
          // A quoted value runs to its closing quote, so a ";" inside it does not end the
          // parameter; a quote that is never closed makes the whole type unusable.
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
          // An empty boundary counts as none, because it could not delimit anything.
          return !boundary.empty();
        }
        // The search resumes after the value just read, so that the inside of a quoted value is
        // not taken for a parameter.
        position = contentType.find(';', end);
      }
      return false;
    }

    MultipartPieceReader::MultipartPieceReader(const std::string& boundary, Handler& handler) :
      parser_(boundary, kMaximumHeadersSize),
      handler_(handler)
    {
    }

    void MultipartPieceReader::Add(const char* data, size_t size)
    {
      // Only the parser's faults are caught here; what the handler throws, such as an interruption
      // of the job, passes through unchanged.
      try
      {
        parser_.Add(data, size);
        // One piece may hold several events, or none that is complete, so the parser is asked
        // until it has nothing more to give.
        for (;;)
        {
          switch (parser_.Next())
          {
            case MultipartParser::Event_PartBegin:
            {
              std::vector<std::pair<std::string, std::string>> headers = parser_.GetHeaders();
              for (auto& header : headers)
              {
                // Header names are case-insensitive; in lower case, a handler can compare them
                // directly, as with "content-type".
                boost::algorithm::to_lower(header.first);
              }
              handler_.BeginPart(headers);
              break;
            }
            case MultipartParser::Event_PartData:
              handler_.AddPartData(parser_.GetData(), parser_.GetSize());
              break;
            case MultipartParser::Event_PartEnd:
              handler_.EndPart();
              break;
            default:
              return;  // more bytes are needed, or the closing delimiter was read
          }
        }
      }
      catch (const MultipartFault& fault)
      {
        ThrowMalformed(fault);
      }
    }

    void MultipartPieceReader::Close()
    {
      try
      {
        parser_.Close();
      }
      catch (const MultipartFault& fault)
      {
        ThrowMalformed(fault);
      }
    }
  }
}
