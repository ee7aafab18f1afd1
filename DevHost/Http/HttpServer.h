#pragma once

#include "Extensions/RestGateway.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace Morvane
{
  namespace DevHost
  {
    class KeepAliveServer;

    // The HTTP front: every request, whatever its path, goes to the gateway with the routes of
    // extensions first. The bodies of uploads (POST /instances) and of STOW-RS (POST
    // /dicom-web/studies[/{study}]) are kept in a temporary file as they arrive. A connection is
    // served by a thread of its own for as long as it is kept alive (see ConnectionThreads):
    // threadsCount threads are kept, more are started while more connections are open, up to
    // kMaximumThreads. Start and Stop are called from one thread (the main one).
    class HttpServer
    {
    public:
      // Request bodies above this size are refused with 413 (extensions get sizes as u32).
      static const size_t kMaximumBodySize = size_t{1024} * 1024 * 1024;
      // Requests one connection may carry before the server closes it; a connection idle for
      // the keep-alive timeout is closed too, which frees its thread.
      static const size_t kKeepAliveRequests = 1000;
      // Connections served at once; further ones wait for a thread to be free.
      static constexpr size_t kMaximumThreads = 1024;
      // Threads started beyond the kept ones end after this long without a connection.
      static constexpr unsigned int kIdleThreadSeconds = 60;

      explicit HttpServer(RestGateway& gateway);
      ~HttpServer();  // stops

      HttpServer(const HttpServer&) = delete;
      HttpServer& operator=(const HttpServer&) = delete;

      // Binds and starts listening; connections are accepted once this returns. Throws
      // MorvaneException(ErrorCode_HttpPortUnavailable) when the address cannot be bound.
      void Start(const std::string& address, uint16_t port, unsigned int threadsCount,
                 unsigned int keepAliveSeconds);

      // Stops accepting, lets the requests in progress finish, joins the listening thread.
      void Stop();

    private:
      RestGateway& gateway_;
      std::unique_ptr<KeepAliveServer> server_;
      std::thread thread_;
      std::atomic<bool> listenEnded_{false};  // set by thread_ once its listening loop returned
    };
  }
}
