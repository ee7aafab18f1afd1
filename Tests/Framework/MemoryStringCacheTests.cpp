/*
 * Checks a string cache, bounded by total length, that also lets threads share the work of
 * computing a value. A thread opens an Accessor and calls Fetch: true delivers the value, false
 * makes the caller the loader of that key. Others fetching the same key then wait until the loader
 * calls Add, is destroyed, or the key is invalidated. Lookup and Store each use a short-lived
 * accessor, so the single-threaded checks leave no key pending.
 */
#include "Cache/MemoryStringCache.h"
#include "ExpectThrows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Morvane;

namespace
{
  std::string Lookup(MemoryStringCache& cache, const std::string& key)
  {
    // A miss makes this accessor the loader; its destruction on return gives the key up again, so
    // a later fetch does not wait for it.
    MemoryStringCache::Accessor accessor(cache);
    std::string value;
    return accessor.Fetch(value, key) ? value : "(absent)";
  }

  void Store(MemoryStringCache& cache, const std::string& key, const std::string& value)
  {
    MemoryStringCache::Accessor accessor(cache);
    // Add works without a Fetch before it.
    accessor.Add(key, value);
  }

  // Waits, without a fixed sleep, until the condition holds (at most ten seconds).
  template <typename Condition>
  bool Eventually(Condition condition)
  {
    for (int i = 0; i < 1000; i++)
    {
      // Tested before the first sleep, so a condition that already holds costs no waiting.
      if (condition())
      {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
}

TEST(MemoryStringCache, BoundedByLengthLeastRecentlyUsedFirst)
{
  MemoryStringCache cache;
  EXPECT_EQ(104857600u, cache.GetMaximumSize());
  cache.SetMaximumSize(10);

  Store(cache, "a", "1234");
  Store(cache, "b", "5678");
  EXPECT_EQ("1234", Lookup(cache, "a"));
  // 4 + 4 + 2 = 10 fills the cache exactly. The next byte makes 11, and dropping "b" leaves 7.
  Store(cache, "c", "90");
  EXPECT_EQ(10u, cache.GetCurrentSize());
  Store(cache, "d", "x");  // evicts "b", the least recently used
  EXPECT_EQ("(absent)", Lookup(cache, "b"));
  EXPECT_EQ("1234", Lookup(cache, "a"));
  EXPECT_EQ(7u, cache.GetCurrentSize());

  Store(cache, "a", "other");  // a present key keeps its value
  EXPECT_EQ("1234", Lookup(cache, "a"));

  Store(cache, "huge", "01234567890");  // longer than the whole cache: not stored
  EXPECT_EQ("(absent)", Lookup(cache, "huge"));
  EXPECT_EQ(3u, cache.GetNumberOfItems());

  MemoryStringCache::Accessor accessor(cache);
  // The explicit length keeps the embedded zero. 7 + 7 = 14 is too much, so "c", "d" and "a" go in
  // turn (12, 11, 7), leaving "raw" alone.
  accessor.Add("raw", "abc\0def", 7);
  std::string value;
  EXPECT_TRUE(accessor.Fetch(value, "raw"));
  EXPECT_EQ(std::string("abc\0def", 7), value);

  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { cache.SetMaximumSize(0); });
  cache.SetMaximumSize(7);
  EXPECT_EQ(1u, cache.GetNumberOfItems());
  EXPECT_EQ(7u, cache.GetCurrentSize());

  cache.Invalidate("raw");
  cache.Invalidate("absent");
  EXPECT_EQ(0u, cache.GetCurrentSize());
}

TEST(MemoryStringCache, OneLoaderPerKeyOthersWaitForItsValue)
{
  MemoryStringCache cache;

  MemoryStringCache::Accessor loader(cache);
  std::string value;
  ASSERT_FALSE(loader.Fetch(value, "k"));  // this thread loads "k"

  // Atomic because it is read while the thread runs; the two plain variables below are read after
  // the join.
  std::atomic<bool> waiterDone(false);
  std::string waiterValue;
  bool waiterFound = false;
  std::thread waiter([&] {
    MemoryStringCache::Accessor accessor(cache);
    waiterFound = accessor.Fetch(waiterValue, "k");
    waiterDone = true;
  });

  // Another key is not held up by the pending load.
  EXPECT_EQ("(absent)", Lookup(cache, "other"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Still waiting: the fetch returns once the loader has added.
  EXPECT_FALSE(waiterDone);

  loader.Add("k", "computed");
  waiter.join();
  EXPECT_TRUE(waiterFound);
  EXPECT_EQ("computed", waiterValue);
}

TEST(MemoryStringCache, ALoaderThatGivesUpHandsTheKeyToTheNextThread)
{
  MemoryStringCache cache;

  // Held by pointer so that the test can destroy the accessor at a chosen moment.
  std::unique_ptr<MemoryStringCache::Accessor> loader(new MemoryStringCache::Accessor(cache));
  std::string value;
  ASSERT_FALSE(loader->Fetch(value, "k"));

  std::atomic<int> state(0);  // 1: the waiter became the loader, 2: it has added
  std::thread waiter([&] {
    MemoryStringCache::Accessor accessor(cache);
    std::string found;
    if (!accessor.Fetch(found, "k"))
    {
      state = 1;
      accessor.Add("k", "second attempt");
      state = 2;
    }
  });

  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // 0 means the waiter has not come out of Fetch as a loader.
  EXPECT_EQ(0, state);
  loader.reset();  // destroyed without Add

  waiter.join();
  EXPECT_EQ(2, state);
  EXPECT_EQ("second attempt", Lookup(cache, "k"));
}

TEST(MemoryStringCache, InvalidateReleasesAPendingLoad)
{
  MemoryStringCache cache;

  MemoryStringCache::Accessor loader(cache);
  std::string value;
  ASSERT_FALSE(loader.Fetch(value, "k"));

  std::atomic<bool> becameLoader(false);
  std::thread waiter([&] {
    MemoryStringCache::Accessor accessor(cache);
    std::string found;
    becameLoader = !accessor.Fetch(found, "k");
  });

  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The first loader stays alive to the end of the test, so this call is what frees the waiter;
  // otherwise the join would hang.
  cache.Invalidate("k");
  waiter.join();
  EXPECT_TRUE(becameLoader);
}

TEST(MemoryStringCache, ConcurrentFetchersComputeEachKeyOnce)
{
  MemoryStringCache cache;
  std::atomic<int> computed(0);
  std::atomic<int> wrong(0);

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
  {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; i++)
      {
        // Eight threads make 1600 fetches over 25 keys, so many ask for the same key at nearly the
        // same time.
        const std::string key = "key" + std::to_string(i % 25);
        // A new accessor per round ends its role as loader before the next key is fetched.
        MemoryStringCache::Accessor accessor(cache);
        std::string value;
        if (!accessor.Fetch(value, key))
        {
          // Counts the times a thread became loader. A second load of a key would push the total
          // above 25.
          computed++;
          accessor.Add(key, "value of " + key);
        }
        else if (value != "value of " + key)
        {
          wrong++;
        }
      }
    });
  }
  for (std::thread& thread : threads)
  {
    thread.join();
  }

  EXPECT_EQ(25, computed);  // the cache is large enough: nothing is evicted or loaded twice
  EXPECT_EQ(0, wrong);
  EXPECT_TRUE(Eventually([&] { return cache.GetNumberOfItems() == 25; }));
}
