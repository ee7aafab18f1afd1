#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // One accepted connection as the HTTP library reads requests from it and writes answers
    // to it. It lives as long as the connection, so the bytes of a next request that arrived
    // with the current one (a pipelining client) stay in its buffer between requests. Small
    // writes are gathered and sent together (an answer's header and a short body in one
    // segment, where each would wake the client on its own): they go when the gathered bytes
    // would exceed the buffer, before the stream waits for the client, and at Flush. Reads and
    // writes give up after their timeout (-1). Used by one thread at a time; the socket stays
    // owned by the caller.
    class ConnectionStream : public httplib::Stream
    {
    public:
      ConnectionStream(int socket, std::chrono::milliseconds readTimeout,
                       std::chrono::milliseconds writeTimeout);

      bool is_readable() const override;
      bool is_writable() const override;  // false once the peer has closed
      ssize_t read(char* data, size_t size) override;
      ssize_t write(const char* data, size_t size) override;
      void get_remote_ip_and_port(std::string& ip, int& port) const override;
      void get_local_ip_and_port(std::string& ip, int& port) const override;
      int socket() const override { return socket_; }

      // Sends what was gathered; false when the connection failed or timed out.
      bool Flush();

      // Bytes received and not read yet.
      bool HasBufferedBytes() const { return begin_ < end_; }

    private:
      // Some bytes, waiting up to the timeout for them or for room; -1 on failure.
      ssize_t Receive(char* data, size_t size);
      ssize_t Send(const char* data, size_t size);
      void ReadAddresses() const;

      const int socket_;
      const int readTimeout_;  // milliseconds
      const int writeTimeout_;
      std::vector<char> received_;
      size_t begin_ = 0;
      size_t end_ = 0;
      std::string gathered_;

      // Asked for every request, the same for the whole connection.
      mutable bool addressesRead_ = false;
      mutable std::string remoteIp_;
      mutable int remotePort_ = 0;
      mutable std::string localIp_;
      mutable int localPort_ = 0;
    };
  }
}
