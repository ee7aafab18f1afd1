/*
 * Exercises SharedMessageQueue first from one thread, then with producers, consumers and waiters
 * running together. Messages carry an integer to identify them and may share an atomic counter,
 * which goes up on construction and down on destruction. Comparing that counter with the queue's
 * size shows whether dropped, cleared or leftover messages were really destroyed. Counters are
 * declared before the queues that use them, because a queue still destroys messages in its own
 * destructor.
 */
#include "ExpectThrows.h"
#include "MultiThreading/SharedMessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using namespace Morvane;

namespace
{
  class Message : public IDynamicObject
  {
  private:
    // Optional and not owned. The counter has to outlive the message, since the destructor writes
    // to it.
    std::atomic<int>* alive_;

  public:
    int value_;

    Message(int value, std::atomic<int>* alive = nullptr) : alive_(alive), value_(value)
    {
      if (alive_ != nullptr)
      {
        (*alive_)++;
      }
    }

    // The queue deletes through IDynamicObject, so the count is right only because this destructor
    // is virtual.
    virtual ~Message() override
    {
      if (alive_ != nullptr)
      {
        (*alive_)--;
      }
    }
  };

  std::unique_ptr<IDynamicObject> New(int value, std::atomic<int>* alive = nullptr)
  {
    return std::unique_ptr<IDynamicObject>(new Message(value, alive));
  }

  std::vector<int> DrainNow(SharedMessageQueue& queue)
  {
    std::vector<int> values;
    // Works only while no other thread dequeues: the size check and Dequeue() are separate calls,
    // and a null result is not handled here.
    while (queue.GetSize() > 0)
    {
      // The temporary message lives until the end of this statement, so its value is copied out
      // before the message is destroyed.
      values.push_back(dynamic_cast<Message&>(*queue.Dequeue(1)).value_);
    }
    return values;
  }

  typedef std::chrono::steady_clock Clock;

  int64_t MillisecondsSince(Clock::time_point start)
  {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }
}

TEST(SharedMessageQueue, OrderAndMaximumPerPolicy)
{
  const struct
  {
    const char* name;
    bool lifo;
    unsigned int maxSize;
    std::vector<int> dequeued;
    // How many of the four messages are lost to the maximum. With a maximum of 2, message 3 pushes
    // out 1 and message 4 pushes out 2, which leaves 3 and 4. LIFO loses the same two and only
    // reverses the reading order. A maximum of 0 means no limit.
    int destroyed;
  } cases[] = {
    {"FIFO unbounded", false, 0, {1, 2, 3, 4}, 0},
    {"LIFO unbounded", true, 0, {4, 3, 2, 1}, 0},
    // At most the maximum: each arrival at a full queue destroys the oldest.
    {"FIFO maximum 2", false, 2, {3, 4}, 2},
    {"LIFO maximum 2", true, 2, {4, 3}, 2},
    {"FIFO maximum 4", false, 4, {1, 2, 3, 4}, 0},
    {"FIFO maximum 1", false, 1, {4}, 3},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::atomic<int> alive(0);
    SharedMessageQueue queue(c.maxSize);
    EXPECT_TRUE(queue.IsFifoPolicy());
    if (c.lifo)
    {
      queue.SetLifoPolicy();
      EXPECT_TRUE(queue.IsLifoPolicy());
      EXPECT_FALSE(queue.IsFifoPolicy());
    }

    for (int i = 1; i <= 4; i++)
    {
      queue.Enqueue(New(i, &alive));
      EXPECT_LE(queue.GetSize(), c.maxSize == 0 ? 4u : c.maxSize);
    }
    // Checked before draining, so the messages missing here were destroyed by Enqueue() itself.
    EXPECT_EQ(4 - c.destroyed, alive);
    EXPECT_EQ(c.dequeued, DrainNow(queue));
    EXPECT_EQ(0, alive);
  }

  SharedMessageQueue queue;
  ExpectMorvaneError(ErrorCode_NullPointer, [&] { queue.Enqueue(nullptr); });
}

TEST(SharedMessageQueue, DequeueWaitsForAnElementOrItsTimeout)
{
  SharedMessageQueue queue;

  Clock::time_point start = Clock::now();
  EXPECT_EQ(nullptr, queue.Dequeue(50));
  EXPECT_GE(MillisecondsSince(start), 50);

  // Without a timeout, it waits as long as it takes.
  std::thread producer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    queue.Enqueue(New(7));
  });
  start = Clock::now();
  std::unique_ptr<IDynamicObject> message = queue.Dequeue(0);
  // The producer may begin its 150 ms sleep before the clock is read, so the bound is a looser 100
  // ms.
  EXPECT_GE(MillisecondsSince(start), 100);
  ASSERT_NE(nullptr, message);
  EXPECT_EQ(7, dynamic_cast<Message&>(*message).value_);
  producer.join();

  // With a timeout longer than the producer's delay, the element comes.
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Enqueue(New(8));
  });
  message = queue.Dequeue(5000);
  ASSERT_NE(nullptr, message);
  EXPECT_EQ(8, dynamic_cast<Message&>(*message).value_);
  late.join();
}

TEST(SharedMessageQueue, WaitEmptyAndClear)
{
  std::atomic<int> alive(0);
  SharedMessageQueue queue;
  EXPECT_TRUE(queue.WaitEmpty(10));

  queue.Enqueue(New(1, &alive));
  queue.Enqueue(New(2, &alive));

  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(queue.WaitEmpty(50));
  EXPECT_GE(MillisecondsSince(start), 50);

  std::atomic<bool> emptied(false);
  // A timeout of 0 waits without limit. Two messages are still queued, so the flag has to stay
  // false until Clear().
  std::thread waiter([&] { emptied = queue.WaitEmpty(0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(emptied);
  queue.Clear();
  waiter.join();
  EXPECT_TRUE(emptied);
  EXPECT_EQ(0, alive);
  EXPECT_EQ(0u, queue.GetSize());

  // Dequeuing the last element wakes the waiters too.
  queue.Enqueue(New(3, &alive));
  std::thread consumer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    queue.Dequeue(0);
  });
  EXPECT_TRUE(queue.WaitEmpty(5000));
  // Dequeue() may wake the waiter before the consumer has destroyed message 3. Joining first makes
  // sure the counter is back to 0 when the next block expects exactly 1.
  consumer.join();

  // What is left is destroyed with the queue.
  {
    SharedMessageQueue scoped;
    scoped.Enqueue(New(4, &alive));
    EXPECT_EQ(1, alive);
  }
  EXPECT_EQ(0, alive);
}

TEST(SharedMessageQueue, ProducersAndConsumersLoseNothingUnbounded)
{
  SharedMessageQueue queue;
  const int producers = 4;
  const int perProducer = 2000;

  std::vector<std::thread> threads;
  for (int p = 0; p < producers; p++)
  {
    // The index is captured by value because the loop changes it while the thread runs.
    threads.emplace_back([&, p] {
      for (int i = 0; i < perProducer; i++)
      {
        // Gives 8000 distinct values: producer 0 sends 0 to 1999, producer 3 sends 6000 to 7999.
        queue.Enqueue(New(p * perProducer + i));
      }
    });
  }

  std::mutex seenMutex;
  std::set<int> seen;
  std::atomic<int> received(0);
  std::vector<std::thread> consumers;
  for (int c = 0; c < 4; c++)
  {
    consumers.emplace_back([&] {
      while (received < producers * perProducer)
      {
        // The short timeout lets a consumer look at the total again. With 0, one that finds the
        // queue empty after the last message was taken elsewhere would wait forever.
        std::unique_ptr<IDynamicObject> message = queue.Dequeue(20);
        if (message != nullptr)
        {
          std::lock_guard<std::mutex> lock(seenMutex);
          seen.insert(dynamic_cast<Message&>(*message).value_);
          received++;
        }
      }
    });
  }

  for (std::thread& thread : threads)
  {
    thread.join();
  }
  for (std::thread& thread : consumers)
  {
    thread.join();
  }

  EXPECT_EQ(producers * perProducer, received);
  // 8000 receptions and 8000 distinct values together mean that no message was lost or delivered
  // twice.
  EXPECT_EQ(static_cast<size_t>(producers * perProducer), seen.size());
}

TEST(SharedMessageQueue, ABoundedQueueNeverHoldsMoreThanItsMaximum)
{
  std::atomic<int> alive(0);
  {
    SharedMessageQueue queue(5);
    std::atomic<bool> done(false);
    std::atomic<size_t> largest(0);

    std::thread watcher([&] {
      while (!done)
      {
        const size_t size = queue.GetSize();
        size_t seen = largest;
        // Raises the maximum without a lock. A failed exchange reloads "seen" with the stored
        // value, so the loop ends once the size is stored or is no longer larger.
        while (size > seen && !largest.compare_exchange_weak(seen, size))
        {
        }
      }
    });

    std::vector<std::thread> producers;
    for (int p = 0; p < 4; p++)
    {
      producers.emplace_back([&] {
        for (int i = 0; i < 1000; i++)
        {
          queue.Enqueue(New(i, &alive));
        }
      });
    }
    for (std::thread& thread : producers)
    {
      thread.join();
    }
    done = true;
    watcher.join();

    // Nothing dequeues, so after 4000 arrivals the queue is exactly full.
    EXPECT_EQ(5u, queue.GetSize());
    EXPECT_EQ(5, alive);  // the 3995 others were destroyed, none leaked
    EXPECT_LE(largest, 5u);
  }
  EXPECT_EQ(0, alive);
}
