#include "Extensions/OutgoingHttp.h"

#include "MorvaneException.h"

#include <httplib.h>

#include <boost/algorithm/string/predicate.hpp>

#include <exception>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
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
    }

    uint16_t SendRequest(const OutgoingRequest& request, const OutgoingAnswer& answer)
    {
      std::string origin, path;
      SplitUrl(origin, path, request.url);

      httplib::Client client(origin);
      const time_t timeout = (request.timeout == 0 ? 60 : request.timeout);
      client.set_connection_timeout(timeout);
      client.set_read_timeout(timeout);
      client.set_write_timeout(timeout);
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
        req.content_provider_ = [next, &failure](size_t, size_t, httplib::DataSink& sink) {
          try
          {
            std::string chunk;
            if (next(chunk))
            {
              if (!chunk.empty())
              {
                sink.write(chunk.data(), chunk.size());
              }
            }
            else
            {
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
        req.set_header("Transfer-Encoding", "chunked");
      }
      else
      {
        req.body = request.body;  // the library adds its length
      }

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
      if (failure)
      {
        std::rethrow_exception(failure);
      }
      if (!sent)
      {
        if (error == httplib::Error::ConnectionTimeout)
        {
          throw MorvaneException(ErrorCode_Timeout, "No answer from " + origin + " in time", false);
        }
        throw MorvaneException(
          ErrorCode_NetworkProtocol,
          "HTTP request to " + origin + " failed: " + httplib::to_string(error), false);
      }
      return static_cast<uint16_t>(response.status);
    }
  }
}
