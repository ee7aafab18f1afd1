#include "DevHostProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Morvane::DevHostTests;

namespace
{
  const char* const kGetSystem = "GET /system HTTP/1.1\r\nHost: x\r\n\r\n";

  // One client connection kept open across requests, with raw bytes: the test decides when
  // to send, and sees when the host closes. Every wait gives up after 20 s.
  class Connection
  {
  public:
    explicit Connection(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
      sockaddr_in address;
      std::memset(&address, 0, sizeof(address));
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
      timeval timeout = {20, 0};
      setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }

    ~Connection() { close(fd_); }

    bool Send(const std::string& bytes)
    {
      return connected_ && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                             static_cast<ssize_t>(bytes.size());
    }

    // One answer: its head and Content-Length bytes; "" when none came whole.
    std::string ReadAnswer()
    {
      for (;;)
      {
        const size_t end = received_.find("\r\n\r\n");
        if (end != std::string::npos)
        {
          const size_t field = received_.find("Content-Length: ");
          const size_t length = (field != std::string::npos && field < end)
                                  ? std::stoul(received_.substr(field + 16))
                                  : 0;
          if (received_.size() >= end + 4 + length)
          {
            std::string answer = received_.substr(0, end + 4 + length);
            received_.erase(0, answer.size());
            return answer;
          }
        }
        if (!Receive())
        {
          return "";
        }
      }
    }

    // True when the host closes the connection (within 20 s) with nothing more sent.
    bool WaitForClose() { return received_.empty() && !Receive() && received_.empty() && closed_; }

  private:
    bool Receive()
    {
      char buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
      if (n <= 0)
      {
        closed_ = (n == 0);
        return false;
      }
      received_.append(buffer, static_cast<size_t>(n));
      return true;
    }

    int fd_;
    bool connected_ = false;
    bool closed_ = false;
    std::string received_;
  };

  std::string StatusLine(const std::string& answer)
  {
    return answer.substr(0, answer.find("\r\n"));
  }

  std::unique_ptr<DevHostProcess> StartHost(unsigned int threads, unsigned int keepAliveSeconds)
  {
    Json::Value configuration;
    configuration["HttpThreadsCount"] = threads;
    configuration["HttpKeepAliveTimeout"] = keepAliveSeconds;
    std::unique_ptr<DevHostProcess> host(new DevHostProcess(configuration));
    EXPECT_TRUE(host->WaitUntilReady()) << host->GetStandardError();
    return host;
  }
}

TEST(HttpConnections, MoreKeptAliveConnectionsThanThreadsAreAllAnswered)
{
  // Two threads kept, connections kept alive for ten minutes: with a thread per connection
  // from a fixed pool, the third connection would wait for ten minutes.
  std::unique_ptr<DevHostProcess> host = StartHost(2, 600);
  std::vector<std::unique_ptr<Connection>> connections;
  for (int i = 0; i < 12; i++)
  {
    connections.emplace_back(new Connection(host->GetPort()));
  }
  for (int round = 0; round < 2; round++)
  {
    for (size_t i = 0; i < connections.size(); i++)
    {
      SCOPED_TRACE("round " + std::to_string(round) + ", connection " + std::to_string(i));
      ASSERT_TRUE(connections[i]->Send(kGetSystem));
    }
    for (size_t i = 0; i < connections.size(); i++)
    {
      SCOPED_TRACE("round " + std::to_string(round) + ", connection " + std::to_string(i));
      const std::string answer = connections[i]->ReadAnswer();
      EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(answer));
      EXPECT_NE(std::string::npos, answer.find("Keep-Alive: timeout=600")) << answer;
    }
  }
}

TEST(HttpConnections, PipelinedRequestsAreAnsweredInOrder)
{
  std::unique_ptr<DevHostProcess> host = StartHost(2, 600);
  Connection connection(host->GetPort());
  // Sent in one piece: the second and third requests arrive with the first.
  ASSERT_TRUE(connection.Send(std::string(kGetSystem) +
                              "GET /no-such-route HTTP/1.1\r\nHost: x\r\n\r\n" + kGetSystem));
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(connection.ReadAnswer()));
  EXPECT_EQ("HTTP/1.1 404 Not Found", StatusLine(connection.ReadAnswer()));
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(connection.ReadAnswer()));
}

TEST(HttpConnections, ABodyAwaitingContinueIsAskedFor)
{
  // The client sends its body only once told to: the interim answer must leave the host
  // before the host waits for the body.
  std::unique_ptr<DevHostProcess> host = StartHost(2, 600);
  Connection connection(host->GetPort());
  const std::string body = "not a DICOM file";
  ASSERT_TRUE(
    connection.Send("POST /instances HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                    "Content-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n"));
  EXPECT_EQ("HTTP/1.1 100 Continue", StatusLine(connection.ReadAnswer()));
  ASSERT_TRUE(connection.Send(body));
  EXPECT_EQ("HTTP/1.1 400 Bad Request", StatusLine(connection.ReadAnswer()));
}

TEST(HttpConnections, IdleConnectionsAreClosedAfterTheKeepAliveTimeout)
{
  std::unique_ptr<DevHostProcess> host = StartHost(2, 1);
  Connection connection(host->GetPort());
  ASSERT_TRUE(connection.Send(kGetSystem));
  const std::string answer = connection.ReadAnswer();
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(answer));
  EXPECT_NE(std::string::npos, answer.find("Keep-Alive: timeout=1")) << answer;
  EXPECT_TRUE(connection.WaitForClose());
}

TEST(HttpConnections, StoppingClosesIdleConnectionsAtOnce)
{
  // Kept alive for an hour: a host that waited for its idle connections would be killed after
  // DevHostProcess::Stop's 30 s.
  std::unique_ptr<DevHostProcess> host = StartHost(2, 3600);
  std::vector<std::unique_ptr<Connection>> connections;
  for (int i = 0; i < 4; i++)
  {
    connections.emplace_back(new Connection(host->GetPort()));
    ASSERT_TRUE(connections.back()->Send(kGetSystem));
    ASSERT_EQ("HTTP/1.1 200 OK", StatusLine(connections.back()->ReadAnswer()));
  }
  EXPECT_EQ(0, host->Stop()) << host->GetStandardError();
  for (const std::unique_ptr<Connection>& connection : connections)
  {
    EXPECT_TRUE(connection->WaitForClose());
  }
}
