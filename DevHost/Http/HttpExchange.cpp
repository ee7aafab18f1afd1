/*
 * Translates between the HTTP library's request and response and the host's own RestRequest and
 * RestAnswer. PrepareRawBody runs first, before the body is read, and leaves marker headers in the
 * library's request; ReadHttpRequest later uses them to restore what the client sent. Once the
 * gateway has answered, WriteHttpResponse picks the way to send by the kind of answer. Bodies,
 * files and streams are handed over as callbacks that the library runs after the handler has
 * returned and the RestAnswer is gone, so each callback must own whatever it reads.
 */
#include "Http/HttpExchange.h"

#include "Rest/RequestTarget.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Entries the HTTP library adds to the headers of each request; a client never sent them.
      const char* const kLibraryHeaders[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                             "LOCAL_PORT"};

      bool IsLibraryHeader(const std::string& name)
      {
        for (const char* header : kLibraryHeaders)
        {
          if (name == header)
          {
            return true;
          }
        }
        return false;
      }

      // Names no client can send (they hold blanks), for what PrepareRawBody set aside.
      const char* const kSetAsideContentType = "set aside content-type";
      // Only the presence of this entry counts; its value stays empty.
      const char* const kAddedContentLength = "added content-length";

      // Upper limit of the buffer for one piece of a file, so memory use does not grow with the
      // file's size.
      const size_t kChunkSize = size_t{64} * 1024;

      // A body handed over as a string would be compressed by the library whenever the browser
      // accepts it, brotli at its slowest quality: hundreds of milliseconds for a script bundle
      // or a long list, far more than its transfer on the networks a development host serves.
      // Given as content of a known length, the body is sent as it is.
      void SendBody(httplib::Response& target, const std::string& body,
                    const std::string& contentType)
      {
        // An empty body leaves nothing to compress, so it can be handed over directly.
        if (body.empty())
        {
          target.set_content(body, contentType);
          return;
        }

        // Shared because the callback outlives the caller's string and std::function needs a
        // copyable callable; copies of the callback then share one string.
        auto content = std::make_shared<const std::string>(body);
        target.set_content_provider(
          content->size(), contentType,
          [content](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(content->data() + offset, std::min(length, content->size() - offset));
          });
      }

      // Sends a regular file piece by piece with the size found by stat as its length. If the file
      // cannot be opened, the answer is turned into an error and keeps its ownership of the file,
      // since ReleaseFile is not reached.
      void StreamFile(httplib::Response& target, RestAnswer& answer)
      {
        const std::string path = answer.GetFilePath();
        const bool deleteAfterwards = answer.IsFileDeletedAfterwards();

        struct stat info;
        auto stream = std::make_shared<std::ifstream>(path.c_str(), std::ios::binary);
        // The check for a regular file is needed besides the open stream, because opening a
        // directory for reading can succeed on some platforms.
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !*stream)
        {
          // The path stays in the log: an answer never shows where the storage is.
          LOG(WARNING) << "The file of an answer is missing: " << path;
          answer.SetError(ErrorCode_InexistentFile, "The file of the answer is missing");
          target.status = answer.GetHttpStatus();
          target.set_content(answer.GetBody(), answer.GetContentType());
          return;
        }

        // From here the release callback below is responsible for deletion. Without this call the
        // answer, destroyed before the library sends anything, would still own the file. The path
        // and the delete flag were copied above for that reason.
        answer.ReleaseFile();
        target.status = 200;
        target.set_content_provider(
          static_cast<size_t>(info.st_size), answer.GetContentType(),
          [stream](size_t offset, size_t length, httplib::DataSink& sink) {
            // The library asks again from the new offset until the whole length is sent. A file of
            // 150000 bytes goes out as 65536, 65536 and 18928 bytes.
            std::vector<char> buffer(std::min(length, kChunkSize));
            // Seeking each time ties the piece to the offset asked for, not to where the previous
            // read stopped.
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::streamsize count = stream->gcount();
            // Nothing could be read although bytes are still due, for instance because the file
            // shrank after stat. The announced length can no longer be met, so the transfer is
            // given up.
            if (count <= 0)
            {
              return false;
            }
            return sink.write(buffer.data(), static_cast<size_t>(count));
          },
          [path, deleteAfterwards](bool) {
            // The callback's success flag is ignored: an owned file is removed after a failed
            // transfer too.
            if (deleteAfterwards)
            {
              std::remove(path.c_str());
            }
          });
      }

      // Sends an answer of unknown length in chunks, one non-empty piece per call of the callback.
      // The capture copies the shared pointer, not the reference, which keeps the stream alive
      // after the answer is gone.
      void SendStream(httplib::Response& target, RestAnswer& answer)
      {
        const std::shared_ptr<RestStream>& stream = answer.GetStream();
        target.status = answer.GetHttpStatus();
        target.set_chunked_content_provider(
          answer.GetContentType(), [stream](size_t, httplib::DataSink& sink) {
            try
            {
              std::string piece;
              // Empty pieces are passed over, as a chunk of length zero marks the end of a chunked
              // body. A null stream goes straight to done and gives an empty body.
              while (stream && stream->Next(piece))
              {
                if (!piece.empty())
                {
                  return sink.write(piece.data(), piece.size());
                }
              }
              sink.done();
              return true;
            }
            catch (const std::exception& e)
            {
              // The status is sent already: cutting the connection is all that is left to say.
              LOG(WARNING) << "A streamed answer failed while it was sent: " << e.what();
              return false;
            }
          });
      }
    }

    void PrepareRawBody(httplib::Request& request)
    {
      // ReadHttpRequest acts on the mere presence of these names, so none may be there except
      // those added below.
      request.headers.erase(kSetAsideContentType);
      request.headers.erase(kAddedContentLength);
      if (request.method != "POST" && request.method != "PUT")
      {
        return;
      }
      auto contentType = request.headers.find("Content-Type");
      if (contentType != request.headers.end())
      {
        // The value is copied before the erase, which invalidates the iterator.
        request.headers.emplace(kSetAsideContentType, contentType->second);
        request.headers.erase(contentType);
      }
      if (!request.has_header("Content-Length") && !request.has_header("Transfer-Encoding"))
      {
        // Added only when neither header is there, so HasAmbiguousBodyLength sees a single length
        // and no Transfer-Encoding. The marker tells ReadHttpRequest that this "0" did not come
        // from the client.
        request.headers.emplace("Content-Length", "0");
        request.headers.emplace(kAddedContentLength, "");
      }
    }

    bool ReadHttpRequest(RestRequest& target, const httplib::Request& request)
    {
      const std::string method = (request.method == "HEAD") ? "GET" : request.method;
      // An unknown method returns before the target's path, headers or body are filled; Serve then
      // answers with the allowed methods.
      if (!LookupRestMethod(target.method, method))
      {
        return false;
      }

      ParseRequestTarget(target.path, target.getArguments, request.target);

      target.headers.clear();
      // For a POST that came without a length, both the added "Content-Length: 0" and its marker
      // are dropped below. A "Content-Length: 0" sent by the client has no marker beside it and is
      // kept.
      const bool addedContentLength = request.has_header(kAddedContentLength);
      for (const auto& header : request.headers)
      {
        if (IsLibraryHeader(header.first) || header.first == kAddedContentLength ||
            (addedContentLength && strcasecmp(header.first.c_str(), "Content-Length") == 0))
        {
          continue;
        }
        // Restored under the usual spelling, whichever case the client used for the name.
        if (header.first == kSetAsideContentType)
        {
          target.headers.push_back(std::make_pair("Content-Type", header.second));
        }
        else
        {
          target.headers.push_back(header);
        }
      }
      target.body = request.body;
      return true;
    }

    // Lengths are compared as text: "10" twice is accepted, while "10" with "12", or even with
    // "010", counts as ambiguous. Without any Content-Length the loop does not run and the result
    // is false.
    bool HasAmbiguousBodyLength(const httplib::Request& request)
    {
      const size_t lengths = request.get_header_value_count("Content-Length");
      if (lengths > 0 && request.has_header("Transfer-Encoding"))
      {
        return true;
      }
      const std::string first = request.get_header_value("Content-Length", 0);
      for (size_t i = 1; i < lengths; i++)
      {
        if (request.get_header_value("Content-Length", i) != first)
        {
          return true;
        }
      }
      return false;
    }

    // May change the answer as well: an empty one or one whose file is missing becomes an error,
    // and a file that is sent is released. The answer's own headers are set first, whatever its
    // kind.
    void WriteHttpResponse(httplib::Response& target, RestAnswer& answer)
    {
      for (const auto& header : answer.GetHeaders())
      {
        target.set_header(header.first, header.second);
      }

      switch (answer.GetKind())
      {
        // No handler filled the answer, so the client gets an explicit error instead of a blank
        // success.
        case RestAnswer::Kind_Empty:
          answer.SetError(ErrorCode_InternalError, "Nothing answered the request");
          target.status = answer.GetHttpStatus();
          target.set_content(answer.GetBody(), answer.GetContentType());
          break;

        case RestAnswer::Kind_Body:
        case RestAnswer::Kind_Error:
          target.status = answer.GetHttpStatus();
          SendBody(target, answer.GetBody(), answer.GetContentType());
          break;

        case RestAnswer::Kind_File:
          StreamFile(target, answer);
          break;

        case RestAnswer::Kind_Stream:
          SendStream(target, answer);
          break;

        case RestAnswer::Kind_Status:
          target.status = answer.GetHttpStatus();
          break;

        case RestAnswer::Kind_Redirect:
          target.status = 302;
          target.set_header("Location", answer.GetRedirectTarget());
          break;

        case RestAnswer::Kind_MethodNotAllowed:
          target.status = 405;
          // HTTP requires a 405 answer to name the methods that are allowed.
          target.set_header("Allow", answer.GetAllowedMethods());
          break;
      }
    }
  }
}
