/*
 * Pulls a multipart body from a stream and gives it to the caller part by part. The caller
 * alternates NextPart and ReadBody; both draw on Advance, which feeds the parser a piece of the
 * stream whenever it runs dry. The flag inBody_ links the two: NextPart sets it when a part
 * begins, and ReadBody does nothing without it. Parser faults leave here as bad request errors.
 */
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

      [[noreturn]] void Refuse(const MultipartFault& fault)
      {
        switch (fault.kind)
        {
          case MultipartFault_NoPart:
            Refuse("The body holds no part with the boundary of its content type");
          case MultipartFault_EndInPart:
            Refuse("The multipart body ends inside a part, without its closing boundary");
          case MultipartFault_TextAfterBoundary:
            Refuse("The multipart body has text after a boundary");
          case MultipartFault_EndAfterBoundary:
          case MultipartFault_LongBoundaryLine:
            Refuse("The multipart body ends after a boundary");
          case MultipartFault_NamelessHeader:
            Refuse("A header of a part of the multipart body has no colon after a name: \"" +
                   fault.line + "\"");
          case MultipartFault_EndInHeaders:
          case MultipartFault_LongHeaders:
          default:
            Refuse("The headers of a part of the multipart body do not end");
        }
      }
    }

    MultipartReader::MultipartReader(std::istream& input, const std::string& boundary) :
      input_(input),
      parser_(boundary, kMaximumHeadersSize),
      piece_(kPieceSize, '\0')
    {
      // An empty boundary would leave CRLF and "--" as the delimiter, and a part would be cut at
      // any line that begins with two dashes.
      if (boundary.empty() || boundary.size() > 70)
      {
        Refuse("The multipart body has no valid boundary (1 to 70 characters)");
      }
    }

    MultipartParser::Event MultipartReader::Advance()
    {
      try
      {
        for (;;)
        {
          const MultipartParser::Event event = parser_.Next();
          if (event != MultipartParser::Event_NeedMore)
          {
            return event;
          }
          size_t read = 0;
          // The last read usually comes up short and sets the stream's fail bit, but gcount still
          // tells how many bytes arrived. The round after it skips the read and finds 0.
          if (input_)
          {
            input_.read(piece_.data(), static_cast<std::streamsize>(piece_.size()));
            read = static_cast<size_t>(input_.gcount());
          }
          if (read == 0)
          {
            // The parser asks for more only before its closing delimiter, so Close has a fault to
            // throw in each state that leads here.
            parser_.Close();  // throws: the body ended before its closing boundary
            return MultipartParser::Event_End;
          }
          parser_.Add(piece_.data(), read);
        }
      }
      catch (const MultipartFault& fault)
      {
        Refuse(fault);
      }
    }

    bool MultipartReader::NextPart(RestPairs& headers)
    {
      headers.clear();
      // The preamble, or the rest of the current part, is skipped.
      for (;;)
      {
        switch (Advance())
        {
          case MultipartParser::Event_PartBegin:
            headers = parser_.GetHeaders();
            inBody_ = true;
            return true;
          case MultipartParser::Event_End:
            inBody_ = false;
            return false;
          case MultipartParser::Event_PartEnd:
            inBody_ = false;
            break;
          // Data events of a part that the caller did not read, or not to its end, are passed over
          // here.
          default:
            break;
        }
      }
    }

    void MultipartReader::ReadBody(const std::function<void(const char*, size_t)>& sink)
    {
      // Returns at once before the first part, after the last, or when the part was already read.
      // An empty part ends without a call of the sink.
      while (inBody_)
      {
        switch (Advance())
        {
          case MultipartParser::Event_PartData:
            // The pointer is good only during this call, since the next Advance erases the bytes.
            // A body cut short throws after earlier pieces went out, so what the sink got is
            // complete only once ReadBody returns.
            sink(parser_.GetData(), parser_.GetSize());
            break;
          case MultipartParser::Event_PartEnd:
          case MultipartParser::Event_End:
            inBody_ = false;
            break;
          default:
            break;
        }
      }
    }
  }
}
