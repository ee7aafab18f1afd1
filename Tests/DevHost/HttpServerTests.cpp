#include "Http/HttpServer.h"

#include "Support/FreePort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace Morvane::DevHost;

namespace
{
  class StatusGateway : public RestGateway
  {
  public:
    void Call(RestAnswer& answer, RestRequest&, bool) override { answer.SetStatus(204); }
  };
}

// A host told to stop as soon as it has started (a signal at start-up, a later start-up step
// failing) stops the server before its listening thread has begun to listen. A stop that came
// too early used to be lost, and the join then waited forever.
TEST(HttpServer, StopsRightAfterStart)
{
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;

  std::thread worker([&] {
    StatusGateway gateway;
    for (int round = 0; round < 200; ++round)
    {
      HttpServer server(gateway);
      server.Start("127.0.0.1", TestSupport::FindFreePort(), 2, 5);
      server.Stop();
    }
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
    changed.notify_one();
  });

  std::unique_lock<std::mutex> lock(mutex);
  if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
  {
    // The worker is stuck in a join that never returns: nothing can end it but the process.
    std::fprintf(stderr, "HttpServer::Stop did not return after Start\n");
    std::_Exit(EXIT_FAILURE);
  }
  lock.unlock();
  worker.join();
}
