/*
 * Checks how ConnectionThreads grows, queues, shrinks and shuts down. BlockingTasks supplies tasks
 * that park on a condition variable until Release, so a test can hold threads busy for as long as
 * it needs and then look at its counters or at the pool's thread count. The usual order is
 * enqueue, wait until enough tasks have started, release, then wait for them to finish or shut the
 * pool down.
 */
#include "Http/ConnectionThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Morvane::DevHost;

namespace
{
  // Upper limit for waits that normally end early; it is reached only when an expectation fails.
  const std::chrono::seconds kGenerous(20);

  // Tasks that stay running until released, counting how many run at once.
  class BlockingTasks
  {
  public:
    // The returned task keeps a pointer to this object, so the object must outlive the pool that
    // runs it. The tests declare it before the pool, which makes it the last of the two to be
    // destroyed.
    std::function<void()> Make()
    {
      return [this] {
        std::unique_lock<std::mutex> lock(mutex_);
        running_++;
        started_++;
        most_ = std::max(most_, running_);
        changed_.notify_all();
        // Waiting gives up the mutex, which lets other tasks enter and be counted. A task that
        // starts after Release finds the predicate already true and does not block.
        changed_.wait(lock, [this] { return released_; });
        running_--;
        finished_++;
        changed_.notify_all();
      };
    }

    bool WaitUntilStarted(int count)
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // started_ only grows, so the condition stays true once reached, even if tasks have finished
      // since.
      return changed_.wait_for(lock, kGenerous, [&] { return started_ >= count; });
    }

    bool WaitUntilFinished(int count)
    {
      std::unique_lock<std::mutex> lock(mutex_);
      return changed_.wait_for(lock, kGenerous, [&] { return finished_ >= count; });
    }

    void Release()
    {
      std::unique_lock<std::mutex> lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }

    int GetMostAtOnce()
    {
      std::unique_lock<std::mutex> lock(mutex_);
      return most_;
    }

    int GetFinished()
    {
      std::unique_lock<std::mutex> lock(mutex_);
      return finished_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
    int started_ = 0;
    int finished_ = 0;
    int most_ = 0;
    bool released_ = false;
  };
}

TEST(ConnectionThreads, TasksBeyondTheIdleThreadsGetThreadsOfTheirOwn)
{
  // Eight connections held open at once by a pool that keeps two threads.
  BlockingTasks tasks;
  ConnectionThreads threads(2, 16, std::chrono::seconds(60));
  for (int i = 0; i < 8; i++)
  {
    threads.enqueue(tasks.Make());
  }
  EXPECT_TRUE(tasks.WaitUntilStarted(8)) << "every task runs while the others still run";
  tasks.Release();
  threads.shutdown();
  EXPECT_EQ(8, tasks.GetFinished());
}

TEST(ConnectionThreads, TasksBeyondTheMaximumWaitForAFreeThread)
{
  BlockingTasks tasks;
  ConnectionThreads threads(1, 2, std::chrono::seconds(60));
  for (int i = 0; i < 5; i++)
  {
    threads.enqueue(tasks.Make());
  }
  ASSERT_TRUE(tasks.WaitUntilStarted(2));
  tasks.Release();
  EXPECT_TRUE(tasks.WaitUntilFinished(5)) << "the waiting tasks run once threads are free";
  // Two tasks block while three stay queued. Had a third thread been started, most_ would have
  // reached 3.
  EXPECT_EQ(2, tasks.GetMostAtOnce());
  EXPECT_EQ(2u, threads.GetThreadsCount());
}

TEST(ConnectionThreads, ThreadsBeyondTheKeptOnesEndOnceIdle)
{
  BlockingTasks tasks;
  ConnectionThreads threads(1, 8, std::chrono::milliseconds(50));
  for (int i = 0; i < 4; i++)
  {
    threads.enqueue(tasks.Make());
  }
  ASSERT_TRUE(tasks.WaitUntilStarted(4));
  EXPECT_EQ(4u, threads.GetThreadsCount());
  tasks.Release();
  ASSERT_TRUE(tasks.WaitUntilFinished(4));

  // A task counts as finished before its thread goes idle, and the thread ends only after its idle
  // time, so the count is polled until it drops to 1.
  const auto deadline = std::chrono::steady_clock::now() + kGenerous;
  while (threads.GetThreadsCount() > 1 && std::chrono::steady_clock::now() < deadline)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(1u, threads.GetThreadsCount()) << "the kept thread stays";

  // The pool still serves, from the kept thread or new ones (the ended ones are joined here).
  std::atomic<int> ran(0);
  for (int i = 0; i < 3; i++)
  {
    threads.enqueue([&ran] { ran++; });
  }
  threads.shutdown();
  EXPECT_EQ(3, ran.load());
}

TEST(ConnectionThreads, ShutdownRunsTheQueuedTasksAndJoins)
{
  // Each queued task closes an accepted connection: none may be dropped.
  BlockingTasks tasks;
  std::atomic<int> ran(0);
  ConnectionThreads threads(1, 1, std::chrono::seconds(60));
  threads.enqueue(tasks.Make());
  ASSERT_TRUE(tasks.WaitUntilStarted(1));
  // The only thread is held by the blocking task, so these ten are still queued when it is
  // released. Releasing must come before shutdown, which waits for the running task.
  for (int i = 0; i < 10; i++)
  {
    threads.enqueue([&ran] { ran++; });
  }
  tasks.Release();
  threads.shutdown();
  EXPECT_EQ(10, ran.load());
  EXPECT_EQ(1, tasks.GetFinished());
}
