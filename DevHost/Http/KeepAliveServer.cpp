#include "Http/KeepAliveServer.h"

#include "Http/ConnectionStream.h"
#include "Http/HttpExchange.h"

#include "MorvaneException.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      std::chrono::milliseconds Duration(time_t seconds, time_t microseconds)
      {
        return std::chrono::milliseconds(seconds * 1000 + microseconds / 1000);
      }
    }

    KeepAliveServer::KeepAliveServer() : stopEvent_(::eventfd(0, EFD_CLOEXEC))
    {
      if (stopEvent_ < 0)
      {
        throw MorvaneException(ErrorCode_InternalError, "The HTTP server cannot create an event");
      }
    }

    KeepAliveServer::~KeepAliveServer()
    {
      ::close(stopEvent_);
    }

    bool KeepAliveServer::WidenBacklog()
    {
      // Listening again on a listening socket sets its backlog (capped by the system).
      return ::listen(svr_sock_, SOMAXCONN) == 0;
    }

    void KeepAliveServer::Stop()
    {
      const eventfd_t one = 1;
      eventfd_write(stopEvent_, one);
      stop();
    }

    bool KeepAliveServer::WaitForRequest(const ConnectionStream& stream) const
    {
      pollfd entries[2] = {{stopEvent_, POLLIN, 0}, {stream.socket(), POLLIN, 0}};
      const int timeout =
        stream.HasBufferedBytes() ? 0 : static_cast<int>(keep_alive_timeout_sec_ * 1000);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
      for (;;)
      {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
        const int ready = ::poll(entries, 2, std::max(0, static_cast<int>(left.count())));
        if (ready < 0 && errno == EINTR)
        {
          continue;
        }
        if (ready < 0 || (entries[0].revents & POLLIN) != 0)
        {
          return false;
        }
        // Readable, closed or failed: reading the request tells which.
        return entries[1].revents != 0 || stream.HasBufferedBytes();
      }
    }

    namespace
    {
      // Methods whose body the HTTP library reads when the request states one. Of any other
      // request, a body would be read as the next request on the connection.
      const char* const kMethodsWithReadBodies[] = {"GET", "POST", "PUT", "PATCH", "DELETE"};

      // A request after which the connection cannot be trusted to be where the client thinks
      // it is: its body's length is stated two ways (a peer in front of the host may have
      // framed it otherwise), or it has a body the library leaves unread.
      bool EndsItsConnection(const httplib::Request& request)
      {
        if (HasAmbiguousBodyLength(request))
        {
          return true;
        }
        const bool statesBody = request.has_header("Transfer-Encoding") ||
                                (request.has_header("Content-Length") &&
                                 request.get_header_value("Content-Length") != "0");
        return statesBody &&
               std::none_of(std::begin(kMethodsWithReadBodies), std::end(kMethodsWithReadBodies),
                            [&](const char* method) { return request.method == method; });
      }
    }

    bool KeepAliveServer::process_and_close_socket(socket_t socket)
    {
      ConnectionStream stream(socket, Duration(read_timeout_sec_, read_timeout_usec_),
                              Duration(write_timeout_sec_, write_timeout_usec_));
      bool served = false;
      for (size_t left = keep_alive_max_count_; left > 0 && WaitForRequest(stream); left--)
      {
        // The last request allowed is answered with "Connection: close"; so is one whose
        // client or answer asks for it (closing).
        bool closing = false;
        bool untrusted = false;
        served =
          process_request(stream, left == 1, closing, [&untrusted](httplib::Request& request) {
            if (EndsItsConnection(request))
            {
              untrusted = true;
              // The answer then says "Connection: close".
              request.headers.erase("Connection");
              request.set_header("Connection", "close");
            }
          });
        // Even when the request failed: an error answer may be gathered.
        served = stream.Flush() && served;
        if (!served || closing || untrusted)
        {
          break;
        }
      }
      ::shutdown(socket, SHUT_RDWR);
      ::close(socket);
      return served;
    }
  }
}
