/*
 * Exercises a cache bounded by the sum of its values' sizes, from plain eviction to six threads at
 * once. Values enter through Acquire, which takes ownership, and are reached through an Accessor,
 * which holds a lock while it is valid. Lookup opens one briefly and returns the value's name; a
 * hit also makes the key the most recently used, so the tests use it both to check and to reorder.
 * Each Value counts itself in a shared counter, which is compared with what the cache says it
 * holds.
 */
#include "Cache/MemoryObjectCache.h"
#include "ExpectThrows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Morvane;

namespace
{
  // Counts the values alive and remembers what it was stored as, so that a test can see both
  // which value a key holds and that nothing leaks or is destroyed too early.
  class Value : public ICacheable
  {
  private:
    // Atomic because several threads create and destroy values in the concurrent test. It is a
    // reference, so the counter must outlive the values.
    std::atomic<int>& alive_;
    std::string name_;
    uint64_t size_;

  public:
    Value(std::atomic<int>& alive, const std::string& name, uint64_t size) :
      alive_(alive),
      name_(name),
      size_(size)
    {
      alive_++;
    }

    virtual ~Value() override
    {
      name_ = "destroyed";
      alive_--;
    }

    const std::string& GetName() const { return name_; }

    // A writer holding a unique accessor may change what the value weighs.
    void SetMemoryUsage(uint64_t size) { size_ = size; }

    virtual uint64_t GetMemoryUsage() const override { return size_; }
  };

  std::string Lookup(MemoryObjectCache& cache, const std::string& key)
  {
    // The last argument asks for shared access when false and unique access when true.
    MemoryObjectCache::Accessor accessor(cache, key, false);
    // The name is copied into the result before the accessor goes away. An empty result stands for
    // a missing key, so test values need non-empty names.
    return accessor.IsValid() ? dynamic_cast<Value&>(accessor.GetValue()).GetName() : "";
  }
}

TEST(MemoryObjectCache, EvictsTheLeastRecentlyUsedToMakeRoom)
{
  std::atomic<int> alive(0);
  {
    MemoryObjectCache cache;
    // The default is 100 * 1024 * 1024 bytes.
    EXPECT_EQ(104857600u, cache.GetMaximumSize());
    cache.SetMaximumSize(100);

    cache.Acquire("a", std::unique_ptr<ICacheable>(new Value(alive, "a", 40)));
    cache.Acquire("b", std::unique_ptr<ICacheable>(new Value(alive, "b", 40)));
    EXPECT_EQ("a", Lookup(cache, "a"));  // "b" is now the oldest

    // 40 + 40 + 30 = 110 exceeds 100, so "b" goes and 40 + 30 = 70 remains.
    cache.Acquire("c", std::unique_ptr<ICacheable>(new Value(alive, "c", 30)));
    EXPECT_EQ("", Lookup(cache, "b"));
    EXPECT_EQ("a", Lookup(cache, "a"));
    EXPECT_EQ("c", Lookup(cache, "c"));
    EXPECT_EQ(70u, cache.GetCurrentSize());
    EXPECT_EQ(2u, cache.GetNumberOfItems());
    EXPECT_EQ(2, alive);

    // Exactly the maximum fits after evicting everything else.
    cache.Acquire("d", std::unique_ptr<ICacheable>(new Value(alive, "d", 100)));
    EXPECT_EQ(1u, cache.GetNumberOfItems());
    EXPECT_EQ(100u, cache.GetCurrentSize());
    EXPECT_EQ(1, alive);

    // A value of size 0 fits into the full cache without evicting "d", and still counts as an
    // item.
    cache.Acquire("e", std::unique_ptr<ICacheable>(new Value(alive, "e", 0)));
    EXPECT_EQ(2u, cache.GetNumberOfItems());
  }
  EXPECT_EQ(0, alive);  // the cache destroys what it still holds
}

TEST(MemoryObjectCache, AcquireKeepsTheFirstValueAndRefusesWhatCannotFit)
{
  std::atomic<int> alive(0);
  MemoryObjectCache cache;
  cache.SetMaximumSize(50);

  cache.Acquire("k", std::unique_ptr<ICacheable>(new Value(alive, "first", 10)));
  // The key is taken, so the new value is destroyed and the size stays 10 instead of becoming 20
  // or 30.
  cache.Acquire("k", std::unique_ptr<ICacheable>(new Value(alive, "second", 20)));
  EXPECT_EQ("first", Lookup(cache, "k"));
  EXPECT_EQ(10u, cache.GetCurrentSize());
  EXPECT_EQ(1, alive);

  // 51 is above the maximum of 50, so even an empty cache could not hold it. The value is
  // destroyed, not kept aside.
  cache.Acquire("big", std::unique_ptr<ICacheable>(new Value(alive, "big", 51)));
  EXPECT_EQ("", Lookup(cache, "big"));
  EXPECT_EQ("first", Lookup(cache, "k"));  // nothing was evicted for it
  EXPECT_EQ(10u, cache.GetCurrentSize());
  EXPECT_EQ(1, alive);

  ExpectMorvaneError(ErrorCode_NullPointer, [&] { cache.Acquire("null", nullptr); });

  cache.Invalidate("k");
  cache.Invalidate("absent");
  EXPECT_EQ(0u, cache.GetCurrentSize());
  EXPECT_EQ(0, alive);
}

TEST(MemoryObjectCache, ShrinkingEvictsTheOldestFirst)
{
  std::atomic<int> alive(0);
  MemoryObjectCache cache;
  for (const char* key : {"a", "b", "c", "d"})
  {
    cache.Acquire(key, std::unique_ptr<ICacheable>(new Value(alive, key, 10)));
  }
  // Used for its effect on the order, which is now "b", "c", "d", "a" from oldest to newest.
  Lookup(cache, "a");

  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { cache.SetMaximumSize(0); });
  EXPECT_EQ(4u, cache.GetNumberOfItems());

  // Four values of 10 make 40. Dropping "b" gives 30, still above 25; dropping "c" gives 20, and
  // eviction stops there.
  cache.SetMaximumSize(25);
  EXPECT_EQ(25u, cache.GetMaximumSize());
  EXPECT_EQ(20u, cache.GetCurrentSize());
  EXPECT_EQ("", Lookup(cache, "b"));
  EXPECT_EQ("", Lookup(cache, "c"));
  EXPECT_EQ("d", Lookup(cache, "d"));
  EXPECT_EQ("a", Lookup(cache, "a"));
  EXPECT_EQ(2, alive);
}

TEST(MemoryObjectCache, ForgetsAValueAtTheSizeItWasStoredWith)
{
  // A value that grows or shrinks once cached must not move the cache's count: taking its new
  // size off on removal once wrapped the count around, and the cache then held one value at most.
  std::atomic<int> alive(0);
  MemoryObjectCache cache;
  cache.SetMaximumSize(100);

  cache.Acquire("grows", std::unique_ptr<ICacheable>(new Value(alive, "grows", 10)));
  cache.Acquire("shrinks", std::unique_ptr<ICacheable>(new Value(alive, "shrinks", 30)));
  cache.Acquire("b", std::unique_ptr<ICacheable>(new Value(alive, "b", 10)));

  {
    // Each writer has a scope of its own, so its unique access ends before this thread uses the
    // cache again.
    MemoryObjectCache::Accessor writer(cache, "grows", true);
    dynamic_cast<Value&>(writer.GetValue()).SetMemoryUsage(50);
  }
  {
    MemoryObjectCache::Accessor writer(cache, "shrinks", true);
    dynamic_cast<Value&>(writer.GetValue()).SetMemoryUsage(5);
  }
  // The values now weigh 50 + 5 + 10 = 65, but the count stays at the stored 10 + 30 + 10 = 50.
  EXPECT_EQ(50u, cache.GetCurrentSize());

  cache.Invalidate("grows");
  EXPECT_EQ(40u, cache.GetCurrentSize());

  // Evicting the oldest ("shrinks", once "b" is used) takes off what it was stored with, too.
  EXPECT_EQ("b", Lookup(cache, "b"));
  // Taking off the stored 30 leaves 40 - 30 = 10, so "b" may stay. Taking off the current 5 would
  // leave 35 and evict "b" as well.
  cache.SetMaximumSize(20);
  EXPECT_EQ(10u, cache.GetCurrentSize());
  EXPECT_EQ(1u, cache.GetNumberOfItems());

  // 10 + 5 + 5 fills the maximum of 20 exactly, so all three values stay.
  cache.Acquire("c", std::unique_ptr<ICacheable>(new Value(alive, "c", 5)));
  cache.Acquire("d", std::unique_ptr<ICacheable>(new Value(alive, "d", 5)));
  EXPECT_EQ(3u, cache.GetNumberOfItems());
  EXPECT_EQ(20u, cache.GetCurrentSize());
}


TEST(MemoryObjectCache, AccessorGivesValueAndTimeOnlyWhenValid)
{
  std::atomic<int> alive(0);
  MemoryObjectCache cache;
  cache.Acquire("k", std::unique_ptr<ICacheable>(new Value(alive, "k", 1)));

  const boost::posix_time::ptime before = boost::posix_time::second_clock::local_time();
  {
    MemoryObjectCache::Accessor accessor(cache, "k", true);
    ASSERT_TRUE(accessor.IsValid());
    // The clock counts whole seconds, so a difference of one second either way is accepted.
    EXPECT_LE((accessor.GetTime() - before).total_seconds(), 1);
    EXPECT_GE((accessor.GetTime() - before).total_seconds(), -1);
  }

  // It asks for unique access and lives to the end of the test, so a lock left behind by it would
  // block the Invalidate below.
  MemoryObjectCache::Accessor missing(cache, "absent", true);
  EXPECT_FALSE(missing.IsValid());
  ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { missing.GetValue(); });
  ExpectMorvaneError(ErrorCode_BadSequenceOfCalls, [&] { missing.GetTime(); });

  // An invalid accessor holds no lock: writers go on.
  cache.Invalidate("k");
  EXPECT_EQ(0, alive);
}

TEST(MemoryObjectCache, AValueOutlivesEveryWriterWhileAnAccessorUsesIt)
{
  std::atomic<int> alive(0);
  MemoryObjectCache cache;
  cache.Acquire("k", std::unique_ptr<ICacheable>(new Value(alive, "k", 1)));

  // Readers share the lock with each other.
  {
    MemoryObjectCache::Accessor first(cache, "k", false);
    // Opened on the same thread while the first is alive: if readers excluded each other, this
    // line would not return.
    MemoryObjectCache::Accessor second(cache, "k", false);
    EXPECT_TRUE(first.IsValid() && second.IsValid());
  }

  std::atomic<bool> invalidated(false);
  // Declared outside the reader's scope because the join must come after the reader is gone;
  // joining inside would wait for a thread that waits for the reader.
  std::thread writer;
  {
    MemoryObjectCache::Accessor reader(cache, "k", false);
    // Checked before the thread starts, since leaving the test with an unjoined std::thread ends
    // the program.
    ASSERT_TRUE(reader.IsValid());

    writer = std::thread([&] {
      cache.Invalidate("k");
      invalidated = true;
    });

    // Gives the writer time to reach Invalidate. A late start could hide a missing lock, but
    // cannot make a correct cache fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(invalidated);
    EXPECT_EQ("k", dynamic_cast<Value&>(reader.GetValue()).GetName());
  }

  writer.join();
  EXPECT_TRUE(invalidated);
  EXPECT_EQ(0, alive);
}

TEST(MemoryObjectCache, ConcurrentUseKeepsSizesAndValuesConsistent)
{
  std::atomic<int> alive(0);
  std::atomic<int> mismatches(0);
  {
    MemoryObjectCache cache;
    cache.SetMaximumSize(200);

    std::vector<std::thread> threads;
    for (int t = 0; t < 6; t++)
    {
      // The thread number is captured by value, because the loop changes it while threads run.
      threads.emplace_back([&, t] {
        for (int i = 0; i < 2000; i++)
        {
          // 7 and 40 share no factor, so each thread passes through all 40 keys while starting at
          // a different one. With i = 6 and t = 1, 43 % 40 gives "key3".
          const std::string key = "key" + std::to_string((i * 7 + t) % 40);
          // A quarter of the steps store, a quarter invalidate and half look up; adding t makes
          // threads do different things at the same i.
          switch ((i + t) % 4)
          {
            case 0:
              cache.Acquire(key, std::unique_ptr<ICacheable>(new Value(alive, key, 10 + i % 20)));
              break;
            case 1:
              cache.Invalidate(key);
              break;
            default:
            {
              MemoryObjectCache::Accessor accessor(cache, key, (i % 2) == 0);
              if (accessor.IsValid() && dynamic_cast<Value&>(accessor.GetValue()).GetName() != key)
              {
                mismatches++;
              }
            }
          }
          // The limit has to hold at whatever moment the size is read, even while other threads
          // store values.
          EXPECT_LE(cache.GetCurrentSize(), 200u);
        }
      });
    }
    for (std::thread& thread : threads)
    {
      thread.join();
    }

    // With the threads joined, a value still alive must be one the cache holds; a higher count
    // would mean a leak.
    EXPECT_EQ(static_cast<int>(cache.GetNumberOfItems()), alive.load());
  }
  EXPECT_EQ(0, mismatches);
  EXPECT_EQ(0, alive);
}
