// The DICOM listener and the outgoing C-ECHO, in process, over real sockets on 127.0.0.1.
#include "Network/DicomEcho.h"
#include "Network/DicomListener.h"
#include "Network/EchoCommandHandler.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  // The listener logs through the framework, as it does in the host.
  class LoggingEnvironment : public ::testing::Environment
  {
  public:
    void SetUp() override { Logging::Initialize(); }
    void TearDown() override { Logging::Finalize(); }
  };
  ::testing::Environment* const loggingEnvironment_ =
    ::testing::AddGlobalTestEnvironment(new LoggingEnvironment);

  std::unique_ptr<DicomListener> StartListener(const std::string& aet, uint16_t port = 0,
                                               const std::string& bindAddress = "127.0.0.1")
  {
    DicomListenerSettings settings;
    settings.aet = aet;
    settings.port = port;
    settings.bindAddress = bindAddress;
    std::vector<std::unique_ptr<DicomCommandHandler>> handlers;
    handlers.emplace_back(new EchoCommandHandler);
    return std::unique_ptr<DicomListener>(new DicomListener(settings, std::move(handlers)));
  }

  RemoteModality Loopback(const std::string& aet, uint16_t port)
  {
    RemoteModality modality;
    modality.aet = aet;
    modality.host = "127.0.0.1";
    modality.port = port;
    return modality;
  }

  // The reason an echo failed, or "" when it succeeded.
  std::string EchoFailure(const RemoteModality& modality, unsigned int timeout = 5)
  {
    try
    {
      EchoRemoteModality("TESTSCU", modality, timeout);
      return "";
    }
    catch (const MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_NetworkProtocol, e.GetErrorCode());
      const std::string details = e.GetDetails();
      return details.empty() ? "(no reason)" : details;
    }
  }

  // A socket of 127.0.0.1 that listens and never accepts: connections complete in the kernel's
  // backlog and then hear nothing.
  class SilentPeer
  {
  public:
    SilentPeer() : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      EXPECT_EQ(0, bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
      EXPECT_EQ(0, listen(fd_, 4));
      socklen_t length = sizeof(address);
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
      port_ = ntohs(address.sin_port);
    }
    ~SilentPeer() { close(fd_); }
    uint16_t GetPort() const { return port_; }

  private:
    int fd_;
    uint16_t port_;
  };

  bool CanConnect(const char* address, uint16_t port)
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    inet_pton(AF_INET, address, &target.sin_addr);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) == 0;
    close(fd);
    return connected;
  }
}

TEST(DicomListener, AnswersEchoesThatCallItsOwnTitle)
{
  auto listener = StartListener("LISTENER");
  EXPECT_EQ("", EchoFailure(Loopback("LISTENER", listener->GetPort())));

  const std::string refused = EchoFailure(Loopback("SOMEONEELSE", listener->GetPort()));
  EXPECT_NE(std::string::npos, refused.find("Called AE Title Not Recognized")) << refused;

  // A refused association leaves the listener serving.
  EXPECT_EQ("", EchoFailure(Loopback("LISTENER", listener->GetPort())));
}

TEST(DicomListener, ServesConcurrentAssociations)
{
  // Each association is handed to DCMTK through one process-wide socket slot: concurrent
  // arrivals must not take each other's connection.
  auto listener = StartListener("LISTENER");
  std::atomic<int> failures(0);
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; i++)
  {
    clients.emplace_back([&] {
      for (int j = 0; j < 3; j++)
      {
        if (!EchoFailure(Loopback("LISTENER", listener->GetPort())).empty())
        {
          failures++;
        }
      }
    });
  }
  for (std::thread& client : clients)
  {
    client.join();
  }
  EXPECT_EQ(0, failures.load());
}

TEST(DicomListener, ListensOnTheBindAddressOnly)
{
  auto listener = StartListener("LISTENER");
  EXPECT_TRUE(CanConnect("127.0.0.1", listener->GetPort()));
  // Another loopback address reaches a socket bound to every interface, not this one.
  EXPECT_FALSE(CanConnect("127.0.0.2", listener->GetPort()));
}

TEST(DicomListener, RefusesAnAddressItCannotBind)
{
  auto first = StartListener("FIRST");
  const struct
  {
    const char* what;
    uint16_t port;
    const char* bindAddress;
    const char* reason;
  } cases[] = {
    {"port in use", first->GetPort(), "127.0.0.1", "Address already in use"},
    {"unknown address", 0, "no-such-host.invalid", "unknown address"},
    {"address of another machine", 0, "192.0.2.1", "Cannot assign requested address"},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    try
    {
      StartListener("SECOND", c.port, c.bindAddress);
      ADD_FAILURE() << "the listener started";
    }
    catch (const MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_DicomPortUnavailable, e.GetErrorCode());
      const std::string details = e.GetDetails();
      EXPECT_NE(std::string::npos, details.find(c.reason)) << details;
      EXPECT_NE(std::string::npos, details.find(c.bindAddress)) << details;
    }
  }
  // The first one still answers.
  EXPECT_EQ("", EchoFailure(Loopback("FIRST", first->GetPort())));
}

TEST(DicomEcho, FailsWhenNothingAnswers)
{
  uint16_t closedPort;
  {
    auto gone = StartListener("GONE");
    closedPort = gone->GetPort();
  }
  const std::string refused = EchoFailure(Loopback("GONE", closedPort));
  EXPECT_NE(std::string::npos, refused.find("Connection refused")) << refused;

  // A peer that takes the connection and never speaks: the timeout ends the wait.
  SilentPeer silent;
  const std::string unanswered = EchoFailure(Loopback("SILENT", silent.GetPort()), 1);
  EXPECT_NE("", unanswered);
  EXPECT_NE(std::string::npos,
            unanswered.find("SILENT@127.0.0.1:" + std::to_string(silent.GetPort())))
    << unanswered;
}

TEST(DicomListener, StopsWhileAPeerHoldsAConnection)
{
  auto listener = StartListener("LISTENER");
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_port = htons(listener->GetPort());
  inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)));
  // The destructor returns although the connection says nothing (and would otherwise be
  // waited for until the listener's timeout).
  listener.reset();
  // Closed by the listener, or reset with its socket when it had not accepted it yet.
  char byte;
  EXPECT_GE(0, read(fd, &byte, 1));
  close(fd);
}
