#pragma once

#include "Cache/ICacheable.h"
#include "Cache/LeastRecentlyUsedIndex.h"

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <memory>
#include <string>

namespace Morvane
{
  // Objects under string keys, bounded by the sum of their declared memory use; the least
  // recently used go first when room is needed. A value larger than the whole cache is never
  // stored. Any thread may call any member. Values are read through an Accessor, which keeps
  // them alive: while a shared Accessor lives, writers (Acquire, Invalidate, SetMaximumSize,
  // unique Accessors) wait, so a thread must not hold an Accessor while it writes to the cache.
  // A waiting writer also holds up new readers: a thread that holds an Accessor must not open a
  // second one either.
  class MemoryObjectCache
  {
  private:
    class Item;

    // Guards the content of the values: shared by readers, exclusive for writers. Always taken
    // before indexMutex_.
    mutable boost::shared_mutex contentMutex_;

    // Guards the index and the sizes.
    mutable boost::mutex indexMutex_;
    uint64_t currentSize_;
    uint64_t maximumSize_;
    LeastRecentlyUsedIndex<std::string, Item*> index_;

    // Under both locks.
    void EvictOldest();

    void Recycle(uint64_t targetSize);

  public:
    MemoryObjectCache();

    MemoryObjectCache(const MemoryObjectCache&) = delete;
    MemoryObjectCache& operator=(const MemoryObjectCache&) = delete;

    // Destroys every value still held; no Accessor may be alive.
    ~MemoryObjectCache();

    size_t GetNumberOfItems() const;

    uint64_t GetCurrentSize() const;

    uint64_t GetMaximumSize() const;

    // 0 throws ErrorCode_ParameterOutOfRange; evicts the oldest until the content fits.
    void SetMaximumSize(uint64_t size);

    // The cache owns the value from the call on, even when it throws (a null value throws
    // ErrorCode_NullPointer). A key already present keeps its value and the new one is
    // destroyed; a value larger than the maximum size is destroyed at once.
    void Acquire(const std::string& key, std::unique_ptr<ICacheable> value);

    // Destroys the value of the key; an absent key is ignored.
    void Invalidate(const std::string& key);

    // Access to one cached value, valid for the life of the accessor: shared with other readers,
    // or exclusive with `unique`. Looking a key up makes it the most recent. Not copyable, to be
    // used by one thread.
    class Accessor
    {
    private:
      std::unique_ptr<boost::shared_lock<boost::shared_mutex>> sharedLock_;
      std::unique_ptr<boost::unique_lock<boost::shared_mutex>> uniqueLock_;
      Item* item_;

    public:
      Accessor(MemoryObjectCache& cache, const std::string& key, bool unique);

      Accessor(const Accessor&) = delete;
      Accessor& operator=(const Accessor&) = delete;

      // False when the key was not cached.
      bool IsValid() const { return item_ != nullptr; }

      // On an invalid accessor, ErrorCode_BadSequenceOfCalls.
      ICacheable& GetValue() const;

      // When the value was stored (local time, to the second). Invalid: ErrorCode_BadSequenceOfCalls.
      const boost::posix_time::ptime& GetTime() const;
    };
  };
}
