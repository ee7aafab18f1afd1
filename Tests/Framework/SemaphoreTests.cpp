/*
 * Checks that a semaphore grants requests all or nothing, that a blocked Acquire returns once
 * enough units are free, and that it bounds how many threads are inside at once. Short sleeps give
 * other threads time to reach their blocking call, and threads are joined before the final count
 * is read.
 */
#include "MultiThreading/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Morvane;

TEST(Semaphore, TryAcquireTakesAllOrNothing)
{
  Semaphore semaphore(2);
  EXPECT_FALSE(semaphore.TryAcquire(3));
  EXPECT_EQ(2u, semaphore.GetAvailableResourcesCount());
  EXPECT_TRUE(semaphore.TryAcquire(2));
  EXPECT_EQ(0u, semaphore.GetAvailableResourcesCount());
  EXPECT_FALSE(semaphore.TryAcquire());
  // Asking for nothing succeeds even when nothing is available.
  EXPECT_TRUE(semaphore.TryAcquire(0));
  // The initial count is no ceiling: 0 + 3 gives 3, although it started at 2.
  semaphore.Release(3);
  EXPECT_EQ(3u, semaphore.GetAvailableResourcesCount());
}

TEST(Semaphore, AcquireWaitsForEnoughResources)
{
  Semaphore semaphore(1);
  std::atomic<bool> acquired(false);

  std::thread waiter([&] {
    semaphore.Acquire(3);
    acquired = true;
  });

  semaphore.Release(1);  // 2 available: still not enough
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(acquired);

  // The third unit completes the request, and the waiter takes all three.
  semaphore.Release(1);
  waiter.join();
  EXPECT_TRUE(acquired);
  EXPECT_EQ(0u, semaphore.GetAvailableResourcesCount());
}

TEST(Semaphore, AReleaseReachesTheWaiterItCanSatisfy)
{
  // A thread that wants much must not swallow the wake-up of one that wants little.
  Semaphore semaphore(0);
  std::atomic<bool> smallDone(false);

  // Started first so that it is probably already waiting when the small request arrives.
  std::thread large([&] { semaphore.Acquire(5); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::thread small([&] {
    semaphore.Acquire(1);
    smallDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  semaphore.Release(1);
  small.join();
  EXPECT_TRUE(smallDone);

  semaphore.Release(5);
  large.join();
  EXPECT_EQ(0u, semaphore.GetAvailableResourcesCount());
}

TEST(Semaphore, BoundsHowManyThreadsAreInside)
{
  Semaphore semaphore(3);
  std::atomic<int> inside(0);
  std::atomic<int> mostInside(0);

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
  {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; i++)
      {
        semaphore.Acquire();
        const int now = ++inside;
        int seen = mostInside;
        // A failed exchange reloads seen, so the loop ends once this count is stored or another
        // thread has recorded one at least as high.
        while (now > seen && !mostInside.compare_exchange_weak(seen, now))
        {
        }
        std::this_thread::yield();
        // Must precede Release, or a newly admitted thread could be counted together with this one
        // and show 4.
        inside--;
        semaphore.Release();
      }
    });
  }
  for (std::thread& thread : threads)
  {
    thread.join();
  }

  EXPECT_LE(mostInside, 3);
  EXPECT_GE(mostInside, 1);
  EXPECT_EQ(3u, semaphore.GetAvailableResourcesCount());
}
