/*
 * Holds values within a byte budget and evicts the least recently used ones. Acquire, Invalidate
 * and SetMaximumSize take contentMutex_ exclusively and then indexMutex_, so they destroy items
 * only while nobody reads them. An Accessor that finds its key keeps contentMutex_ for its whole
 * life, but indexMutex_ only during the lookup. Each item carries the size counted on entry, and
 * currentSize_ is the sum of those sizes.
 */
#include "Cache/MemoryObjectCache.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace Morvane
{
  class MemoryObjectCache::Item
  {
  private:
    std::unique_ptr<ICacheable> value_;
    boost::posix_time::ptime time_;

    // What the cache counted when the value came in. A writer with a unique accessor may change
    // the value's own figure afterwards; taking that one off on removal would skew the count
    // (and wrap it around when the value grew).
    uint64_t size_;

  public:
    Item(std::unique_ptr<ICacheable> value, uint64_t size) :
      value_(std::move(value)),
      time_(boost::posix_time::second_clock::local_time()),
      size_(size)
    {
    }

    ICacheable& GetValue() const { return *value_; }

    const boost::posix_time::ptime& GetTime() const { return time_; }

    uint64_t GetSize() const { return size_; }
  };

  MemoryObjectCache::MemoryObjectCache() :
    currentSize_(0),
    maximumSize_(uint64_t(100) * 1024 * 1024)
  {
  }

  MemoryObjectCache::~MemoryObjectCache()
  {
    index_.Clear([](Item* item) { delete item; });
  }

  // RemoveOldest throws on an empty index, so the caller checks first.
  void MemoryObjectCache::EvictOldest()
  {
    Item* item = nullptr;
    index_.RemoveOldest(item);
    currentSize_ -= item->GetSize();
    delete item;
  }

  // Stops as soon as the total fits: with items of 40, 30 and 20 bytes from oldest to newest and a
  // target of 60, dropping the 40 leaves 50 and ends the loop.
  void MemoryObjectCache::Recycle(uint64_t targetSize)
  {
    while (currentSize_ > targetSize && !index_.IsEmpty())
    {
      EvictOldest();
    }
  }

  size_t MemoryObjectCache::GetNumberOfItems() const
  {
    // The counters need only the index mutex, so this does not wait for a living Accessor; a
    // writer takes this mutex only once it has the content mutex.
    boost::mutex::scoped_lock lock(indexMutex_);
    return index_.GetSize();
  }

  uint64_t MemoryObjectCache::GetCurrentSize() const
  {
    boost::mutex::scoped_lock lock(indexMutex_);
    return currentSize_;
  }

  uint64_t MemoryObjectCache::GetMaximumSize() const
  {
    boost::mutex::scoped_lock lock(indexMutex_);
    return maximumSize_;
  }

  void MemoryObjectCache::SetMaximumSize(uint64_t size)
  {
    if (size == 0)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }

    boost::unique_lock<boost::shared_mutex> contentLock(contentMutex_);
    boost::mutex::scoped_lock indexLock(indexMutex_);

    Recycle(size);
    maximumSize_ = size;
  }

  void MemoryObjectCache::Acquire(const std::string& key, std::unique_ptr<ICacheable> value)
  {
    if (value == nullptr)
    {
      throw MorvaneException(ErrorCode_NullPointer);
    }

    // Values are destroyed after the locks are released where possible: a destructor may take
    // its time.
    std::unique_ptr<ICacheable> dropped;

    {
      boost::unique_lock<boost::shared_mutex> contentLock(contentMutex_);
      boost::mutex::scoped_lock indexLock(indexMutex_);

      const uint64_t size = value->GetMemoryUsage();

      if (size > maximumSize_)
      {
        dropped = std::move(value);  // never cached
      }
      else if (index_.Contains(key))
      {
        index_.MakeMostRecent(key);
        dropped = std::move(value);  // the value already cached stays
      }
      else
      {
        // The first branch has ruled out size > maximumSize_, so the unsigned subtraction cannot
        // wrap. With a maximum of 100 and a size of 30, the oldest items go until at most 70 bytes
        // remain.
        Recycle(maximumSize_ - size);

        std::unique_ptr<Item> item(new Item(std::move(value), size));
        index_.Add(key, item.get());
        static_cast<void>(item.release());  // the index owns the item now
        currentSize_ += size;
      }
    }
  }

  void MemoryObjectCache::Invalidate(const std::string& key)
  {
    std::unique_ptr<Item> item;

    {
      boost::unique_lock<boost::shared_mutex> contentLock(contentMutex_);
      boost::mutex::scoped_lock indexLock(indexMutex_);

      if (index_.Contains(key))
      {
        item.reset(index_.Invalidate(key));
        currentSize_ -= item->GetSize();
      }
    }
  }

  MemoryObjectCache::Accessor::Accessor(MemoryObjectCache& cache, const std::string& key,
                                        bool unique) :
    item_(nullptr)
  {
    if (unique)
    {
      uniqueLock_.reset(new boost::unique_lock<boost::shared_mutex>(cache.contentMutex_));
    }
    else
    {
      sharedLock_.reset(new boost::shared_lock<boost::shared_mutex>(cache.contentMutex_));
    }

    {
      // Several shared readers can be here at once, and the lookup reorders the list, so the index
      // mutex is needed even for reading.
      boost::mutex::scoped_lock indexLock(cache.indexMutex_);
      Item* item = nullptr;
      if (cache.index_.TryMakeMostRecent(key, item))
      {
        // Stays valid after the index mutex is released: removing an item takes the exclusive
        // content lock, which this accessor holds off.
        item_ = item;
      }
    }

    // A miss gives the content lock back at once, so an invalid accessor blocks nobody.
    if (item_ == nullptr)
    {
      uniqueLock_.reset();
      sharedLock_.reset();
    }
  }

  ICacheable& MemoryObjectCache::Accessor::GetValue() const
  {
    if (item_ == nullptr)
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls);
    }
    return item_->GetValue();
  }

  const boost::posix_time::ptime& MemoryObjectCache::Accessor::GetTime() const
  {
    if (item_ == nullptr)
    {
      throw MorvaneException(ErrorCode_BadSequenceOfCalls);
    }
    return item_->GetTime();
  }
}
