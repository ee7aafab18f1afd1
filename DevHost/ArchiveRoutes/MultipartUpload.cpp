/*
 * Splits a multipart request body into parts and hands each one to a sink as a temporary file.
 * ReadMultipartUpload first checks the content type and the opening delimiter, then BodySource
 * feeds chunks to the framework's reader, which calls PartWriter for the parts. PartWriter records
 * whether a failure arose while a part was being stored or consumed, and this decides whether the
 * error passes through as it is or becomes a bad request. The end of the body is remembered along
 * the way to tell a complete upload from a truncated one.
 */
#include "ArchiveRoutes/MultipartUpload.h"

#include "Jobs/FailureText.h"

#include "MorvaneException.h"
#include "MultipartStreamReader.h"
#include "Rest/TemporaryFile.h"
#include "Toolbox.h"

#include <fstream>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const size_t kChunkSize = size_t{64} * 1024;
      const size_t kTailSize = 1024;

      // Reads the body in chunks, from memory or from its file.
      class BodySource
      {
      private:
        // Held by reference, so the request must outlive this object.
        const RestRequest& request_;
        std::ifstream file_;
        // Position within an in-memory body; the file stream keeps its own.
        size_t offset_ = 0;

      public:
        explicit BodySource(const RestRequest& request) : request_(request)
        {
          if (!request.bodyFile.empty())
          {
            file_.open(request.bodyFile, std::ios::binary);
            if (!file_)
            {
              throw MorvaneException(ErrorCode_InexistentFile, "Cannot read the upload again",
                                     false);
            }
          }
        }

        // False at the end of the body.
        bool Next(std::string& chunk)
        {
          if (request_.bodyFile.empty())
          {
            // substr() throws when its start lies past the end, but gives an empty string exactly
            // at the end, which stops the loop. A body of 150000 bytes comes as 65536, 65536 and
            // 18928 bytes, then empty.
            chunk = request_.body.substr(std::min(offset_, request_.body.size()), kChunkSize);
            offset_ += chunk.size();
            return !chunk.empty();
          }
          // The previous call may have shortened the chunk, so it is grown again before reading. A
          // short last read is cut to gcount(), and the read after it yields zero bytes and false.
          chunk.resize(kChunkSize);
          file_.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
          chunk.resize(static_cast<size_t>(file_.gcount()));
          return !chunk.empty();
        }
      };

      std::string ReadHead(const RestRequest& request, size_t count)
      {
        if (request.bodyFile.empty())
        {
          return request.body.substr(0, count);
        }
        std::string head(count, '\0');
        std::ifstream stream(request.bodyFile, std::ios::binary);
        stream.read(head.data(), static_cast<std::streamsize>(count));
        // A body shorter than `count` gives a shorter head, which then cannot equal the delimiter.
        head.resize(static_cast<size_t>(std::max<std::streamsize>(0, stream.gcount())));
        return head;
      }

      std::string PartName(const MultipartStreamReader::HttpHeaders& headers, size_t index)
      {
        const auto disposition = headers.find("content-disposition");
        std::string main;
        std::map<std::string, std::string> arguments;
        if (disposition != headers.end() &&
            MultipartStreamReader::ParseHeaderArguments(main, arguments, disposition->second))
        {
          // The file name wins over the field name. An empty one is passed over, so filename=""
          // with name="scan" gives "scan".
          for (const char* name : {"filename", "name"})
          {
            const auto found = arguments.find(name);
            if (found != arguments.end() && !found->second.empty())
            {
              return found->second;
            }
          }
        }
        return "part " + std::to_string(index);
      }

      // Hands each part to the sink through a temporary file. Remembers whether a failure came
      // from the sink rather than from the reader, which only fails on the body's own faults.
      class PartWriter : public MultipartStreamReader::IHandler
      {
      private:
        const UploadPartSink& sink_;
        size_t count_ = 0;

      public:
        // Public so that ReadMultipartUpload can read it after an exception has come through the
        // reader.
        bool sinkFailed_ = false;

        explicit PartWriter(const UploadPartSink& sink) : sink_(sink) {}

        void ProcessPart(const MultipartStreamReader::HttpHeaders& headers, const void* part,
                         size_t size) override
        {
          // Counts named parts too, so an unnamed part that follows a named one is "part 2".
          count_++;
          try
          {
            TemporaryFile file(".part");
            {
              std::ofstream stream(file.GetPath(), std::ios::binary);
              stream.write(static_cast<const char*>(part), static_cast<std::streamsize>(size));
              // Buffered bytes may fail only when they are flushed, so the check is made here and
              // not right after write().
              if (!stream.flush())
              {
                throw MorvaneException(ErrorCode_CannotWriteFile,
                                       "Cannot keep a part of the upload on the host", false);
              }
            }
            sink_(PartName(headers, count_), file.GetPath());
          }
          catch (...)
          {
            // Also set when the temporary file cannot be written: a fault of the host must not be
            // reported as a malformed body.
            sinkFailed_ = true;
            throw;
          }
        }
      };
    }

    bool ReadMultipartUpload(const RestRequest& request, const UploadPartSink& sink,
                             const std::function<void()>& truncated)
    {
      std::string header, contentType, subType, boundary;
      if (!request.LookupHeader(header, "Content-Type") ||
          !MultipartStreamReader::ParseMultipartContentType(contentType, subType, boundary,
                                                            header) ||
          !Toolbox::StartsWith(contentType, "multipart/"))
      {
        return false;
      }
      // For the boundary "abc" parts start with "--abc" and the body closes with "--abc--".
      const std::string delimiter = "--" + boundary;
      if (ReadHead(request, delimiter.size()) != delimiter)
      {
        return false;
      }

      PartWriter writer(sink);
      MultipartStreamReader reader(boundary);
      // The handler must be set before the first chunk, since AddChunk may already complete a
      // part.
      reader.SetHandler(writer);
      BodySource source(request);
      std::string chunk, tail;
      try
      {
        while (source.Next(chunk))
        {
          reader.AddChunk(chunk);
          // The last bytes seen, enough to hold the closing delimiter and a short epilogue.
          if (chunk.size() >= kTailSize)
          {
            tail = chunk.substr(chunk.size() - kTailSize);
          }
          else
          {
            // Short chunks are joined to the older tail, because the closing delimiter can
            // straddle two chunks. A tail of 1024 bytes plus a chunk of 100 loses its first 100.
            tail += chunk;
            tail.erase(0, tail.size() > kTailSize ? tail.size() - kTailSize : 0);
          }
        }
        reader.CloseStream();
      }
      catch (MorvaneException& e)
      {
        if (writer.sinkFailed_)
        {
          // Keeps the error code of the sink or of the temporary file; other errors of this type
          // become a bad request below.
          throw;
        }
        throw MorvaneException(ErrorCode_BadRequest,
                               std::string("The multipart body is malformed: ") + GetFailureText(e),
                               false);
      }
      // Reached only when the reader accepted the whole body, so the complete parts have gone to
      // the sink by now.
      if (tail.find(delimiter + "--") == std::string::npos)
      {
        truncated();
      }
      return true;
    }
  }
}
