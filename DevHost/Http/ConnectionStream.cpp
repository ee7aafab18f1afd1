#include "Http/ConnectionStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const size_t kBufferSize = size_t{16} * 1024;

      // True when the socket is ready for `events` within the timeout (or has failed, which
      // the next call on it reports).
      bool WaitFor(int socket, short events, int timeoutMilliseconds)
      {
        pollfd entry = {socket, events, 0};
        for (;;)
        {
          const int ready = ::poll(&entry, 1, timeoutMilliseconds);
          if (ready >= 0)
          {
            return ready > 0;
          }
          if (errno != EINTR)
          {
            return false;
          }
        }
      }

      // Runs the non-blocking `transfer` (recv or send) until it moves bytes or fails: again when
      // interrupted, and after waiting for `events` when the socket would block. -1 on failure
      // or when the wait timed out.
      template <typename Transfer>
      ssize_t WhenReady(int socket, short events, int timeoutMilliseconds, Transfer transfer)
      {
        for (;;)
        {
          const ssize_t moved = transfer();
          if (moved >= 0)
          {
            return moved;
          }
          if (errno == EINTR)
          {
            continue;
          }
          if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
              !WaitFor(socket, events, timeoutMilliseconds))
          {
            return -1;
          }
        }
      }

      void GetAddress(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port)
      {
        char host[NI_MAXHOST];
        char service[NI_MAXSERV];
        if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof(host),
                          service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV) == 0)
        {
          ip = host;
          port = std::atoi(service);
        }
      }
    }

    ConnectionStream::ConnectionStream(int socket, std::chrono::milliseconds readTimeout,
                                       std::chrono::milliseconds writeTimeout) :
      socket_(socket),
      readTimeout_(static_cast<int>(readTimeout.count())),
      writeTimeout_(static_cast<int>(writeTimeout.count())),
      received_(kBufferSize)
    {
      gathered_.reserve(kBufferSize);
    }

    bool ConnectionStream::is_readable() const
    {
      return HasBufferedBytes() || WaitFor(socket_, POLLIN, readTimeout_);
    }

    bool ConnectionStream::is_writable() const
    {
      // A peer that has closed makes the socket readable with nothing to read; a next request
      // already sent keeps the connection alive. Room to write is waited for by write.
      if (!WaitFor(socket_, POLLIN, 0))
      {
        return true;
      }
      char byte;
      return ::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    ssize_t ConnectionStream::read(char* data, size_t size)
    {
      if (!HasBufferedBytes())
      {
        // What was gathered may be what the client waits for before it sends more (an answer
        // "100 Continue", or a whole answer).
        if (!Flush())
        {
          return -1;
        }
        // Large reads (bodies) go straight to the caller; small ones (the request line and
        // headers, a byte at a time) are served from the buffer.
        if (size >= received_.size())
        {
          return Receive(data, size);
        }
        const ssize_t received = Receive(received_.data(), received_.size());
        if (received <= 0)
        {
          return received;
        }
        begin_ = 0;
        end_ = static_cast<size_t>(received);
      }
      const size_t count = std::min(size, end_ - begin_);
      std::memcpy(data, received_.data() + begin_, count);
      begin_ += count;
      return static_cast<ssize_t>(count);
    }

    ssize_t ConnectionStream::write(const char* data, size_t size)
    {
      if (gathered_.size() + size <= kBufferSize)
      {
        gathered_.append(data, size);
        return static_cast<ssize_t>(size);
      }
      if (!Flush())
      {
        return -1;
      }
      if (size < kBufferSize)
      {
        gathered_.append(data, size);
        return static_cast<ssize_t>(size);
      }
      return Send(data, size);
    }

    bool ConnectionStream::Flush()
    {
      size_t sent = 0;
      while (sent < gathered_.size())
      {
        const ssize_t count = Send(gathered_.data() + sent, gathered_.size() - sent);
        if (count < 0)
        {
          return false;
        }
        sent += static_cast<size_t>(count);
      }
      gathered_.clear();
      return true;
    }

    ssize_t ConnectionStream::Receive(char* data, size_t size)
    {
      return WhenReady(socket_, POLLIN, readTimeout_,
                       [&]() { return ::recv(socket_, data, size, MSG_DONTWAIT); });
    }

    ssize_t ConnectionStream::Send(const char* data, size_t size)
    {
      return WhenReady(socket_, POLLOUT, writeTimeout_,
                       [&]() { return ::send(socket_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT); });
    }

    void ConnectionStream::ReadAddresses() const
    {
      if (addressesRead_)
      {
        return;
      }
      addressesRead_ = true;
      sockaddr_storage address;
      socklen_t length = sizeof(address);
      if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      {
        GetAddress(address, length, remoteIp_, remotePort_);
      }
      length = sizeof(address);
      if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      {
        GetAddress(address, length, localIp_, localPort_);
      }
    }

    void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const
    {
      ReadAddresses();
      ip = remoteIp_;
      port = remotePort_;
    }

    void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const
    {
      ReadAddresses();
      ip = localIp_;
      port = localPort_;
    }
  }
}
