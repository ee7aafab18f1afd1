#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace Morvane
{
  namespace DevHost
  {
    // The HTTP library's queue of accepted connections. Each task serves one connection for as
    // long as it is kept alive, so a fixed pool leaves every connection beyond its size waiting,
    // unanswered, until another connection closes. Here a task that finds no idle thread gets a
    // thread of its own, up to `maximum` threads; beyond that, connections wait for a thread as
    // they would in a fixed pool. `kept` threads are started at once and always kept; those
    // started beyond them end once they have been idle for `idleLife`.
    //
    // enqueue and shutdown are called by the library's listening thread only. shutdown runs the
    // tasks still queued (each closes its connection) and joins every thread.
    class ConnectionThreads : public httplib::TaskQueue
    {
    public:
      ConnectionThreads(size_t kept, size_t maximum, std::chrono::milliseconds idleLife);
      ~ConnectionThreads() override;  // shuts down if not done

      ConnectionThreads(const ConnectionThreads&) = delete;
      ConnectionThreads& operator=(const ConnectionThreads&) = delete;

      void enqueue(std::function<void()> task) override;
      void shutdown() override;

      // Threads running now (idle ones included).
      size_t GetThreadsCount();

    private:
      void StartThread();  // with mutex_ held
      void Work(std::list<std::thread>::iterator self);
      void JoinEnded(std::unique_lock<std::mutex>& lock);

      const size_t kept_;
      const size_t maximum_;
      const std::chrono::milliseconds idleLife_;

      std::mutex mutex_;
      std::condition_variable wake_;
      std::deque<std::function<void()>> tasks_;
      std::list<std::thread> threads_;
      std::list<std::thread> ended_;  // threads that have ended on their own, not joined yet
      size_t idle_ = 0;               // threads running no task
      bool shutdown_ = false;
    };
  }
}
