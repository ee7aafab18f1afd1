// What the tests and benchmarks that start servers share.

#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace TestSupport
{
  // A port on 127.0.0.1 that nothing listened on a moment ago (the kernel's choice); throws
  // std::runtime_error when no socket can be bound.
  inline uint16_t FindFreePort()
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    const bool bound = fd >= 0 &&
                       bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0)
    {
      close(fd);
    }
    if (!bound)
    {
      throw std::runtime_error("Cannot find a free port");
    }
    return ntohs(address.sin_port);
  }
}
