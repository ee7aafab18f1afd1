// What the tests and benchmarks that start servers share.

#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>

namespace TestSupport
{
  // True when a socket could be bound to `port` of 127.0.0.1 (0: any); `port` then holds the
  // port bound.
  inline bool CanBind(uint16_t& port)
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    const bool bound = fd >= 0 &&
                       bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0)
    {
      close(fd);
    }
    port = ntohs(address.sin_port);
    return bound;
  }

  // The first port the kernel hands out as the local port of outgoing connections.
  inline unsigned int FirstEphemeralPort()
  {
    unsigned int first = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> first;
    return first;
  }

  // A port on 127.0.0.1 that nothing listened on a moment ago; throws std::runtime_error when no
  // socket can be bound. Chosen at random below the kernel's range for outgoing connections:
  // a port from that range (the kernel's own choice for port 0) may become the local end of any
  // connection that the tests open meanwhile, and the server meant to listen on it could not.
  inline uint16_t FindFreePort()
  {
    const unsigned int lowest = 10000;
    const unsigned int ephemeral = FirstEphemeralPort();
    if (ephemeral > lowest + 1000)
    {
      std::mt19937 random(std::random_device{}());
      std::uniform_int_distribution<unsigned int> choice(lowest, ephemeral - 1);
      for (int attempt = 0; attempt < 100; attempt++)
      {
        uint16_t port = static_cast<uint16_t>(choice(random));
        if (CanBind(port))
        {
          return port;
        }
      }
    }
    uint16_t port = 0;
    if (!CanBind(port))
    {
      throw std::runtime_error("Cannot find a free port");
    }
    return port;
  }
}
