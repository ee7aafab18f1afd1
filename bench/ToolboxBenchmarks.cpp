// The framework's least-recently-used index beside a plain hash map of the same keys, and its
// message queue between 4 producers and 4 consumers beside a lock-free queue of the same
// capacity. After the usual table, one line per pair gives both figures and their ratio.

#include "Cache/LeastRecentlyUsedIndex.h"
#include "MultiThreading/Semaphore.h"
#include "MultiThreading/SharedMessageQueue.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/queue.hpp>

#include <atomic>
#include <map>
#include <stdio.h>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace
{
  const size_t kKeys = 10000;
  // Has to stay a compile-time constant, because it is also a template argument of the lock-free
  // queue.
  const size_t kQueueCapacity = 1024;
  const int kThreadsPerSide = 4;
  const int kMessagesPerProducer = 50000;

  const std::vector<std::string>& Keys()
  {
    static const std::vector<std::string> keys = [] {
      std::vector<std::string> result;
      for (size_t i = 0; i < kKeys; i++)
      {
        // The keys are distinct: 100003 is prime and larger than kKeys, so no two values of i
        // share a remainder. For i = 13, 13 * 7919 = 102947 gives 2944.
        result.push_back("1.2.840.10008.5.1.4." + std::to_string(i * 7919 % 100003));
      }
      return result;
    }();
    return keys;
  }

  // Visits the keys in a scattered order, the same for both containers.
  std::vector<size_t> LookupOrder()
  {
    std::vector<size_t> order;
    for (size_t i = 0; i < kKeys; i++)
    {
      // 3571 shares no factor with 10000, so each index appears exactly once: 0, 3571, 7142, 713
      // and so on. A kKeys with a common factor would repeat some keys and skip others.
      order.push_back(i * 3571 % kKeys);
    }
    return order;
  }

  void LruIndex_Insertion(benchmark::State& state)
  {
    for (auto _ : state)
    {
      Morvane::LeastRecentlyUsedIndex<std::string, size_t> index;
      for (size_t i = 0; i < kKeys; i++)
      {
        index.Add(Keys()[i], i);
      }
      benchmark::DoNotOptimize(index.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKeys));
  }

  void UnorderedMap_Insertion(benchmark::State& state)
  {
    for (auto _ : state)
    {
      // There is no reserve, so the figure includes rehashing as the map grows.
      std::unordered_map<std::string, size_t> map;
      for (size_t i = 0; i < kKeys; i++)
      {
        map.emplace(Keys()[i], i);
      }
      benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKeys));
  }

  // A hit makes the key the most recent, as every cache of the framework does on a lookup.
  void LruIndex_Lookup(benchmark::State& state)
  {
    Morvane::LeastRecentlyUsedIndex<std::string, size_t> index;
    for (size_t i = 0; i < kKeys; i++)
    {
      index.Add(Keys()[i], i);
    }
    const std::vector<size_t> order = LookupOrder();

    for (auto _ : state)
    {
      // The payload of a key is its index, so both lookup benchmarks sum 0 to 9999, which is
      // 49995000, per iteration.
      size_t sum = 0;
      for (size_t i : order)
      {
        size_t payload = 0;
        index.TryMakeMostRecent(Keys()[i], payload);
        sum += payload;
      }
      benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKeys));
  }

  void UnorderedMap_Lookup(benchmark::State& state)
  {
    std::unordered_map<std::string, size_t> map;
    for (size_t i = 0; i < kKeys; i++)
    {
      map.emplace(Keys()[i], i);
    }
    const std::vector<size_t> order = LookupOrder();

    for (auto _ : state)
    {
      size_t sum = 0;
      for (size_t i : order)
      {
        std::unordered_map<std::string, size_t>::const_iterator found = map.find(Keys()[i]);
        // The end iterator needs no test here, since the map holds each key that the order can
        // name.
        sum += found->second;
      }
      benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kKeys));
  }

  class Message : public Morvane::IDynamicObject
  {
  public:
    int value_;

    explicit Message(int value) : value_(value) {}
  };

  // The framework's queue drops the oldest element when full; the semaphore holds producers
  // back instead, so that every message arrives, as with the lock-free queue below.
  void SharedMessageQueue_4x4(benchmark::State& state)
  {
    for (auto _ : state)
    {
      Morvane::SharedMessageQueue queue(kQueueCapacity);
      // One permit stands for one free place. A producer takes it before Enqueue and a consumer
      // returns it after Dequeue, so at most 1024 messages are queued.
      Morvane::Semaphore freeSlots(kQueueCapacity);
      std::atomic<int64_t> sum(0);

      std::vector<std::thread> threads;
      for (int p = 0; p < kThreadsPerSide; p++)
      {
        threads.emplace_back([&] {
          for (int i = 0; i < kMessagesPerProducer; i++)
          {
            // Must come before Enqueue: otherwise the full queue could drop a message, and the
            // consumers, who count on 200000, would wait for it in vain.
            freeSlots.Acquire();
            queue.Enqueue(std::unique_ptr<Morvane::IDynamicObject>(new Message(i)));
          }
        });
      }
      for (int c = 0; c < kThreadsPerSide; c++)
      {
        threads.emplace_back([&] {
          int64_t local = 0;
          for (int i = 0; i < kMessagesPerProducer; i++)
          {
            // The result is used without a test, so the call has to wait until a message is there.
            std::unique_ptr<Morvane::IDynamicObject> message = queue.Dequeue(0);
            freeSlots.Release();
            local += static_cast<Message&>(*message).value_;
          }
          sum += local;
        });
      }
      for (std::thread& thread : threads)
      {
        // The threads use queue, freeSlots and sum by reference, so they must end before these go
        // out of scope.
        thread.join();
      }
      // The total is 4 * 1249975000 = 4999900000, too large for 32 bits.
      benchmark::DoNotOptimize(sum.load());
    }
    state.SetItemsProcessed(state.iterations() * kThreadsPerSide * kMessagesPerProducer);
  }

  void LockFreeQueue_4x4(benchmark::State& state)
  {
    for (auto _ : state)
    {
      // The queue needs an element type with trivial assignment and destruction, hence raw
      // pointers instead of unique_ptr.
      boost::lockfree::queue<Message*, boost::lockfree::capacity<kQueueCapacity>> queue;
      std::atomic<int64_t> sum(0);

      std::vector<std::thread> threads;
      for (int p = 0; p < kThreadsPerSide; p++)
      {
        threads.emplace_back([&] {
          for (int i = 0; i < kMessagesPerProducer; i++)
          {
            Message* message = new Message(i);
            // push returns false while the queue is full; the producer keeps the message and tries
            // again, so no semaphore is needed.
            while (!queue.push(message))
            {
              std::this_thread::yield();
            }
          }
        });
      }
      for (int c = 0; c < kThreadsPerSide; c++)
      {
        threads.emplace_back([&] {
          int64_t local = 0;
          for (int i = 0; i < kMessagesPerProducer; i++)
          {
            Message* message = nullptr;
            while (!queue.pop(message))
            {
              std::this_thread::yield();
            }
            local += message->value_;
            // Ownership travels with the pointer. Pushes and pops are equal in number, so no
            // message is left when the queue is destroyed.
            delete message;
          }
          sum += local;
        });
      }
      for (std::thread& thread : threads)
      {
        thread.join();
      }
      benchmark::DoNotOptimize(sum.load());
    }
    state.SetItemsProcessed(state.iterations() * kThreadsPerSide * kMessagesPerProducer);
  }

  // The usual console table, remembering each benchmark's real time per iteration.
  class RatioReporter : public benchmark::ConsoleReporter
  {
  public:
    std::map<std::string, double> realTimes_;

    virtual void ReportRuns(const std::vector<Run>& runs) override
    {
      benchmark::ConsoleReporter::ReportRuns(runs);
      for (const Run& run : runs)
      {
        // Keyed by the full name, with the time in the unit chosen at registration. A later run of
        // the same name replaces the earlier one.
        realTimes_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  };

  // Prints nothing if a benchmark did not run, for example because of --benchmark_filter, or if
  // the anchor's time is 0. unit is plain text and must match the Unit set at registration. A
  // ratio above 1 means that ours took longer.
  void PrintRatio(const RatioReporter& reporter, const char* what, const std::string& ours,
                  const std::string& anchor, const char* unit)
  {
    std::map<std::string, double>::const_iterator a = reporter.realTimes_.find(ours);
    std::map<std::string, double>::const_iterator b = reporter.realTimes_.find(anchor);
    if (a != reporter.realTimes_.end() && b != reporter.realTimes_.end() && b->second > 0)
    {
      printf("%-46s ours %10.3f %s, anchor %10.3f %s, ratio %.2f\n", what, a->second, unit,
             b->second, unit, a->second / b->second);
    }
  }
}

BENCHMARK(LruIndex_Insertion)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnorderedMap_Insertion)->Unit(benchmark::kMicrosecond);
BENCHMARK(LruIndex_Lookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(UnorderedMap_Lookup)->Unit(benchmark::kMicrosecond);
// The work runs in other threads, so the main thread's CPU time says little and wall time is
// taken. UseRealTime also adds /real_time to the name, which the lookup in PrintRatio needs.
BENCHMARK(SharedMessageQueue_4x4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LockFreeQueue_4x4)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
  // Removes the options it knows from argv, so whatever remains can be rejected as unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
  {
    return 1;
  }

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  printf("\n");
  PrintRatio(reporter, "LRU index insertion of 10000 keys", "LruIndex_Insertion",
             "UnorderedMap_Insertion", "us");
  PrintRatio(reporter, "LRU index lookup of 10000 keys", "LruIndex_Lookup", "UnorderedMap_Lookup",
             "us");
  PrintRatio(reporter, "message queue, 4x4 threads, 200000 messages",
             "SharedMessageQueue_4x4/real_time", "LockFreeQueue_4x4/real_time", "ms");
  return 0;
}
