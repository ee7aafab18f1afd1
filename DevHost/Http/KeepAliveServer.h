#pragma once

#include <httplib.h>

namespace Morvane
{
  namespace DevHost
  {
    class ConnectionStream;

    // The HTTP library's server with the dev host's own handling of connections:
    // - the listening socket's backlog is the largest the system allows (the library's is
    //   five: when dozens of clients connect at once, the handshakes beyond it are dropped and
    //   retried by the clients only a second later);
    // - each accepted connection is served by the loop here rather than the library's, which
    //   waits for the next request without waking up every few milliseconds, closes the
    //   connection once it has been idle for the keep-alive timeout, closes every idle
    //   connection at once when the server stops (the library's waits for the timeout), and
    //   keeps the bytes of a next request that arrived with the current one;
    // - a request whose body's length is stated two ways, or whose body the library leaves
    //   unread, is answered with "Connection: close" and its connection closed, so that no
    //   part of it is ever read as a next request.
    // Requests themselves (reading, routing, answering) are the library's.
    class KeepAliveServer : public httplib::Server
    {
    public:
      KeepAliveServer();
      ~KeepAliveServer() override;

      KeepAliveServer(const KeepAliveServer&) = delete;
      KeepAliveServer& operator=(const KeepAliveServer&) = delete;

      // Once bound (bind_to_port); false when the system refuses.
      bool WidenBacklog();

      // Stops accepting and closes the idle connections; the requests in progress finish and
      // their connections close after their answer. listen_after_bind returns once every
      // connection is closed.
      void Stop();

    private:
      bool process_and_close_socket(socket_t socket) override;

      // True when a request has come, false when the connection is idle past the keep-alive
      // timeout, has failed or the server stops.
      bool WaitForRequest(const ConnectionStream& stream) const;

      int stopEvent_;  // readable once Stop was called
    };
  }
}
