#pragma once

#include "Extensions/RestGateway.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace httplib
{
  class Server;
}

namespace Morvane
{
  namespace DevHost
  {
    // The HTTP front: every request, whatever its path, goes to the gateway with the routes of
    // extensions first. The bodies of uploads (POST /instances) and of STOW-RS (POST
    // /dicom-web/studies[/{study}]) are kept in a temporary file as they arrive. Requests are served by a pool of threads. Start and Stop are called
    // from one thread (the main one).
    class HttpServer
    {
    public:
      // Request bodies above this size are refused with 413 (extensions get sizes as u32).
      static const size_t kMaximumBodySize = size_t{1024} * 1024 * 1024;
      // Requests one connection may carry before the server closes it (idle connections still
      // close after the library's five seconds, which frees their thread).
      static const size_t kKeepAliveRequests = 1000;

      explicit HttpServer(RestGateway& gateway);
      ~HttpServer();  // stops

      HttpServer(const HttpServer&) = delete;
      HttpServer& operator=(const HttpServer&) = delete;

      // Binds and starts listening; connections are accepted once this returns. Throws
      // MorvaneException(ErrorCode_HttpPortUnavailable) when the address cannot be bound.
      void Start(const std::string& address, uint16_t port, unsigned int threadsCount);

      // Stops accepting, lets the requests in progress finish, joins the listening thread.
      void Stop();

    private:
      RestGateway& gateway_;
      std::unique_ptr<httplib::Server> server_;
      std::thread thread_;
    };
  }
}
