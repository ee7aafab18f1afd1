/*
 * Caches strings and lets one thread load a missing key while the others wait. An Accessor's Fetch
 * either copies a cached string or records the key in keysBeingLoaded_ and owes a load. That debt
 * ends with Add for the same key, with another Fetch or with the accessor's destruction. Add,
 * ReleaseLoad and Invalidate erase the key from the set and wake the waiters. One mutex guards the
 * index, the set and the sizes.
 */
#include "Cache/MemoryStringCache.h"

#include "Cache/ICacheable.h"
#include "Logging.h"

#include <memory>

namespace Morvane
{
  class MemoryStringCache::StringValue : public ICacheable
  {
  private:
    std::string content_;

  public:
    explicit StringValue(const std::string& content) : content_(content) {}

    const std::string& GetContent() const { return content_; }

    // content_ never changes, so removal subtracts exactly what Add counted.
    virtual uint64_t GetMemoryUsage() const override { return content_.size(); }
  };

  MemoryStringCache::MemoryStringCache() :
    currentSize_(0),
    maximumSize_(uint64_t(100) * 1024 * 1024)
  {
  }

  MemoryStringCache::~MemoryStringCache()
  {
    index_.Clear([](StringValue* value) { delete value; });
  }

  void MemoryStringCache::Recycle(uint64_t targetSize)
  {
    while (currentSize_ > targetSize && !index_.IsEmpty())
    {
      StringValue* value = nullptr;
      index_.RemoveOldest(value);
      currentSize_ -= value->GetMemoryUsage();
      delete value;
    }
  }

  bool MemoryStringCache::Fetch(std::string& value, const std::string& key)
  {
    boost::mutex::scoped_lock lock(mutex_);

    // Tests both conditions because a load can end without a value. Then the first waiter to get
    // the lock leaves the loop, misses and records the key again; the others find it in the set
    // and go back to waiting.
    while (keysBeingLoaded_.count(key) > 0 && !index_.Contains(key))
    {
      loadingFinished_.wait(lock);
    }

    StringValue* cached = nullptr;
    if (index_.TryMakeMostRecent(key, cached))
    {
      value = cached->GetContent();
      return true;
    }

    keysBeingLoaded_.insert(key);
    return false;
  }

  void MemoryStringCache::Add(const std::string& key, const std::string& value)
  {
    // Built before taking the lock: copying a large value must not hold up the other threads.
    std::unique_ptr<StringValue> wrapped(new StringValue(value));
    const uint64_t size = value.size();

    {
      boost::mutex::scoped_lock lock(mutex_);

      // A string longer than the maximum is not stored, yet its load still ends below, and a
      // waiter then loads the key itself.
      if (size <= maximumSize_)
      {
        // The value already cached wins; the new copy is destroyed with `wrapped` after the lock
        // is released.
        if (index_.Contains(key))
        {
          index_.MakeMostRecent(key);
        }
        else
        {
          Recycle(maximumSize_ - size);
          index_.Add(key, wrapped.get());
          static_cast<void>(wrapped.release());  // the index owns the value now
          currentSize_ += size;
        }
      }

      keysBeingLoaded_.erase(key);
    }

    // One condition variable serves every key, so waking a single thread could pick one that waits
    // for a different key.
    loadingFinished_.notify_all();
  }

  void MemoryStringCache::ReleaseLoad(const std::string& key)
  {
    {
      boost::mutex::scoped_lock lock(mutex_);
      keysBeingLoaded_.erase(key);
    }

    loadingFinished_.notify_all();
  }

  void MemoryStringCache::Invalidate(const std::string& key)
  {
    std::unique_ptr<StringValue> removed;

    {
      boost::mutex::scoped_lock lock(mutex_);

      if (index_.Contains(key))
      {
        removed.reset(index_.Invalidate(key));
        currentSize_ -= removed->GetMemoryUsage();
      }

      // Ends a pending load even when nothing is cached, so a waiter may start its own load while
      // the first loader is still computing.
      keysBeingLoaded_.erase(key);
    }

    loadingFinished_.notify_all();
  }

  void MemoryStringCache::SetMaximumSize(uint64_t size)
  {
    if (size == 0)
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }

    boost::mutex::scoped_lock lock(mutex_);
    Recycle(size);
    maximumSize_ = size;
  }

  uint64_t MemoryStringCache::GetMaximumSize()
  {
    boost::mutex::scoped_lock lock(mutex_);
    return maximumSize_;
  }

  uint64_t MemoryStringCache::GetCurrentSize()
  {
    boost::mutex::scoped_lock lock(mutex_);
    return currentSize_;
  }

  size_t MemoryStringCache::GetNumberOfItems()
  {
    boost::mutex::scoped_lock lock(mutex_);
    return index_.GetSize();
  }

  MemoryStringCache::Accessor::Accessor(MemoryStringCache& cache) : cache_(cache), owesKey_(false)
  {
  }

  MemoryStringCache::Accessor::~Accessor()
  {
    try
    {
      ReleaseOwedKey();
    }
    catch (const std::exception& e)
    {
      // Only the cache's lock can fail here; the threads waiting for the key wait on.
      LOG(ERROR) << "Cannot give up the load of a cached value: " << e.what();
    }
  }

  void MemoryStringCache::Accessor::ReleaseOwedKey()
  {
    if (owesKey_)
    {
      owesKey_ = false;
      cache_.ReleaseLoad(owedKey_);
    }
  }

  bool MemoryStringCache::Accessor::Fetch(std::string& value, const std::string& key)
  {
    // A second fetch gives up the load the first one may have started.
    ReleaseOwedKey();

    if (cache_.Fetch(value, key))
    {
      return true;
    }

    owesKey_ = true;
    owedKey_ = key;
    return false;
  }

  void MemoryStringCache::Accessor::Add(const std::string& key, const std::string& value)
  {
    // Done before the debt is cleared: if this throws, owesKey_ stays set and the destructor
    // releases the key.
    cache_.Add(key, value);

    if (owesKey_ && owedKey_ == key)
    {
      owesKey_ = false;
    }
  }

  void MemoryStringCache::Accessor::Add(const std::string& key, const char* data, size_t size)
  {
    Add(key, std::string(data, size));
  }
}
