/*
 * Sends HTTP requests for extensions with cpp-httplib, either one at a time through a client made
 * for the call or in series through a client kept by OutgoingConnection. Both ways split the URL
 * into server and path and then meet in SendOver, which sets up the client, picks one of three
 * body sources and streams the answer to the caller's callbacks. The library's own callbacks catch
 * exceptions in a shared variable and return false, and SendOver rethrows once the library has
 * returned.
 */
#include "Extensions/OutgoingHttp.h"

#include "MorvaneCPlugin.h"
#include "MorvaneException.h"

#include <httplib.h>

#include <boost/algorithm/string/predicate.hpp>

#include "SystemToolbox.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <memory>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const size_t kFileChunkSize = size_t(64) * 1024;

      // "http://host:port/path" into "http://host:port" and "/path".
      void SplitUrl(std::string& origin, std::string& path, const std::string& url)
      {
        const std::string scheme = "http://";
        if (!boost::algorithm::istarts_with(url, scheme) || url.size() == scheme.size())
        {
          throw MorvaneException(ErrorCode_BadRequest,
                                 "Only plain http:// addresses can be reached: " + url, false);
        }
        const size_t slash = url.find('/', scheme.size());
        origin = url.substr(0, slash);
        path = (slash == std::string::npos ? "/" : url.substr(slash));
      }

      // Sends over `client`, whose server is `origin`.
      uint16_t SendOver(httplib::Client& client, const std::string& origin,
                        const OutgoingRequest& request, const OutgoingAnswer& answer,
                        const std::string& path)
      {
        const time_t timeout = (request.timeout == 0 ? 60 : request.timeout);
        // The limit applies to connecting and to each read and write by itself, so a long exchange
        // may last longer than this in total.
        client.set_connection_timeout(timeout);
        client.set_read_timeout(timeout);
        client.set_write_timeout(timeout);
        // The headers and a small body go out in separate writes: without this the body waits
        // for the server's delayed acknowledgement of the headers (tens of milliseconds).
        client.set_tcp_nodelay(true);
        if (!request.username.empty())
        {
          client.set_basic_auth(request.username, request.password);
        }

        // An exception of a callback cannot cross the HTTP library: it is kept and rethrown here.
        std::exception_ptr failure;

        httplib::Request req;
        req.method = request.method;
        req.path = path;
        for (const auto& header : request.headers)
        {
          // The library writes the framing headers itself.
          if (!boost::algorithm::iequals(header.first, "Transfer-Encoding") &&
              !boost::algorithm::iequals(header.first, "Content-Length"))
          {
            req.headers.emplace(header.first, header.second);
          }
        }

        if (request.nextChunk)
        {
          auto next = request.nextChunk;
          req.is_chunked_content_provider_ = true;
          // Captures `failure` by reference, which holds because the request is sent and finished
          // before SendOver returns.
          req.content_provider_ = [next, &failure](size_t, size_t, httplib::DataSink& sink) {
            try
            {
              std::string chunk;
              if (next(chunk))
              {
                // In chunked encoding a chunk of length zero marks the end of the body, so an
                // empty piece is skipped and the next one is asked for.
                if (!chunk.empty())
                {
                  sink.write(chunk.data(), chunk.size());
                }
              }
              else
              {
                // Tells the library that the body is complete; without it the library would go on
                // asking for chunks.
                sink.done();
              }
              return true;
            }
            catch (...)
            {
              failure = std::current_exception();
              return false;
            }
          };
          // The loop over the headers left out any such header of the caller, so the request
          // carries just this one.
          req.set_header("Transfer-Encoding", "chunked");
        }
        else if (!request.bodyFile.empty())
        {
          // The stream is shared because the provider is kept in a std::function, which needs
          // captures that can be copied, and a stream cannot be.
          auto file = std::make_shared<std::ifstream>(request.bodyFile, std::ios::binary);
          if (!*file)
          {
            throw MorvaneException(ErrorCode_InexistentFile, "Cannot read " + request.bodyFile,
                                   false);
          }
          req.content_length_ = SystemToolbox::GetFileSize(request.bodyFile);
          // Read in pieces into one buffer: no allocation as large as the file.
          auto buffer = std::make_shared<std::vector<char>>(kFileChunkSize);
          const std::string path = request.bodyFile;
          req.content_provider_ = [file, buffer, path, &failure](size_t offset, size_t length,
                                                                 httplib::DataSink& sink) {
            // Reading in order leaves the stream at the next offset, so no seek is needed. When
            // the offset differs, clear() has to come first, because seekg fails on a stream that
            // is still in a failed state.
            if (static_cast<std::streamoff>(file->tellg()) != static_cast<std::streamoff>(offset))
            {
              file->clear();
              file->seekg(static_cast<std::streamoff>(offset));  // the request is sent again
            }
            // `length` is what remains of the body: a file of 100000 bytes goes out as 65536 and
            // then 34464 bytes. A shorter read is sent as it is, and the next call continues from
            // there.
            file->read(buffer->data(),
                       static_cast<std::streamsize>(std::min(length, buffer->size())));
            const std::streamsize read = file->gcount();
            // Reached when the file shrank after its size was taken: the announced length can no
            // longer be met, so the request is stopped.
            if (read <= 0)
            {
              failure = std::make_exception_ptr(MorvaneException(
                ErrorCode_InexistentFile, "The file " + path + " ended before its length", false));
              return false;
            }
            sink.write(buffer->data(), static_cast<size_t>(read));
            return true;
          };
        }
        else
        {
          req.body = request.body;  // the library adds its length
        }

        // Runs when the headers of the answer are in and before its body, so addHeader is called
        // ahead of addChunk.
        req.response_handler = [&answer, &failure](const httplib::Response& response) {
          try
          {
            for (const auto& header : response.headers)
            {
              answer.addHeader(header.first, header.second);
            }
            return true;
          }
          catch (...)
          {
            failure = std::current_exception();
            return false;
          }
        };
        req.content_receiver = [&answer, &failure](const char* data, size_t size, uint64_t,
                                                   uint64_t) {
          try
          {
            answer.addChunk(data, size);
            return true;
          }
          catch (...)
          {
            failure = std::current_exception();
            return false;
          }
        };

        httplib::Response response;
        httplib::Error error = httplib::Error::Success;
        const bool sent = client.send(req, response, error);
        // Looked at before `sent`: a callback that returns false also makes send fail, and the
        // real cause would be lost behind a network error.
        if (failure)
        {
          std::rethrow_exception(failure);
        }
        if (!sent)
        {
          if (error == httplib::Error::ConnectionTimeout)
          {
            throw MorvaneException(ErrorCode_Timeout, "No answer from " + origin + " in time",
                                   false);
          }
          throw MorvaneException(
            ErrorCode_NetworkProtocol,
            "HTTP request to " + origin + " failed: " + httplib::to_string(error), false);
        }
        return static_cast<uint16_t>(response.status);
      }
    }

    // Gives string literals, so the caller has nothing to free.
    const char* GetOutgoingMethodName(uint32_t method)
    {
      switch (method)
      {
        case MorvanePluginHttpMethod_Get:
          return "GET";
        case MorvanePluginHttpMethod_Post:
          return "POST";
        case MorvanePluginHttpMethod_Put:
          return "PUT";
        case MorvanePluginHttpMethod_Delete:
          return "DELETE";
        default:
          throw MorvaneException(ErrorCode_ParameterOutOfRange, "Unknown HTTP method", false);
      }
    }

    // The client lives for this one call, so its connection is not used again; OutgoingConnection
    // is the way to keep one open.
    uint16_t SendRequest(const OutgoingRequest& request, const OutgoingAnswer& answer)
    {
      std::string origin, path;
      SplitUrl(origin, path, request.url);
      httplib::Client client(origin);
      return SendOver(client, origin, request, answer, path);
    }

    // Defined here so that the header needs no httplib; the header knows it by name alone.
    struct OutgoingConnection::Client
    {
      explicit Client(const std::string& origin) : client(origin) { client.set_keep_alive(true); }
      httplib::Client client;
    };

    // Just the server part of the URL is kept; each Send brings its own path.
    OutgoingConnection::OutgoingConnection(const std::string& url)
    {
      std::string path;
      SplitUrl(origin_, path, url);
      client_.reset(new Client(origin_));
    }

    // Has to stand here, where Client is complete, because unique_ptr deletes it.
    OutgoingConnection::~OutgoingConnection() {}

    uint16_t OutgoingConnection::Send(const OutgoingRequest& request, const OutgoingAnswer& answer)
    {
      std::string origin, path;
      SplitUrl(origin, path, request.url);
      if (!boost::algorithm::iequals(origin, origin_))
      {
        throw MorvaneException(ErrorCode_BadRequest,
                               "A connection to " + origin_ + " cannot reach " + origin, false);
      }
      return SendOver(client_->client, origin_, request, answer, path);
    }
  }
}
